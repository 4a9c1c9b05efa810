// Turns an internal fault below the binding into the module's panic
// exception. Every Python-callable entry runs its body through `guarded`:
// the module's execution step, the functions and methods, and the type slots
// that answer Python (repr, hash, int, the getters, the refused
// constructors). Only the slots of the collector and of freeing (traverse,
// clear, dealloc) are exempt: they only drop references and free memory (a
// key's secret is wiped as it is freed), which raises no C++ exception, and
// the interpreter gives them no way to report a failure.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <new>

#include "fault/fault.hpp"
#include "py.hpp"

namespace valtorimesca::py {

// The process-wide class "pyo3_runtime.PanicException" (a direct subclass of
// BaseException); nullptr only if the interpreter could not create it.
PyObject* panic_exception_type();

// Sets the panic exception with the fault's message.
void raise_panic(const char* message);

// Runs `body`, then releases the references it dropped (py.hpp); an
// internal fault becomes the panic exception and `on_fault` is returned. An
// exhausted heap ends the process. The unwinding with which the interpreter
// ends a thread marks the thread and passes through: it is neither an
// internal fault nor anything this function may stop, hence no noexcept.
template <class R, class F>
R guarded(R on_fault, F&& body) {
  try {
    R result = body();
    release_dropped_refs();
    return result;
  } catch (abi::__forced_unwind&) {
    mark_thread_ended();
    throw;
  } catch (const fault::InternalFault& f) {
    raise_panic(f.what());
    release_dropped_refs();
    return on_fault;
  } catch (const std::bad_alloc&) {
    std::fputs("memory allocation failed\n", stderr);
    std::abort();
  } catch (...) {
    fault::report("unexpected exception in native code", fault::SourceLocation::current());
    raise_panic("unexpected exception in native code");
    release_dropped_refs();
    return on_fault;
  }
}

}  // namespace valtorimesca::py
