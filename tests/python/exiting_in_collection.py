"""Run by test_exit.py: the interpreter ends a thread inside one of the
module's own allocations.

    exiting_in_collection.py keygen_stateful|keygen|derive|raise

A worker thread calls into the module with a collector callback armed. On
CPython 3.9 to 3.11 an allocation of a tracked object can start a
collection on the spot, and the one the module's allocation starts runs the
callback, which tells the main thread and then sleeps for ever, giving the
interpreter lock up every 10 ms. The main thread returns; while the
interpreter finalizes, the finalizer of an object that only a throwaway
module refers to holds the teardown until the worker is gone. The worker is
ended when it asks for the lock back: inside the callback, inside the
collection, inside the module's call, with the module's own frames and
references still on its stack.

- keygen_stateful: keygen_stateful_from_seed, armed by the journal's
  bind_key, so that the collection starts in an allocation after it (the
  key object's or the result tuple's);
- keygen: keygen_from_seed, whose result tuple is its one tracked
  allocation;
- derive: VrfStatelessKey.derive (its key object, or its result tuple);
- raise: adopt_key with a journal bound to another key, called while an
  exception is being handled, so that raising JournalKeyMismatchError makes
  the exception instance inside the module (the implicit chaining needs it
  at once); armed by the journal's bound_key.

The collection threshold is 1; each attempt collects right before the call
and then leaves 0, 1 or 2 tracked objects alive, so that within three
attempts one of the module's allocations is the one that crosses the
threshold. A call that returns untouched is made again, and the callback
is disarmed before the caller allocates anything, so that it never fires
outside the module: for the raise case, whose traceback is made as the
error leaves the module, only while the module still holds the journal.
The script prints "returning" and, from the finalizer, "threads gone"; the
process must exit with status 0 and nothing on standard error.
"""

import gc
import itertools
import sys
import threading
import time

import valtorimesca as v
from journals import Budget, Journal
from teardown import hold_teardown

ARMED = [False]


# An object the module holds while the call runs, and its reference count
# outside the call; None where the disarming alone suffices.
WITNESS = [None, 0]


def sleep_in_collection(ready, callers):
    """A collector callback that fires once the worker is armed and a
    collection starts while the innermost Python frame runs one of
    `callers`, that is, in native code called from there."""
    worker = threading.get_ident()

    def callback(phase, info):
        if phase != "start" or not ARMED[0] or threading.get_ident() != worker:
            return
        try:
            caller = sys._getframe(1).f_code
        except ValueError:
            return
        if caller not in callers:
            return
        witness, outside = WITNESS
        if witness is not None and sys.getrefcount(witness) <= outside:
            return
        ready.release()
        while True:
            time.sleep(0.01)

    return callback


def arm(attempt):
    """Collects, leaves 0, 1 or 2 new tracked objects alive (by attempt),
    then arms the callback. The threshold being 1, the allocation that
    brings the count to 2 starts the next collection; across attempts one
    of the module's allocations is that one."""
    ARMED[0] = False
    gc.collect()
    held = []
    for _ in range(attempt % 3):
        held.append([])
    ARMED[0] = True
    return held


class ArmingJournal(Journal):
    def __init__(self, attempt):
        super().__init__()
        self.attempt = attempt

    def bind_key(self, identity):
        super().bind_key(identity)
        self.held = arm(self.attempt)


def keygen_stateful():
    for attempt in itertools.count():
        v.keygen_stateful_from_seed(v.Suite.SR_SH, bytes(32), 1, ArmingJournal(attempt), Budget())
        ARMED[0] = False


def repeat(call, args):
    for attempt in itertools.count():
        held = arm(attempt)  # noqa: F841
        call(*args)
        ARMED[0] = False


def keygen():
    repeat(v.keygen_from_seed, (v.Suite.ED_FN_512, bytes(32)))


def derive():
    repeat(v.VrfStatelessKey.derive, (v.Suite.ED_SH, bytes(32)))


class BoundElsewhere(Journal):
    def __init__(self, attempt):
        super().__init__(bound=bytes([1]) * 32)
        self.attempt = attempt

    def bound_key(self):
        answer = super().bound_key()
        self.held = arm(self.attempt)
        return answer


def raise_while_handling():
    for attempt in itertools.count():
        journal = BoundElsewhere(attempt)
        WITNESS[:] = [journal, sys.getrefcount(journal)]
        try:
            raise KeyError("being handled")
        except KeyError:
            try:
                v.adopt_key(journal, bytes(32))
            except v.JournalKeyMismatchError:
                ARMED[0] = False


CASES = {"keygen_stateful": keygen_stateful, "keygen": keygen, "derive": derive, "raise": raise_while_handling}


def main():
    target = CASES[sys.argv[1]]
    ready = threading.Semaphore(0)

    def run():
        gc.callbacks.append(sleep_in_collection(ready, {target.__code__, repeat.__code__}))
        target()

    gc.set_threshold(1)
    threading.Thread(target=run, daemon=True).start()
    ready.acquire()
    hold_teardown()
    print("returning", flush=True)


main()
