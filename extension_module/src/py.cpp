#include "py.hpp"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace valtorimesca::py {
namespace {

thread_local bool t_ended = false;

// References dropped and not yet released. A call drops a handful between
// two releases, loops included (each turn calls into_interpreter).
std::vector<PyObject*>& dropped() {
  thread_local std::vector<PyObject*> list;
  return list;
}

}  // namespace

void mark_thread_ended() noexcept { t_ended = true; }

void drop_ref(PyObject* obj) noexcept {
  if (obj == nullptr || t_ended) return;
  try {
    dropped().push_back(obj);
  } catch (const std::bad_alloc&) {
    std::fputs("memory allocation failed\n", stderr);
    std::abort();
  }
}

void release_dropped_refs() {
  std::vector<PyObject*>& list = dropped();
  while (!list.empty() && !t_ended) {
    // A finalizer may call into the module, which drops and releases
    // references of its own on this thread: take the batch out first.
    std::vector<PyObject*> batch;
    batch.swap(list);
    for (PyObject* obj : batch) marking_thread_end([obj] { Py_DecRef(obj); });
    if (list.empty()) {
      batch.clear();
      list.swap(batch);  // keeps the room for the next batch
    }
  }
}

unsigned long immutable_type_flag() {
  constexpr unsigned long kImmutableType = 1UL << 8;
  PyObject* hexversion = PySys_GetObject("hexversion");  // borrowed
  if (hexversion == nullptr) return 0;
  const long v = PyLong_AsLong(hexversion);
  if (v == -1 && PyErr_Occurred() != nullptr) {
    PyErr_Clear();
    return 0;
  }
  return v >= 0x030A0000 ? kImmutableType : 0;
}

std::string decimal(unsigned long long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llu", value);
  return text;
}

}  // namespace valtorimesca::py
