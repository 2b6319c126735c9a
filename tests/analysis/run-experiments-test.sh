#!/usr/bin/env bash
# Tests of tools/run-experiments with the stand-in programs of fake-programs/: a program that
# writes full-size results of norm1d-kernel3-14's layout, one that fails on its first file,
# and one that is missing. Closes with "N passed, N failed".
set -u
here="$(cd "$(dirname "$0")" && pwd)"
tool="$here/../../tools/run-experiments"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
check() {  # description, then a command that must succeed
  local description="$1"
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $description"; fi
}
contains() { grep -qF -- "$2" "$1"; }
lacks() { ! grep -qF -- "$2" "$1"; }

# An unknown name is refused before anything runs.
"$tool" --no-build --results "$work/none" no-such-program > "$work/unknown.out" 2>&1
check "unknown program: exit status 2" test $? -eq 2
check "unknown program: names the programs" contains "$work/unknown.out" \
  "unknown program 'no-such-program'; the programs are: norm1d-kernel3-14 ex1-kernel1"
check "unknown program: no results folder" test ! -e "$work/none"

# Two at once: one succeeds and is analysed, one fails, one is missing.
mkdir -p "$work/results/norm1d-kernel3-14"
touch "$work/results/norm1d-kernel3-14/stale"
"$tool" --no-build --bin "$here/fake-programs" --results "$work/results" --seed 5 --jobs 2 \
  norm1d-kernel3-14 ex1-kernel1 ex2-change3 > "$work/run.out" 2>&1
status=$?
out="$work/run.out"
folder="$work/results/norm1d-kernel3-14"
check "a failed program gives exit status 1" test $status -eq 1
check "status line of the program that succeeded" \
  grep -qE '^norm1d-kernel3-14 +[0-9]+m[0-9.]+s  exit status 0$' "$out"
check "status line of the failed program" \
  grep -qE "^ex1-kernel1 +[0-9]+m[0-9.]+s  exit status 1 FAILED; end of .*/ex1-kernel1/log:$" "$out"
check "the failed program's log tail, standard error included" \
  contains "$out" "    Unable to open output file 'gvals'."
check "status line of the missing program" \
  grep -qE '^ex2-change3 +missing program \(.*/ex2-change3 not built\)$' "$out"
check "the program's folder is emptied first" test ! -e "$folder/stale"
check "the seed is passed to the program" contains "$folder/log" "arguments: --seed 5"
check "the console is kept in the log" contains "$folder/log" "Done."
check "the failed program's log holds both streams" \
  contains "$work/results/ex1-kernel1/log" "Unable to open output file 'gvals'."
check "only the program that ran is analysed" contains "$out" "analysing $folder ..."
check "the failed program is not analysed" lacks "$out" "analysing $work/results/ex1-kernel1"
check "the analysis progress is shown" contains "$out" "    writing norm1d-kernel3-14/overview.png"
check "the closing line counts what ran" \
  contains "$out" "done: 1 of 3 program(s) ran successfully; 0 analysis failure(s)"
for file in diagnostics.csv diagnostics.txt overview.png g.png sigma.png trajectory.png \
            chain1-trace.png chain5-histogram.png; do
  check "the analysis wrote $file" test -s "$folder/$file"
done
check "full-size chains pass the mixing check" \
  contains "$folder/diagnostics.txt" "Every chain's mean within 4 MCSE of 0: yes"
check "no Rplots.pdf anywhere" test -z "$(find "$work" -name 'Rplots*')"

# Without the analysis.
"$tool" --no-build --bin "$here/fake-programs" --results "$work/quiet" --no-analysis \
  norm1d-kernel3-14 > "$work/quiet.out" 2>&1
check "--no-analysis: exit status 0" test $? -eq 0
check "--no-analysis: no diagnostics" test ! -e "$work/quiet/norm1d-kernel3-14/diagnostics.csv"

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
