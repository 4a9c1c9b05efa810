"""The installed package: its type stub against the native module, its
metadata, and what the type checkers see."""

import ast
import importlib.metadata
import importlib.util
import inspect
import json
import os
import pathlib
import subprocess
import sys

import pytest

import _valtorimesca
import valtorimesca

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "python" / "examples"))
PACKAGE = pathlib.Path(valtorimesca.__file__).parent
STUB = ast.parse((PACKAGE / "__init__.pyi").read_text())


def stub_all():
    for node in STUB.body:
        if isinstance(node, ast.Assign) and node.targets[0].id == "__all__":
            return [elt.value for elt in node.value.elts]
    raise AssertionError("the stub has no __all__")


def stub_parameters(node):
    names = [a.arg for a in node.args.args + node.args.kwonlyargs]
    return names[1:] if names and names[0] in ("self", "cls") else names


def stub_definitions():
    """name -> parameter names for functions, name -> {method: parameter names} for classes."""
    found = {}
    for node in STUB.body:
        if isinstance(node, ast.FunctionDef):
            found[node.name] = stub_parameters(node)
        elif isinstance(node, ast.ClassDef):
            found[node.name] = {n.name: stub_parameters(n) for n in node.body if isinstance(n, ast.FunctionDef)}
    return found


def test_stub_and_marker_are_installed():
    assert (PACKAGE / "py.typed").is_file()
    names = stub_all()
    assert len(names) == 49 and len(set(names)) == 49
    assert set(names) <= set(stub_definitions())
    # The native module's names stand in the stub in the same order.
    native = list(_valtorimesca.__all__)
    assert [n for n in names if n in native] == native


def runtime_parameters(obj):
    return [p for p in inspect.signature(obj).parameters if p not in ("self", "cls", "$self", "$cls")]


def test_stub_parameters_are_the_native_ones():
    stub = stub_definitions()
    for name in _valtorimesca.__all__:
        obj = getattr(_valtorimesca, name)
        if isinstance(obj, type):
            if issubclass(obj, BaseException):
                continue
            for member, params in stub[name].items():
                if member.startswith("__") and member != "__deepcopy__":
                    continue  # interpreter slots
                attr = inspect.getattr_static(obj, member, None)
                if callable(attr) or isinstance(attr, (staticmethod, classmethod)):
                    method = getattr(obj, member)
                    if getattr(method, "__text_signature__", None):
                        assert runtime_parameters(method) == params, (name, member)
        else:
            assert runtime_parameters(obj) == stub[name], name


def test_metadata_matches_pyproject():
    tomllib = pytest.importorskip("tomllib")
    project = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]
    meta = importlib.metadata.metadata("valtorimesca")
    # The version is written once, as the package's __version__.
    assert project["dynamic"] == ["version"] and "version" not in project
    assert meta["Name"] == project["name"] and meta["Version"] == valtorimesca.__version__
    assert meta["Summary"] == project["description"]
    assert meta["License"] == project["license"]["text"] == "Apache-2.0"
    assert meta["Requires-Python"] == project["requires-python"]
    assert meta.get_all("Classifier") == project["classifiers"]
    assert meta.get_payload().strip() == (ROOT / project["readme"]).read_text().strip()
    assert "Apache License" in (ROOT / "LICENSE").read_text()


def readme_python_blocks():
    """The README's Python blocks in order, each as (the line it starts at,
    its text)."""
    lines = (ROOT / "README.md").read_text().split("\n")
    blocks, start = [], None
    for number, line in enumerate(lines, 1):
        if start is None and line == "```python":
            start = number + 1
        elif start is not None and line == "```":
            blocks.append((start, "\n".join(lines[start - 1:number - 1])))
            start = None
    assert start is None, "a Python block of the README is not closed"
    return blocks


# Runs the blocks given on standard input one after the other in one
# namespace, each compiled at its own lines of README.md.
RUN_BLOCKS = """
import json, sys
scope = {"__name__": "__main__"}
for start, code in json.load(sys.stdin):
    exec(compile("\\n" * (start - 1) + code, "README.md", "exec"), scope)
"""


def test_readme_python_blocks_run_in_order(tmp_path):
    # As a reader runs them: in order, in one fresh interpreter, in a folder
    # of its own, with the SQLite example's folder on PYTHONPATH as the
    # README says. The blocks check their own results; what they left on
    # disk is checked here.
    blocks = readme_python_blocks()
    assert len(blocks) >= 5
    env = dict(os.environ, PYTHONPATH=str(ROOT / "python" / "examples"))
    done = subprocess.run([sys.executable, "-c", RUN_BLOCKS], input=json.dumps(blocks), cwd=tmp_path, env=env,
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0 and done.stderr == "", done.stderr

    from sqlite_journal import SqliteBudget, SqliteJournal
    suite = valtorimesca.Suite.ED_SH
    old, new = tmp_path / "key-1", tmp_path / "key-2"
    # The eight threads spent 40 leaves, once each, and the saved blob is
    # the key after the last of them.
    assert SqliteJournal(old / "state.db").spent_leaves() == list(range(40))
    assert (old / "key.blob").read_bytes()[328:332] == (40).to_bytes(4, "big")
    # The rotation: the new key's public key, chain code and blob beside its
    # own journal, one leaf spent since; the authorization, signed with one
    # unit of the old key's budget, names the new key's stored form.
    old_pk, new_pk = (old / "key.pub").read_bytes(), (new / "key.pub").read_bytes()
    assert (new / "chain_code").is_file() and (new / "key.blob").is_file()
    assert SqliteJournal(new / "state.db").bound_key() == valtorimesca.key_identity(suite, new_pk)
    assert SqliteJournal(new / "state.db").spent_leaves() == [0]
    authorization = b"rotate to " + valtorimesca.stored_public_key(suite, new_pk)
    assert valtorimesca.verify_stateless(suite, old_pk, authorization, b"rotation", (new / "rotation.sig").read_bytes())
    assert SqliteBudget(old / "state.db").db.execute("SELECT count FROM budget").fetchall() == [(1,)]
    # The VRF key spent one unit from its own store.
    assert SqliteBudget(tmp_path / "vrf-budget.db").db.execute("SELECT count FROM budget").fetchall() == [(1,)]


@pytest.mark.skipif(importlib.util.find_spec("mypy") is None, reason="mypy is not installed")
def test_mypy_sees_the_typed_interface(tmp_path):
    from mypy import api
    files = [str(ROOT / "python" / "example.py"), str(ROOT / "tests" / "typing" / "usage.py")]
    out, err, status = api.run(["--strict", "--no-incremental", "--cache-dir", str(tmp_path), *files])
    assert status == 0, out + err
    bad = tmp_path / "bad.py"
    bad.write_text("import valtorimesca\nvaltorimesca.sign(1, 'sk', b'', b'')\n")
    out, _, status = api.run(["--no-incremental", "--cache-dir", str(tmp_path), str(bad)])
    assert status == 1
    assert 'Argument 1 to "sign" has incompatible type "int"; expected "Suite"' in out
    assert 'Argument 2 to "sign" has incompatible type "str"' in out


def load_backend():
    spec = importlib.util.spec_from_file_location("backend", ROOT / "scripts" / "pep517" / "valtorimesca_build.py")
    backend = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(backend)
    return backend


def test_every_build_is_configured_with_exactly_its_own_options(tmp_path, monkeypatch):
    # A build with extra CMake arguments, then a plain one in the same build
    # folder: the plain one gets the defaults back (a self-contained module,
    # a Release build), not what the earlier one was given.
    monkeypatch.delenv("VT_CMAKE_ARGS", raising=False)
    backend = load_backend()

    def cache():
        lines = (tmp_path / "CMakeCache.txt").read_text().splitlines()
        return dict(line.split("=", 1) for line in lines if "=" in line and not line.startswith(("#", "//")))

    backend._configure(tmp_path, {"cmake-args": "-DVT_STATIC_DEPS=OFF -DCMAKE_BUILD_TYPE=Debug"})
    assert cache()["VT_STATIC_DEPS:BOOL"] == "OFF" and cache()["CMAKE_BUILD_TYPE:STRING"] == "Debug"
    backend._configure(tmp_path)
    assert cache()["VT_STATIC_DEPS:BOOL"] == "ON" and cache()["CMAKE_BUILD_TYPE:STRING"] == "Release"
    assert cache()["VT_WERROR:BOOL"] == "OFF"


@pytest.mark.parametrize("present,missing,names_shared", [
    ((), "the header sodium.h and the static library libsodium.a", False),
    (("library",), "the header sodium.h and the static library libsodium.a", False),
    (("header", "library"), "the static library libsodium.a", True),
])
def test_configure_names_exactly_what_is_missing(tmp_path, present, missing, names_shared):
    # The search sees only a folder holding some of libsodium's files: the
    # message names what is missing, and offers the shared library
    # (-DVT_STATIC_DEPS=OFF) only where that would build.
    header = pathlib.Path("/usr/include/sodium.h")
    shared = sorted(pathlib.Path("/usr/lib").glob("*/libsodium.so")) or [pathlib.Path("/usr/lib/libsodium.so")]
    assert header.is_file() and shared[0].is_file(), "libsodium-dev is not installed where Debian puts it"
    root = tmp_path / "root"
    for kind, path in (("header", header), ("library", shared[0])):
        if kind in present:
            (root / path.relative_to("/")).parent.mkdir(parents=True, exist_ok=True)
            (root / path.relative_to("/")).symlink_to(path)
    done = subprocess.run(
        ["cmake", "-S", str(ROOT), "-B", str(tmp_path / "build"), "-DVT_BUILD_TESTS=OFF", "-DVT_BUILD_BENCH=OFF",
         "-DVT_BUILD_MODULE=OFF", f"-DCMAKE_FIND_ROOT_PATH={root}", "-DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY",
         "-DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY"], capture_output=True, text=True, timeout=300)
    message = " ".join(done.stderr.split())
    assert done.returncode != 0
    assert f"Could not find {missing}. On Debian and Ubuntu: apt-get install libsodium-dev" in message
    assert ("-DVT_STATIC_DEPS=OFF" in message) == names_shared


@pytest.mark.parametrize("vt_jobs,level,jobs", [
    ("3", "5", "3"),
    (None, "5", "5"),
    ("", "5", "5"),
    (None, None, str(os.cpu_count())),
])
def test_build_jobs(monkeypatch, vt_jobs, level, jobs):
    # VT_JOBS, else CMake's own CMAKE_BUILD_PARALLEL_LEVEL, else every core.
    for name, value in (("VT_JOBS", vt_jobs), ("CMAKE_BUILD_PARALLEL_LEVEL", level)):
        if value is None:
            monkeypatch.delenv(name, raising=False)
        else:
            monkeypatch.setenv(name, value)
    assert load_backend()._jobs() == jobs
