#!/usr/bin/env bash
# Tests of tools/run-experiments (and of tools/run-tests' arguments) with the stand-in
# programs of fake-programs/ (a program that writes full-size results of norm1d-kernel3-14's
# layout, one that fails on its first file, one that succeeds without writing a result
# file, and one that is missing), and the real programs in the folder given as the first
# argument, which judge the seeds. Closes with "N passed, N failed".
set -u
here="$(cd "$(dirname "$0")" && pwd)"
tool="$here/../../tools/run-experiments"
fakes="$here/fake-programs"
real="$(cd "${1:?usage: run-experiments-test.sh FOLDER-OF-THE-BUILT-PROGRAMS}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
processors=$(unset OMP_NUM_THREADS OMP_THREAD_LIMIT; nproc)
# shellcheck source=../support/checks.sh
. "$here/../support/checks.sh"

# Command lines that are refused before any folder is touched: each row runs the tool with
# --no-build into a results folder holding a stale file in norm1d-kernel3-14/, and expects
# the exit status, a line of standard error and the stale file still there, nothing else.
refused() {  # description | status | message | arguments...
  local description="$1" expected="$2" message="$3" results="$work/refused"
  shift 3
  rm -rf "$results"
  mkdir -p "$results/norm1d-kernel3-14"
  touch "$results/norm1d-kernel3-14/stale"
  "$tool" --no-build --results "$results" "$@" > "$work/refused.out" 2> "$work/refused.err"
  check "$description: exit status $expected" test $? -eq "$expected"
  check "$description: says '$message'" contains "$work/refused.err" "$message"
  check "$description: nothing run" test ! -s "$work/refused.out"
  check "$description: the folder untouched" \
    test "$(cd "$results" && find . | sort | tr '\n' ' ')" = ". ./norm1d-kernel3-14 ./norm1d-kernel3-14/stale "
}
too_many="expected a whole number from 1 to $processors (the processors)"
# description              status  message                                       arguments
refused "invalid seed"           2 "norm1d-kernel3-14 refuses the command line (exit status 2): norm1d-kernel3-14: invalid seed 'bad': expected a whole number from 0 to 4294967295" \
                                                                                 --bin "$real" --seed bad norm1d-kernel3-14
refused "seed out of range"      2 "invalid seed '4294967296'"                   --bin "$real" --seed 4294967296 norm1d-kernel3-14
refused "empty seed"             2 "option '--seed' needs a value, not an empty one" --bin "$real" --seed= norm1d-kernel3-14
refused "seed without a value"   2 "option '--seed' needs a value"               --bin "$real" norm1d-kernel3-14 --seed
refused "seed given twice"       2 "option '--seed' given more than once"        --bin "$real" --seed 1 --seed 2 norm1d-kernel3-14
refused "program given twice"    2 "program 'norm1d-kernel3-14' given more than once" \
                                                                                 --bin "$fakes" norm1d-kernel3-14 norm1d-kernel3-14
refused "unknown program"        2 "unknown program 'no-such-program'; the programs are: norm1d-kernel3-14 ex1-kernel1" \
                                                                                 --bin "$fakes" no-such-program
refused "unknown option"         2 "unknown option '--frobnicate'"               --bin "$fakes" --frobnicate
refused "jobs beyond any number" 2 "invalid --jobs '99999999999999999999': $too_many" \
                                                                                 --bin "$fakes" --jobs 99999999999999999999
refused "jobs beyond processors" 2 "invalid --jobs '$((processors + 1))': $too_many" \
                                                                                 --bin "$fakes" --jobs $((processors + 1))
refused "no jobs"                2 "invalid --jobs '000': $too_many"             --bin "$fakes" --jobs 000
refused "jobs not a number"      2 "invalid --jobs '2x': $too_many"              --bin "$fakes" --jobs 2x
refused "jobs given twice"       2 "option '--jobs' given more than once"        --bin "$fakes" --jobs 1 --jobs 1
refused "bin given twice"        2 "option '--bin' given more than once"         --bin "$fakes" --bin "$fakes"
refused "no-analysis twice"      2 "option '--no-analysis' given more than once" --bin "$fakes" --no-analysis --no-analysis
refused "warmup without a value" 2 "option '--warmup' needs a value"             --bin "$fakes" --warmup
refused "warmup an option"       2 "option '--warmup' needs a value, not '--no-analysis'" \
                                                                                 --bin "$fakes" --warmup --no-analysis

# The results folder is a file.
touch "$work/a-file"
"$tool" --no-build --bin "$fakes" --results "$work/a-file" norm1d-kernel3-14 > /dev/null 2> "$work/file.err"
check "results a file: exit status 2" test $? -eq 2
check "results a file: says so" contains "$work/file.err" "--results $work/a-file is not a folder"

# A results folder in use by another study (its lock held) is refused, its folders untouched.
mkdir -p "$work/busy/norm1d-kernel3-14"
touch "$work/busy/norm1d-kernel3-14/stale"
echo "run-study 1, engine 1" > "$work/busy/.run-study.lock"
flock "$work/busy/.run-study.lock" "$tool" --no-build --bin "$fakes" --results "$work/busy" --no-analysis \
  norm1d-kernel3-14 > /dev/null 2> "$work/busy.err"
check "results in use: exit status 2" test $? -eq 2
check "results in use: says so" contains "$work/busy.err" "a study is still working in $work/busy (run-study 1, engine 1)"
check "results in use: the folder untouched" test -e "$work/busy/norm1d-kernel3-14/stale"

# The real program judges a seed with leading zeros valid; relative --bin and --results
# are taken from the caller's folder, though the program runs in its own.
mkdir -p "$work/caller"
ln -s "$real" "$work/caller/bin"
(cd "$work/caller" && unset OMP_NUM_THREADS && "$tool" --no-build --bin bin --results R --no-analysis \
   --seed 007 norm1d-kernel3-14) > "$work/real.out" 2>&1
check "relative folders, seed 007: exit status 0" test $? -eq 0
check "relative folders: the results under the caller's folder" \
  test "$(tail -n 1 "$work/caller/R/norm1d-kernel3-14/log")" = "Done."
check "seed 007: the program's run" contains "$work/caller/R/norm1d-kernel3-14/out" "Accepted"

# Through the study: one succeeds and is analysed (over an earlier run of it, which it
# replaces), one fails, one writes nothing so that its analysis fails, one is missing.
mkdir -p "$work/results/norm1d-kernel3-14" "$work/results/ex2-change3"
touch "$work/results/norm1d-kernel3-14/stale" "$work/results/ex2-change3/stale"
echo '{}' > "$work/results/norm1d-kernel3-14/provenance.json"
(unset OMP_NUM_THREADS OMP_WAIT_POLICY
 "$tool" --no-build --bin "$fakes" --results "$work/results" \
   --seed 5 --jobs 2 --warmup 500 --verbose norm1d-kernel3-14 ex1-kernel1 ex2-change3 ex4-c3) > "$work/run.out" 2>&1
status=$?
out="$work/run.out"
folder="$work/results/norm1d-kernel3-14"
check "a failed program gives exit status 1" test $status -eq 1
check "status line of the program that succeeded" \
  grep -qE '^norm1d-kernel3-14 +[0-9]+m[0-9.]+s  exit status 0$' "$out"
check "status line of the failed program, with its message" \
  grep -qE "^ex1-kernel1 +FAILED: exit status 1; end of log: .*Unable to open output file 'gvals'. \(log: .*/\.ex1-kernel1\.partial/log\)$" "$out"
check "status line of the missing program" \
  grep -qE '^ex2-change3 +missing program \(.*/ex2-change3 not built\)$' "$out"
check "the missing program's folder untouched" test -e "$work/results/ex2-change3/stale"
check "the program's folder is replaced" test ! -e "$folder/stale"
check "the seed is passed to the program" contains "$folder/log" "arguments: --seed 5 --record"
check "the study's threads, at most --jobs, waiting passively" \
  contains "$folder/log" "threads: 1, waiting: passive"
check "the console is kept in the log" contains "$folder/log" "Done."
check "the failed program's log holds both streams" \
  contains "$work/results/.ex1-kernel1.partial/log" "Unable to open output file 'gvals'."
check "the failed program leaves no folder" test ! -e "$work/results/ex1-kernel1"
check "--verbose: the analysis progress is shown" contains "$out" "    writing norm1d-kernel3-14/overview.png"
check "analysis status line of the program that succeeded" \
  grep -qE '^norm1d-kernel3-14 +[0-9]+m[0-9.]+s  analysis exit status 0$' "$out"
check "analysis status line of the folder the analysis refused" \
  grep -qE '^ex4-c3 +[0-9]+m[0-9.]+s  analysis exit status 1 FAILED$' "$out"
check "the failed program is not analysed" lacks "$out" "ex1-kernel1 analysis"
check "the closing line counts what ran" \
  contains "$out" "done: 2 of 4 program(s) ran successfully; 1 analysis failure(s)"
for file in diagnostics.csv diagnostics.txt overview.png g.png sigma.png trajectory.png \
            chain1-trace.png chain5-histogram.png; do
  check "the analysis wrote $file" test -s "$folder/$file"
done
check "--warmup is passed to the analysis" \
  contains "$folder/diagnostics.txt" "the first 500 of each chain's 100000 states dropped (set with --warmup)"
check "full-size chains pass the mixing check" \
  contains "$folder/diagnostics.txt" "Every chain's mean within 6 MCSE of 0: yes"
check "the folder is the one-seed study's" contains "$work/results/study.json" '"study": "one-seed"'
check "no Rplots.pdf anywhere" test -z "$(find "$work" -name 'Rplots*')"

# A rerun with another seed and without the analysis runs the program again and replaces
# its folder.
"$tool" --no-build --bin "$fakes" --results "$work/results" --no-analysis --seed 6 \
  norm1d-kernel3-14 > "$work/rerun.out" 2>&1
check "rerun: exit status 0" test $? -eq 0
check "rerun: the new seed's run" contains "$folder/log" "arguments: --seed 6 --record"
check "rerun --no-analysis: no diagnostics, the old ones gone with the old run" \
  test ! -e "$folder/diagnostics.csv"

# Without --verbose the analysis' lines are left out, and the closing lines give each run's
# verdict and its bulk ESS per processor second, last.
"$tool" --no-build --bin "$fakes" --results "$work/results" --seed 6 norm1d-kernel3-14 \
  > "$work/verdict.out" 2>&1
check "a run with its analysis: exit status 0" test $? -eq 0
check "without --verbose: no line of the analysis' files" lacks "$work/verdict.out" "writing norm1d-kernel3-14/"
check "closing lines: the heading, then the run's verdict and ESS per second" \
  test "$(tail -n 2 "$work/verdict.out" | sed -E 's/ESS\/s +[0-9]+$/ESS\/s N/')" = "verdicts (ESS/s: bulk ESS per processor second of the whole run; runs.csv):
  norm1d-kernel3-14  as-defined  seed 6  pass  ESS/s N"

# tools/run-tests refuses, before it builds anything, what it cannot do as asked.
run_tests_refuses() {  # message | arguments...
  local message="$1"
  shift
  "$here/../../tools/run-tests" "$@" > "$work/run-tests.out" 2>&1
  check "run-tests $*: exit status 2" test $? -eq 2
  check "run-tests $*: says '$message'" contains "$work/run-tests.out" "$message"
}
# message                                                   arguments
run_tests_refuses "'--sanitize' cannot go with '--full'"    --full --sanitize
run_tests_refuses "option '--full' given more than once"    --full --full
run_tests_refuses "'--full' cannot go with '--race'"        --race --full
run_tests_refuses "unknown argument '--fast'"               --fast
run_tests_refuses "unknown argument 'full'"                 full

checks_summary
