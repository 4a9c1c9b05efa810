/* Preloaded (LD_PRELOAD) into an interpreter whose C API lives in a shared
 * libpython, it stands in for Py_IncRef and Py_DecRef, the only reference
 * count calls the module makes. A call made by a thread that does not hold
 * the interpreter lock is written to the file $VT_LOCK_CHECK_LOG and not
 * passed on (passing it on could crash the run the check is reporting on);
 * the others are. The file's first line, "active", tells that the stand-ins
 * are the ones the module called. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef struct object object;
typedef void (*ref_fn)(object*);

/* Part of every CPython's full C API; resolved in libpython at run time. */
extern int PyGILState_Check(void);

static atomic_int announced;

static void log_line(const char* text) {
  const char* path = getenv("VT_LOCK_CHECK_LOG");
  if (path == NULL) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return;
  ssize_t written = write(fd, text, strlen(text));
  (void)written;
  close(fd);
}

static int lock_held(const char* what) {
  if (atomic_exchange(&announced, 1) == 0) log_line("active\n");
  if (PyGILState_Check()) return 1;
  log_line(what);
  return 0;
}

void Py_IncRef(object* o) {
  static ref_fn next;
  if (next == NULL) next = (ref_fn)dlsym(RTLD_NEXT, "Py_IncRef");
  if (lock_held("Py_IncRef without the interpreter lock\n")) next(o);
}

void Py_DecRef(object* o) {
  static ref_fn next;
  if (next == NULL) next = (ref_fn)dlsym(RTLD_NEXT, "Py_DecRef");
  if (lock_held("Py_DecRef without the interpreter lock\n")) next(o);
}
