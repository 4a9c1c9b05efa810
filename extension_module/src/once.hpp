// Process-wide objects (the classes of the module) made once, on first use,
// and never released. Every caller holds the interpreter lock.
//
// The first caller that finds the slot empty becomes its maker and runs
// `make` with the lock held. Making a class can run Python code (a garbage
// collection and the finalizers it calls), and that code may reach the slot
// again:
// - from another thread (the interpreter can switch threads while Python
//   code runs): that caller gives up the interpreter lock, waits until the
//   maker is done, takes the lock back and looks again. This is the only
//   place the slot gives up the lock;
// - from the maker's own thread: waiting would be waiting on itself, so that
//   call fails at once with RuntimeError and the making goes on.
// The mutex is never held while the interpreter lock is taken, and never
// while Python code runs, so the two cannot deadlock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "py.hpp"

namespace valtorimesca::py {

class OnceObject {
 public:
  // `what` names the object in the re-entry refusal, for example
  // "valtorimesca.Suite".
  explicit OnceObject(const char* what) noexcept : what_(what) {}
  OnceObject(const OnceObject&) = delete;
  OnceObject& operator=(const OnceObject&) = delete;

  // Returns the object (borrowed; it lives for the process), calling `make`
  // (a new reference, or nullptr with an exception set) if it does not exist
  // yet. A failed `make` leaves the slot empty, so a later call tries again.
  template <class F>
  PyObject* get(F&& make) {
    if (PyObject* p = value_.load(std::memory_order_acquire)) return p;
    const std::thread::id me = std::this_thread::get_id();
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (PyObject* p = value_.load(std::memory_order_acquire)) return p;
      if (maker_ == std::thread::id()) {
        maker_ = me;
        break;
      }
      if (maker_ == me) {
        lock.unlock();
        PyErr_Format(PyExc_RuntimeError, "%s is still being created on this thread", what_);
        return nullptr;
      }
      lock.unlock();
      wait_for_maker();
    }
    // Hands the slot back on every way out of `make`, an internal fault
    // (a C++ exception) included, so that nobody waits for a maker that left.
    Finish finish(*this);
    finish.made = std::forward<F>(make)();
    return finish.made;
  }

  // The object if it has been made, else nullptr.
  PyObject* peek() const noexcept { return value_.load(std::memory_order_acquire); }

 private:
  struct Finish {
    explicit Finish(OnceObject& s) noexcept : slot(s) {}
    Finish(const Finish&) = delete;
    Finish& operator=(const Finish&) = delete;
    ~Finish() {
      {
        std::lock_guard<std::mutex> lock(slot.mutex_);
        if (made != nullptr) slot.value_.store(made, std::memory_order_release);
        slot.maker_ = std::thread::id();
      }
      slot.done_.notify_all();
    }
    OnceObject& slot;
    PyObject* made = nullptr;
  };

  // Blocks, without the interpreter lock, until no thread is making the
  // object; the caller then looks again. Taking the lock back may end the
  // thread (py.hpp), so it happens with the mutex released.
  void wait_for_maker() {
    PyThreadState* state = PyEval_SaveThread();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [this] { return maker_ == std::thread::id(); });
    }
    take_lock_back(state);
  }

  const char* what_;
  std::atomic<PyObject*> value_{nullptr};
  std::mutex mutex_;
  std::condition_variable done_;
  std::thread::id maker_;  // the thread running `make`; none when idle
};

}  // namespace valtorimesca::py
