#!/usr/bin/env python3
"""The threads a run takes from the ledger of a widened tail (workflow/tail.py): a table of
ledgers and what a starting run of program 'a' that asks for one thread takes, then the
ledger's entries as jobs start and end. Closes with "N passed, N failed"."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "workflow"))
import tail  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish  # noqa: E402


def ledger(cores, to_start, running=(), awaiting=0, most=8):
    return {"cores": cores, "max_threads": most, "analyses": True,
            "to_start": {p: {"threads": t, "count": n} for p, (t, n) in to_start.items()},
            "running": {str(k): t for k, t in enumerate(running)}, "awaiting": ["f"] * awaiting}


# description | ledger | threads taken by a run of 'a' asking for 1
for description, state, taken in (
        ("more runs to start than idle cores: its own", ledger(8, {"a": (1, 9)}), 1),
        ("the last to start takes every idle core", ledger(8, {"a": (1, 1)}, [1, 1, 1]), 5),
        ("two left share the idle cores", ledger(8, {"a": (1, 2)}, [1, 1]), 3),
        ("the others' threads to start are kept", ledger(8, {"a": (1, 1), "b": (4, 1)}), 2),
        ("a coming analysis keeps its core", ledger(8, {"a": (1, 1)}, [1], awaiting=2), 5),
        ("at most the ledger's most", ledger(32, {"a": (1, 1)}, most=8), 8),
        ("a full machine: its own", ledger(4, {"a": (1, 1)}, [2, 2]), 1),
        ("a run the ledger does not expect: its own", ledger(8, {"b": (1, 1)}), 1)):
    check(f"{description} ({taken})", tail.widened(state, "a", 1) == taken)

with tempfile.TemporaryDirectory() as results:
    tail.start(results, 4, [("a", 1), ("a", 1)], 8, True)
    gone = subprocess.Popen(["true"])
    gone.wait()
    state = tail.read(results)
    state["running"][str(gone.pid)] = 3  # a killed job's entry
    tail.write(results, state)
    with tail.run_entered(results, "a", 1, "a/1") as first:
        check("a killed job's threads are free: the first of two takes 2", first == 2)
        with tail.run_entered(results, "a", 1, "a/2") as last:
            check("the last takes the core the first left: 2, four in all", last == 2)
    state = tail.read(results)
    check("both ended complete: their analyses awaited, no job running",
          state["running"] == {} and sorted(state["awaiting"]) == ["a/1", "a/2"])
    try:
        with tail.run_entered(results, "a", 1, "a/3"):
            raise OSError("the run failed")
    except OSError:
        pass
    check("a failed run awaits no analysis", "a/3" not in tail.read(results)["awaiting"])
    with tail.analysis_entered(results, "a/1"):
        state = tail.read(results)
        check("an analysis holds one core in place of its run's reservation",
              list(state["running"].values()) == [1] and state["awaiting"] == ["a/2"])
    check("an ended analysis holds nothing", tail.read(results)["running"] == {})
    tail.remove(results)
    check("removed: the ledger is off", not tail.on(results) and os.listdir(results) == [])
    with tail.run_entered(results, "a", 3, "a/4") as own, tail.analysis_entered(results, "a/4"):
        check("without a ledger a run takes its own threads and nothing is written",
              own == 3 and os.listdir(results) == [])

finish()
