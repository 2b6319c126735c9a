#!/usr/bin/env python3
"""The verdict of a study's runs as its closing lines, from its runs.csv.

    verdicts.py RESULTS

Up to 50 runs: one line per run, with its program, variant, seed, the sampler check's
verdict (with its failing checks) and its bulk ESS per processor second of the whole run
(adaptation, table and chains). More: one line per program and variant with the passes of
its N runs, then a line for every run that failed or is flagged (R-hat above 1.01, a
chain's |z| above 4, a chain stuck at its start). Prints nothing for a results folder
without runs.csv. Used by tools/run-study and tools/run-experiments.
"""

import csv
import math
import os
import statistics
import sys

MOST_RUNS_LISTED = 50


def number(text):
    try:
        value = float(text)
    except (TypeError, ValueError):
        return "-"
    if not math.isfinite(value):
        return "-"
    # three significant digits, without an exponent from 1000 on
    return f"{float(f'{value:.3g}'):.0f}" if abs(value) >= 1000 else f"{value:.3g}"


def verdict_of(run):
    verdict = run.get("verdict") or "no verdict"
    checks = run.get("failed_checks") or ""
    return f"{verdict} ({checks})" if checks else verdict


def unit_of(run):
    """The program, and its target in a study with targets."""
    target = run.get("target")
    return f"{run['program']} {target}" if target else run["program"]


def run_line(run, widths):
    flags = run.get("flags") or ""
    return (f"  {unit_of(run):<{widths[0]}}  {run['variant']:<{widths[1]}}  seed "
            f"{run['seed']:<{widths[2]}}  {verdict_of(run):<{widths[3]}}  ESS/s "
            f"{number(run.get('ess_bulk_per_run_second')):>7}"
            + (f"  flags: {flags}" if flags else ""))


def closing_lines(rows):
    """The lines for the runs of runs.csv, each a dict of its columns."""
    if not rows:
        return []
    head = "verdicts (ESS/s: bulk ESS per processor second of the whole run; runs.csv)"
    if len(rows) <= MOST_RUNS_LISTED:
        shown = rows
        lines = [head + ":"]
    else:
        groups = {}
        for run in rows:
            groups.setdefault((unit_of(run), run["variant"]), []).append(run)
        lines = [head + ", per program and variant:"]
        wide = max(len(u) for u, _ in groups)
        variant_wide = max(len(v) for _, v in groups)
        for (unit, variant), runs in groups.items():
            counts = {word: sum(r.get("verdict") == word for r in runs)
                      for word in ("pass", "not enough draws", "fail")}
            per_second = [float(r["ess_bulk_per_run_second"]) for r in runs
                          if r.get("ess_bulk_per_run_second")]
            median = statistics.median(per_second) if per_second else float("nan")
            lines.append(f"  {unit:<{wide}}  {variant:<{variant_wide}}  pass {counts['pass']} "
                         f"of {len(runs)}, not enough draws {counts['not enough draws']}, "
                         f"fail {counts['fail']}; median ESS/s {number(median)}")
        shown = [r for r in rows if r.get("verdict") == "fail" or r.get("flags")]
        lines.append(f"{len(shown)} failed or flagged run(s):" if shown
                     else "no failed or flagged run")
    if not shown:
        return lines
    widths = [max(len(f(r)) for r in shown)
              for f in (unit_of, lambda r: r["variant"], lambda r: r["seed"], verdict_of)]
    return lines + [run_line(run, widths) for run in shown]


def read_runs(results):
    """The rows of runs.csv, each run once: a swept run taken from its variant's runs
    (`taken_from`) is that variant's rows again."""
    path = os.path.join(results, "runs.csv")
    if not os.path.isfile(path) or os.path.islink(path):
        return []
    with open(path, newline="") as f:
        return [row for row in csv.DictReader(f) if not row.get("taken_from")]


if __name__ == "__main__":
    for line in closing_lines(read_runs(sys.argv[1])):
        print(line)
