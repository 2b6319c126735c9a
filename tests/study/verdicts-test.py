#!/usr/bin/env python3
"""The closing lines of a study (workflow/verdicts.py) on tables of runs as runs.csv holds
them: a line per run up to 50 runs, else a line per program and variant with the passes
of N and a line per failed or flagged run. Closes with "N passed, N failed"."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "workflow"))
from verdicts import closing_lines  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish  # noqa: E402


def run(program, variant, seed, verdict="pass", checks="", flags="", per_second="1234.5678"):
    return {"program": program, "variant": variant, "seed": str(seed), "verdict": verdict,
            "failed_checks": checks, "flags": flags, "ess_bulk_per_run_second": per_second}


# Two runs: one line each, in runs.csv's order, with the verdict's failing checks and flags.
lines = closing_lines([run("ex4-c3", "learned", 1),
                       run("ex4-c3", "fixed", 12, "fail", "start mean", "z start", "0.01234")])
check("a line per run under its heading", lines == [
    "verdicts (ESS/s: bulk ESS per processor second of the whole run; runs.csv):",
    "  ex4-c3  learned  seed 1   pass               ESS/s    1230",
    "  ex4-c3  fixed    seed 12  fail (start mean)  ESS/s  0.0123  flags: z start"])
check("no runs.csv rows, no lines", closing_lines([]) == [])
check("a run without a figure shows a dash",
      closing_lines([run("p", "v", 1, per_second="")])[1].endswith("ESS/s       -"))
check("50 runs: still one line each",
      len(closing_lines([run("p", "v", s) for s in range(50)])) == 51)

# 60 runs: 3 programs x 4 variants x 5 seeds; two failed or flagged.
rows = [run(p, v, s) for p in ("a", "bb", "c") for v in ("learned", "without-g", "global", "fixed")
        for s in range(1, 6)]
rows[7] = run("a", "without-g", 3, "fail", "start", "start", "7")
rows[28] = run("bb", "without-g", 4, "not enough draws", "ess", "rhat", "9")
rows[29] = run("bb", "without-g", 5, "not enough draws", "ess", "", "11")
lines = closing_lines(rows)
check("over 50 runs: a heading, 12 program x variant lines, the failed or flagged runs",
      len(lines) == 1 + 12 + 1 + 2 and lines[0].endswith("per program and variant:"))
check("a program and variant: passes of N, each outcome, the median ESS/s",
      "  a   without-g  pass 4 of 5, not enough draws 0, fail 1; median ESS/s 1230" in lines and
      "  bb  without-g  pass 3 of 5, not enough draws 2, fail 0; median ESS/s 1230" in lines)
check("then every failed or flagged run, not the merely short one", lines[-3:] == [
    "2 failed or flagged run(s):",
    "  a   without-g  seed 3  fail (start)            ESS/s       7  flags: start",
    "  bb  without-g  seed 4  not enough draws (ess)  ESS/s       9  flags: rhat"])
lines = closing_lines([run("a", "v", s) for s in range(60)])
check("over 50 runs, none failed or flagged: says so", lines[-1] == "no failed or flagged run")

finish()
