#!/usr/bin/env bash
# The study's end step at 10,000 runs: the default study at one seed (its 66 runs, every
# program and variant), its summaries made 10,000 in its proportions by many-summaries (each
# copy of a run under a seed of its own), and the tables and report over them
# (analysis/study/aggregate.R) in under 1 GB; their time is printed.
#   end-step-test.sh BIN    BIN: the built programs. Closes with "N passed, N failed".
set -u
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
bin="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=../support/checks.sh
. "$here/../support/checks.sh"
export OMP_WAIT_POLICY=passive

sed -e "s|^results: .*|results: $work/default|" -e "s|^seeds: .*|seeds: [1]|" \
  "$root/workflow/studies/default.yaml" > "$work/default.yaml"
"$root/tools/run-study" "$work/default.yaml" --bin "$bin" --cores "${JOBS:-4}" > "$work/study.out" 2>&1
check "the default study at one seed: complete" test $? -eq 0
"$here/many-summaries" "$work/default" "$work/many" 10000
check "10000 summaries made" test "$(find "$work/many" -name run-summary.json | wc -l)" -eq 10000
/usr/bin/time -f "%e %M" -o "$work/time" \
  Rscript "$root/analysis/study/aggregate.R" "$work/many" > "$work/aggregate.out" 2>&1
check "the tables and report of 10000 runs: made" test $? -eq 0
read -r seconds kilobytes < <(tail -n 1 "$work/time")
echo "the end step over 10000 summaries: $seconds s, at most $((kilobytes / 1024)) MB"
check "runs.csv: a row per run" test "$(wc -l < "$work/many/runs.csv")" -eq 10001
check "the end step in under 1 GB" test "$kilobytes" -lt 1048576
checks_summary
