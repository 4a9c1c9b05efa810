// Thin helpers over the limited C API. Reference counts go through
// Py_IncRef/Py_DecRef so that the module references no symbol outside the
// stable ABI.
//
// Threads the interpreter ends: while it finalizes, the interpreter ends a
// thread that asks for the lock back with pthread_exit, whose unwinding
// (abi::__forced_unwind) runs the destructors of every frame on the way out,
// the module's included. That can happen inside any call the module makes
// into the interpreter, not only where Python code of the caller's runs: up
// to 3.11 an allocation may start a garbage collection on the spot, whose
// finalizers and callbacks can give the lock up. So no frame of the module
// that calls into the interpreter is noexcept, no `catch (...)` keeps that
// unwinding, and no destructor touches a Python object:
// - a Ref (or any other holder) that lets go of a reference only notes it
//   in a per-thread list (drop_ref);
// - the noted references are released where the thread is known to hold
//   the lock: when an entry point's body is done (`guarded`, panic.hpp) and
//   before each call into Python code (`into_interpreter`);
// - an unwinding that ends the thread releases nothing: `into_interpreter`
//   and `guarded` mark the thread as ended, and what it still holds is left
//   to the exiting process.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <cxxabi.h>

#include <string>
#include <utility>

namespace valtorimesca::py {

// Records that the interpreter is ending this thread (see above).
void mark_thread_ended() noexcept;

// Runs `call` and returns what it returns; if the interpreter ends the
// thread in it, the thread is marked before the unwinding goes on.
template <class F>
decltype(auto) marking_thread_end(F&& call) {
  try {
    return std::forward<F>(call)();
  } catch (abi::__forced_unwind&) {
    mark_thread_ended();
    throw;
  }
}

// Releases, in the order they were dropped, the references this thread has
// dropped since it last did so. Only where the thread holds the lock.
void release_dropped_refs();

// Runs `call`, a call made with the lock held that runs Python code (the
// caller's methods, an iterator, a conversion hook), after releasing the
// dropped references, so that their finalizers run where they did before.
template <class F>
decltype(auto) into_interpreter(F&& call) {
  release_dropped_refs();
  return marking_thread_end(std::forward<F>(call));
}

// Takes the lock back after PyEval_SaveThread.
inline void take_lock_back(PyThreadState* state) {
  marking_thread_end([state] { PyEval_RestoreThread(state); });
}

// Lets go of a strong reference (nullptr is allowed) without touching the
// object: the reference waits for release_dropped_refs. On an ended thread
// it is left.
void drop_ref(PyObject* obj) noexcept;

// An owned (strong) reference, dropped (drop_ref) on destruction.
class Ref {
 public:
  Ref() = default;
  explicit Ref(PyObject* owned) noexcept : p_(owned) {}
  static Ref borrow(PyObject* borrowed) noexcept {
    Py_IncRef(borrowed);
    return Ref(borrowed);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) drop_ref(std::exchange(p_, std::exchange(other.p_, nullptr)));
    return *this;
  }
  ~Ref() { drop_ref(p_); }

  PyObject* get() const noexcept { return p_; }
  PyObject* release() noexcept { return std::exchange(p_, nullptr); }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  PyObject* p_ = nullptr;
};

// None and NotImplemented are data of the stable ABI (_Py_NoneStruct and
// _Py_NotImplementedStruct); using them directly imports nothing else and
// runs no Python code.

// New reference to None.
inline PyObject* new_none() {
  Py_IncRef(Py_None);
  return Py_None;
}
// Whether `obj` is None.
inline bool is_none(PyObject* obj) { return obj == Py_None; }

// New reference to NotImplemented.
inline PyObject* new_not_implemented() {
  Py_IncRef(Py_NotImplemented);
  return Py_NotImplemented;
}

// Decimal text of a number (std::to_string would export a unique symbol
// from the module).
std::string decimal(unsigned long long value);

// The type flag that makes a class's attributes unassignable, when the
// running interpreter knows it (3.10 and later; the 3.9 headers lack the
// name), else 0.
unsigned long immutable_type_flag();

// A keyword-taking function as the PyCFunction a PyMethodDef holds (the
// interpreter calls it with the METH_VARARGS | METH_KEYWORDS signature).
template <class F>
PyCFunction as_cfunction(F* f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// Status of a registration step: 0 on success, -1 with an exception set.
using Status = int;

}  // namespace valtorimesca::py
