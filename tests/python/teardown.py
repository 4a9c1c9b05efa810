"""What the exit tests' child scripts share: an object whose finalizer holds
the interpreter's teardown until every other thread of the process is gone."""

import os
import sys
import time
import types


class WaitForOtherThreads:
    """Its finalizer waits (at most a minute) until this process has one
    thread left, then prints "threads gone". Everything it uses is bound at
    definition: module globals may be gone when it runs."""

    def __del__(self, listdir=os.listdir, sleep=time.sleep, clock=time.monotonic, write=os.write):
        deadline = clock() + 60
        while len(listdir("/proc/self/task")) > 1 and clock() < deadline:
            sleep(0.002)
        if len(listdir("/proc/self/task")) == 1:
            write(1, b"threads gone\n")


def hold_teardown():
    """Has the interpreter's teardown wait for the other threads: a module
    that only sys.modules refers to keeps a WaitForOtherThreads, which is
    freed, and so finalized, when the interpreter empties sys.modules while
    it finalizes. That takes no garbage collection, which the interpreter
    skips at exit while a thread it ended was inside one."""
    holder = types.ModuleType("teardown_holder")
    holder.keeper = WaitForOtherThreads()
    sys.modules[holder.__name__] = holder
