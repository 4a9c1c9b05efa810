"""Run by test_exit.py: the interpreter finalizes while daemon threads are
inside the module with the interpreter lock given up.

    exiting_threads.py derive|commit|record FOLDER

- derive: four threads call VrfStatelessKey.derive in a loop, which gives the
  lock up while it derives; the main thread returns once each has finished
  one, so nearly always every thread is in the middle of one.
- commit: two threads sign with sign_stateful through an SQLite journal
  (python/examples/sqlite_journal.py) whose commit, once its write is made,
  waits with the lock given up; the main thread returns once both wait there.
- record: the same with VrfStatelessKey.prove and an SQLite budget store
  whose record waits.
- dropped: the journal's next_leaf answers an int whose finalizer waits, so
  the thread waits while the module drops its reference to the answer.

While the interpreter finalizes, a finalizer (teardown.hold_teardown) waits
until the other threads are gone: each is ended by the interpreter when it
asks for the lock back, inside the module's call. The script prints
"returning" when the main thread returns and "threads gone" when the
finalizer saw them go; the process must then exit with status 0 and
nothing on standard error.
"""

import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python" / "examples"))

import valtorimesca as v  # noqa: E402
from sqlite_journal import SqliteBudget, SqliteJournal  # noqa: E402
from teardown import hold_teardown  # noqa: E402


def wait_forever():
    while True:
        time.sleep(0.01)


def derive_loop(ready):
    v.VrfStatelessKey.derive(v.Suite.ED_SH, bytes(32))
    ready.release()
    while True:
        v.VrfStatelessKey.derive(v.Suite.ED_SH, bytes(32))


def sign_through_journal(ready, folder, n):
    def hook(step):
        if step == "commit_before":
            ready.release()
            wait_forever()

    journal = SqliteJournal(folder / f"journal{n}.db", hook)
    budget = SqliteBudget(folder / f"budget{n}.db")
    key, _ = v.keygen_stateful_from_seed(v.Suite.ED_SH, bytes([n]) * 32, 1, journal, budget)
    key.sign_stateful(b"message", b"exit-test")


def sign_dropping_a_waiting_answer(ready, folder, n):
    class WaitingAnswer(int):
        def __del__(self):
            ready.release()
            wait_forever()

    class Journal(SqliteJournal):
        def next_leaf(self):
            return WaitingAnswer(super().next_leaf())

    journal = Journal(folder / f"journal{n}.db")
    budget = SqliteBudget(folder / f"budget{n}.db")
    key, _ = v.keygen_stateful_from_seed(v.Suite.ED_SH, bytes([n]) * 32, 1, journal, budget)
    key.sign_stateful(b"message", b"exit-test")


class WaitingBudget(SqliteBudget):
    def __init__(self, path, ready):
        super().__init__(path)
        self.ready = ready

    def record(self, key, count):
        super().record(key, count)
        self.ready.release()
        wait_forever()


def prove_through_budget(ready, folder, n):
    key, _ = v.VrfStatelessKey.derive(v.Suite.SR_SH, bytes([n]) * 32)
    key.prove(WaitingBudget(folder / f"budget{n}.db", ready), b"input")


def main():
    mode, folder = sys.argv[1], Path(sys.argv[2])
    target, count = {"derive": (derive_loop, 4), "commit": (sign_through_journal, 2),
                     "record": (prove_through_budget, 2), "dropped": (sign_dropping_a_waiting_answer, 2)}[mode]
    ready = threading.Semaphore(0)
    for n in range(count):
        args = (ready,) if mode == "derive" else (ready, folder, n)
        threading.Thread(target=target, args=args, daemon=True).start()
    for _ in range(count):
        ready.acquire()
    hold_teardown()
    print("returning", flush=True)


main()
