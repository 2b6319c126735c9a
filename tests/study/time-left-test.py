#!/usr/bin/env python3
"""The time left of a study's progress line (workflow/time_left.py) on a results folder of
provenance files: runs to go take as long as their program's runs done in this start, at
the pace the work done took. Closes with "N passed, N failed"."""

import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "workflow"))
from time_left import TimeLeft, duration  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish  # noqa: E402


def done(results, folder, wall):
    os.makedirs(os.path.join(results, folder))
    with open(os.path.join(results, folder, "provenance.json"), "w") as f:
        json.dump({"wall_seconds": wall}, f)


with tempfile.TemporaryDirectory() as results:
    planned = [("slow", "slow/1"), ("slow", "slow/2"), ("fast", "fast/1"), ("fast", "fast/2"),
               ("new", "new/1"), ("old", "old/1")]
    done(results, "old/1", 1000.0)  # complete before this start: counts neither way
    left = TimeLeft(results, planned)
    check("nothing done yet: no estimate", left.seconds(5.0) is None)
    done(results, "slow/1", 40.0)
    done(results, "fast/1", 10.0)
    # 50 s of work in 25 s; to go: slow 40, fast 10, new at the mean 25 = 75 s of work
    check("by program, at the pace so far", abs(left.seconds(25.0) - 37.5) < 1e-9)
    done(results, "slow/2", 40.0)
    done(results, "fast/2", 10.0)
    os.makedirs(os.path.join(results, "new/1"))
    with open(os.path.join(results, "new/1/provenance.json"), "w") as f:
        f.write("{")
    # a provenance not yet whole is a run to go, read again at the next line
    check("an unreadable provenance: a run to go", left.seconds(60.0) is not None)
    with open(os.path.join(results, "new/1/provenance.json"), "w") as f:
        json.dump({"wall_seconds": 1.0}, f)
    check("every run done: no estimate", left.seconds(60.0) is None)

for seconds, text in ((37.4, "37 s"), (119, "119 s"), (600, "10 min"), (7200 + 1800, "2 h 30 min")):
    check(f"duration({seconds}) is {text}", duration(seconds) == text)

finish()
