#!/usr/bin/env python3
"""Which swept runs of a study are taken from their variant's runs (workflow/study.py,
Study.take_defined): those whose every swept value is the value the variant runs with, as
the program describes it under the run's target's and variant's options, and the variant
is one of the study's. Described settings are given here, not asked of a program. Closes
with "N passed, N failed"."""

import os
import sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(root, "workflow"))
from study import Study  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish  # noqa: E402


def real(value):
    return {"value": value, "defined": value, "whole": False}


def whole(value):
    return {"value": value, "defined": value, "whole": True}


# norm1d-kernel3-14 as described: bn 1 and ggamma 2 (real), iterations 10000 (whole); on
# the target "wide" (options --target wide) bn is 2
def described(program, options):
    return {"bn": real(2.0 if "wide" in options else 1.0), "ggamma": real(2.0),
            "iterations": whole(10000)}


def taken(variants, sweep, targets=None):
    config = {"study": "t", "results": "results/t", "programs": ["norm1d-kernel3-14"],
              "seeds": [1, 2], "variants": variants, "sweep": sweep}
    if targets:
        config["targets"] = targets
    study = Study(config, root)
    study.take_defined(described)
    return study


learned = {"learned": []}
cases = [
    # what, variants, sweep, targets, the swept runs taken (target, name)
    ("a real value parsed: 1.0 and 1 are bn's 1", learned, {"settings": {"bn": [0.5, 1.0]}}, None,
     {(None, "learned:bn=1")}),
    ("a whole number by its digits", learned, {"settings": {"iterations": [1000, 10000]}}, None,
     {(None, "learned:iterations=10000")}),
    ("a product: only the point of both defined values", learned,
     {"settings": {"bn": [1, 2], "ggamma": [2, 3]}}, None, {(None, "learned:bn=1,ggamma=2")}),
    ("one at a time: the centre of each setting", learned,
     {"mode": "one-at-a-time", "settings": {"bn": [0.5, 1], "ggamma": [2, 3]}}, None,
     {(None, "learned:bn=1"), (None, "learned:ggamma=2")}),
    ("no variant without options in the study: the learned runs are the sweep's own",
     {"global": ["--scale", "global"]}, {"settings": {"bn": [0.5, 1]}, "variants": ["learned"]},
     None, set()),
    ("per target, as the program describes it with the target's options", learned,
     {"settings": {"bn": [1, 2]}},
     {"own": {"options": []}, "wide": {"options": ["--target", "wide"]}},
     {("own", "learned:bn=1"), ("wide", "learned:bn=2")}),
]
for what, variants, sweep, targets, expected in cases:
    study = taken(variants, sweep, targets)
    got = {(t, v) for (p, t, v) in study.taken}
    check(f"{what}: taken {sorted(got, key=str)}", got == expected)
    runs = {(t, v) for t, v in study.cells("norm1d-kernel3-14")}
    check(f"{what}: the taken ones do not run, the rest do",
          not (runs & expected) and set(study.planned_cells("norm1d-kernel3-14")) - runs == expected)
    check(f"{what}: each taken one names its variant",
          all(study.taken_from("norm1d-kernel3-14", t, v) == study.sweep_base[v] for t, v in expected))

study = taken(learned, {"settings": {"bn": [0.5, 1]}})
check("the runs of a study count each run once: 2 variants' cells of 2 seeds",
      study.run_folders() == ["norm1d-kernel3-14/as-defined/seed-1", "norm1d-kernel3-14/as-defined/seed-2",
                              "norm1d-kernel3-14/bn=0.5/seed-1", "norm1d-kernel3-14/bn=0.5/seed-2"])

finish()
