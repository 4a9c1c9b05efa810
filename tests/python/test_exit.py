"""The interpreter exits cleanly while daemon threads are inside the module.
While it finalizes, the interpreter ends such a thread when it asks for the
lock back; the module lets that happen (no crash, no fault report) and
touches no Python object on the way out.

- exiting_threads.py: threads in VrfStatelessKey.derive, which gives the
  lock up, in the caller's journal and budget methods, and in a finalizer
  that runs as the module drops a reference (20 fresh processes per case,
  which crashed nearly every time before);
- exiting_in_collection.py: threads ended inside a garbage collection that
  one of the module's own allocations started, which CPython 3.9 to 3.11
  do on the spot. These run on the oldest and the newest of those versions
  the machine has (pyenv's included) and on this interpreter, 10 processes
  per case.

Where the interpreter's C API lives in a shared libpython (pyenv's builds),
the same runs are repeated with lock_check.c preloaded, which reports every
reference count change made without the interpreter lock."""

import glob
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import valtorimesca

HERE = Path(__file__).resolve().parent
AT_ONCE = 8
CLEAN_EXIT = (0, "returning\nthreads gone\n", "")


def run_all(commands, timeout=300):
    """Runs (argv, env) pairs AT_ONCE at a time; (status, stdout, stderr) of each."""
    results, running = [], []
    for n, (argv, env) in enumerate(commands):
        running.append(subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True))
        if len(running) == AT_ONCE or n == len(commands) - 1:
            for proc in running:
                out, err = proc.communicate(timeout=timeout)
                results.append((proc.returncode, out, err))
            running = []
    return results


@pytest.mark.parametrize("mode", ["derive", "commit", "record", "dropped"])
def test_exit_with_threads_inside_the_module(mode, tmp_path):
    commands = []
    for n in range(20):
        folder = tmp_path / str(n)
        folder.mkdir()
        commands.append(([sys.executable, str(HERE / "exiting_threads.py"), mode, str(folder)], None))
    assert [r for r in run_all(commands) if r != CLEAN_EXIT] == []


def version_of(python):
    out = subprocess.run([python, "-c", "import sys; print(*sys.version_info[:3])"],
                         capture_output=True, text=True, timeout=60)
    return tuple(int(x) for x in out.stdout.split()) if out.returncode == 0 else None


def collecting_interpreters():
    """The oldest and the newest CPython 3.9 to 3.11 found (on PATH and among
    pyenv's), and this one if it is in that range: {label: path}."""
    pyenv = os.environ.get("PYENV_ROOT") or os.path.expanduser("~/.pyenv")
    found = {}
    candidates = glob.glob(os.path.join(pyenv, "versions", "*", "bin", "python3.*"))
    candidates += [shutil.which(f"python3.{minor}") for minor in (9, 10, 11)]
    for path in filter(None, candidates):
        if not re.fullmatch(r"python3\.\d+", os.path.basename(path)):
            continue
        version = version_of(path)
        if version and (3, 9) <= version[:2] <= (3, 11):
            found.setdefault(version, path)
    chosen = {}
    if found:
        for version in (min(found), max(found)):
            chosen[".".join(map(str, version))] = found[version]
    if (3, 9) <= sys.version_info[:2] <= (3, 11):
        chosen["this interpreter"] = sys.executable
    return chosen


INTERPRETERS = collecting_interpreters()


@pytest.fixture(scope="module")
def package_path(tmp_path_factory):
    """A folder holding only the installed package and its native module,
    for PYTHONPATH of another interpreter."""
    import _valtorimesca
    folder = tmp_path_factory.mktemp("package")
    for module in (valtorimesca, _valtorimesca):
        source = Path(module.__file__)
        source = source.parent if source.name == "__init__.py" else source
        (folder / source.name).symlink_to(source)
    return folder


@pytest.fixture(scope="module")
def lock_check(tmp_path_factory):
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        pytest.skip("no C compiler for lock_check.c")
    library = tmp_path_factory.mktemp("lock_check") / "lock_check.so"
    subprocess.run([compiler, "-O2", "-Wall", "-Wextra", "-Werror", "-shared", "-fPIC", "-o", str(library),
                    str(HERE / "lock_check.c"), "-ldl"], check=True)
    return library


def child_env(package_path, **extra):
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    return dict(env, PYTHONPATH=str(package_path), **extra)


def lock_check_env(package_path, lock_check, log):
    return child_env(package_path, LD_PRELOAD=str(lock_check), VT_LOCK_CHECK_LOG=str(log))


CHECKABLE = {}


def lock_checkable(python, package_path, lock_check, tmp_path):
    """Whether the preloaded stand-ins are the ones the module calls: not
    with an interpreter whose executable holds the C API itself (Debian's)."""
    if python not in CHECKABLE:
        log = tmp_path / "trial.log"
        subprocess.run([INTERPRETERS[python], "-c", "import _valtorimesca"],
                       env=lock_check_env(package_path, lock_check, log), check=True, timeout=60)
        CHECKABLE[python] = log.exists() and log.read_text() == "active\n"
    return CHECKABLE[python]


def checked_runs(python, script_args, runs, package_path, lock_check, tmp_path, plain=True):
    """`runs` plain runs, then as many with the lock check where the
    interpreter allows it; the results that are not a clean exit, and the
    lock check's reports."""
    path = INTERPRETERS[python]
    commands = [([path, *script_args(n)], child_env(package_path)) for n in range(runs if plain else 0)]
    logs = []
    if lock_checkable(python, package_path, lock_check, tmp_path):
        for n in range(runs):
            logs.append(tmp_path / f"lock{n}.log")
            commands.append(([path, *script_args(runs + n)], lock_check_env(package_path, lock_check, logs[-1])))
    elif not plain:
        pytest.skip(f"{path} holds the C API in its executable: nothing can stand in for it")
    failures = [r for r in run_all(commands) if r != CLEAN_EXIT]
    # "active" first: the module called the checking stand-ins; any other
    # line is a reference count change made without the lock.
    reports = [log.read_text() for log in logs]
    return failures, [r for r in reports if r != "active\n"]


@pytest.mark.skipif(not INTERPRETERS, reason="no CPython 3.9 to 3.11 on this machine")
@pytest.mark.parametrize("python", sorted(INTERPRETERS))
@pytest.mark.parametrize("case", ["keygen_stateful", "keygen", "derive", "raise"])
def test_exit_inside_a_collection_the_module_started(python, case, package_path, lock_check, tmp_path):
    failures, reports = checked_runs(python, lambda n: [str(HERE / "exiting_in_collection.py"), case], 10,
                                     package_path, lock_check, tmp_path)
    assert failures == [] and reports == []


@pytest.mark.parametrize("python", sorted(INTERPRETERS))
@pytest.mark.parametrize("mode", ["derive", "commit", "record", "dropped"])
def test_no_reference_released_without_the_lock_at_exit(python, mode, package_path, lock_check, tmp_path):
    def args(n):
        folder = tmp_path / str(n)
        folder.mkdir()
        return [str(HERE / "exiting_threads.py"), mode, str(folder)]

    failures, reports = checked_runs(python, args, 5, package_path, lock_check, tmp_path, plain=False)
    assert failures == [] and reports == []
