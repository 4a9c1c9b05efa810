"""A signer killed with SIGKILL at every step of the journal protocol, and at
random moments, never releases two signatures with one leaf: after each
kill the persisted blob and the SQLite journal are reloaded and checked. A
rotation killed at any of its steps, run again, ends with the same new key
and an authorization that verifies."""

import random
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

import valtorimesca as v
from valtorimesca import Suite

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "python" / "examples"))

from crash_signer import whole_records  # noqa: E402
from sqlite_journal import ROTATION_CONTEXT, DurableSigner, SqliteBudget, SqliteJournal, rotate  # noqa: E402

CAPACITY = 6
SUITE = Suite.SR_SH
MASTER = bytes([SUITE.value]) * 32  # the child's


def child(folder, count, *crash):
    return subprocess.Popen([sys.executable, str(HERE / "crash_signer.py"), str(folder), str(SUITE.value),
                             str(CAPACITY), str(count), *map(str, crash)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def released(folder):
    # The last signer's kill may have cut its last line short: that one was
    # never released. Every earlier line is whole, as each signer cuts such a
    # line off before it appends.
    path = folder / "released"
    lines = whole_records(path.read_bytes()).decode().split("\n")[:-1] if path.exists() else []
    return [bytes.fromhex(line) for line in lines]


def check(folder):
    """The invariants after any kill; answers whether the key still signs."""
    sigs = released(folder)
    leaves = [(len(s) - 2153) // 32 for s in sigs]
    assert len(set(leaves)) == len(leaves), f"a leaf was released twice: {leaves}"
    journal = SqliteJournal(folder / "state.db")
    assert set(q - 1 for q in leaves) <= set(journal.spent_leaves())
    pk = (folder / "key.pub").read_bytes()
    for s in sigs:  # numbered from 0 again by each restart
        assert any(v.verify_stateful(SUITE, pk, b"message %d" % i, b"crash-test", s) for i in range(CAPACITY))
    blob = (folder / "key.blob").read_bytes()
    key = v.load_stateful_secret_key(SUITE, blob, journal, SqliteBudget(folder / "state.db"))
    blob_count = int.from_bytes(blob[328:332], "big")
    if blob_count == journal.next_leaf():
        return True
    # Spent in the journal but not persisted: the key refuses to sign.
    assert journal.next_leaf() == blob_count + 1
    with pytest.raises(v.CountersDivergedError):
        key.sign_stateful(b"after the crash", b"crash-test")
    assert journal.next_leaf() == blob_count + 1
    return False


def run_to_kill(proc):
    out, err = proc.communicate(timeout=60)
    assert proc.returncode == -signal.SIGKILL, (proc.returncode, err)


# Steps at which the signer dies, and whether the leaf being signed is then
# spent in the journal without being in the saved blob.
STEPS = [
    ("bound_key", False),
    ("between_next_leaf", False),
    ("commit_before", False),
    ("commit_after", True),
    ("signing", True),
    ("signed", True),
    ("persist_written", True),
    ("releasing", False),
]


@pytest.mark.parametrize("step,diverges", STEPS, ids=[s for s, _ in STEPS])
def test_kill_at_every_step(tmp_path, step, diverges):
    # The second signature dies at the step; the first was released.
    proc = child(tmp_path, 3, step, 2)
    if step == "signing":
        for line in proc.stdout:
            if line.strip() == "signing":
                proc.send_signal(signal.SIGKILL)
                break
    run_to_kill(proc)
    assert len(released(tmp_path)) == 1
    assert check(tmp_path) is not diverges
    if not diverges:
        # A restart goes on from the next leaf.
        proc = child(tmp_path, 2)
        _, err = proc.communicate(timeout=60)
        assert proc.returncode == 0, err
        assert len(released(tmp_path)) == 3
        assert check(tmp_path)


def test_kill_at_random_moments(tmp_path):
    rng = random.Random(2026)
    outcomes = []
    for round_ in range(6):
        # A fresh key each round, restarted and killed until it diverges.
        folder = tmp_path / str(round_)
        folder.mkdir()
        proc = child(folder, 0)
        assert proc.wait(timeout=60) == 0
        for _ in range(3):
            proc = child(folder, CAPACITY)
            assert proc.stdout.readline().strip() == "ready"
            time.sleep(rng.uniform(0, 0.03))
            proc.send_signal(signal.SIGKILL)
            proc.communicate(timeout=60)
            signs = check(folder)
            outcomes.append((len(released(folder)), signs))
            if not signs:
                break
    assert all(n <= CAPACITY for n, _ in outcomes)


def test_two_stores_over_one_database_never_spend_one_unit_twice(tmp_path):
    a, b = SqliteBudget(tmp_path / "state.db"), SqliteBudget(tmp_path / "state.db")
    key = bytes(32)
    assert a.consumed(key) is None and b.consumed(key) is None
    a.record(key, 1)
    with pytest.raises(RuntimeError, match="moved since it was read"):
        b.record(key, 1)  # read None as well: the same unit
    b.record(key, 2)
    with pytest.raises(RuntimeError, match="moved since it was read"):
        a.record(key, 2)  # a stale read must not move the count back either
    assert a.consumed(key) == b.consumed(key) == 2


def test_one_signer_per_folder(tmp_path):
    first = DurableSigner(tmp_path, SUITE, MASTER, 1)
    with pytest.raises(RuntimeError, match="in use by another signer"):
        DurableSigner(tmp_path, SUITE, MASTER, 1)
    del first  # its lock goes with it
    DurableSigner(tmp_path, SUITE, MASTER, 1).sign(b"m", b"")


def test_blob_saved_after_a_signature_that_raised(tmp_path):
    steps = []
    signer = DurableSigner(tmp_path, SUITE, MASTER, 1, steps.append)
    signer.sign(b"m", b"")
    steps.clear()
    with pytest.raises(v.LeavesExhaustedError):
        signer.sign(b"m", b"")
    assert steps[-2:] == ["signed", "persist_written"]
    assert (tmp_path / "key.blob").read_bytes() == signer.key.export()


def budget_spent(folder):
    """The few-time units recorded for the key kept in `folder`."""
    budgets = SqliteBudget(folder / "state.db").db.execute("SELECT count FROM budget").fetchall()
    return sum(count for count, in budgets)


def check_rotation(old_folder, new_folder):
    """Runs the rotation (again) and checks what a verifier holding only the
    old key's stored form sees; answers the new signer."""
    old_pk = (old_folder / "key.pub").read_bytes()
    old = DurableSigner(old_folder, SUITE, MASTER, CAPACITY)
    new, authorization, sig = rotate(old, new_folder, MASTER, CAPACITY)
    assert v.verify_with_stored_public_key_stateless(SUITE, v.stored_public_key(SUITE, old_pk), old_pk[32:],
                                                     authorization, ROTATION_CONTEXT, sig)
    new_stored = authorization[-64:]
    assert new_stored == v.stored_public_key(SUITE, new.public_key)
    assert (new_folder / "key.pub").read_bytes() == new.public_key
    assert (new_folder / "rotation.sig").read_bytes() == sig
    msg = b"after the rotation"
    new_sig = new.sign(msg, b"crash-test")
    assert (len(new_sig) - 2153) // 32 == 1
    assert v.verify_with_stored_public_key_stateful(SUITE, new_stored, new.public_key[32:], msg, b"crash-test",
                                                    new_sig)
    # Once saved, the authorization is handed back without another spend,
    # with the key as it now stands.
    spent, public_key = budget_spent(old_folder), new.public_key
    del new  # its folder's lock goes with it
    new, *again = rotate(old, new_folder, MASTER, CAPACITY)
    assert again == [authorization, sig] and new.public_key == public_key
    assert budget_spent(old_folder) == spent
    assert new.journal.next_leaf() == int.from_bytes(new.key.export()[328:332], "big") == 1
    return new


def test_rotation_after_a_crash_between_commit_and_saved_blob(tmp_path):
    old_folder, new_folder = tmp_path / "old", tmp_path / "new"
    old_folder.mkdir()
    run_to_kill(child(old_folder, 3, "commit_after", 2))
    assert check(old_folder) is False  # the latest blob is behind the journal
    new = check_rotation(old_folder, new_folder)
    assert budget_spent(old_folder) == 1 and budget_spent(new_folder) == 0
    # Neither key signed with a leaf twice: the old journal's leaves are the
    # released one and the one lost in the crash.
    assert SqliteJournal(old_folder / "state.db").spent_leaves() == [0, 1]
    assert new.journal.spent_leaves() == [0]


# Steps of a rotation at which the signer dies, and the old key's few-time
# units spent once the rotation has been run again to its end.
ROTATION_STEPS = [
    ("chain_code_saved", 1),
    ("generated", 1),
    ("public_key_saved", 1),
    ("authorized", 2),
]


@pytest.mark.parametrize("step,units", ROTATION_STEPS, ids=[s for s, _ in ROTATION_STEPS])
def test_rotation_killed_at_every_step(tmp_path, step, units):
    old_folder, new_folder = tmp_path / "old", tmp_path / "new"
    old_folder.mkdir()
    run_to_kill(child(old_folder, 1, step, 1, new_folder))
    code = (new_folder / "chain_code").read_bytes()
    bound = SqliteJournal(new_folder / "state.db").bound_key()
    new = check_rotation(old_folder, new_folder)
    # The run after the crash made the key of the saved chain code, the one
    # the new journal was bound to when the first run died after making it.
    assert (new_folder / "chain_code").read_bytes() == code
    assert bound in (None, v.key_identity(SUITE, new.public_key))
    assert (bound is None) == (step == "chain_code_saved")
    assert budget_spent(old_folder) == units
