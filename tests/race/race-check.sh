#!/usr/bin/env bash
# One run under the race check: ThreadSanitizer in the program, LLVM's OpenMP runtime
# with its race-detection tool, and the tool of team_sizes.cpp beside it.
#
#   race-check.sh TEAM_TOOL ARCHER THREADS LOOPS PROGRAM [ARGUMENT...]
#     passes when the program exits 0 with "Done." as its last console line, the
#     race-detection tool announced itself, ThreadSanitizer reported nothing, and LOOPS
#     parallel loops of the source were entered, each of them at least once by a team of
#     THREADS threads (so that no loop was checked on one thread only).
#   race-check.sh --planted TEAM_TOOL ARCHER THREADS PROGRAM
#     passes when ThreadSanitizer reports a data race in PROGRAM, a loop with a race
#     planted in it: the negative control.
set -u
planted=0
if [ "$1" = --planted ]; then planted=1; shift; fi
team_tool="$1" archer="$2" threads="$3"
shift 3
if [ $planted -eq 0 ]; then loops="$1"; shift; fi
program="$1"
shift
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# ignore_noninstrumented_modules: the OpenMP runtime is not built with ThreadSanitizer,
# so its own locks and queues are invisible to it, and the runtime's accesses to them
# (for example pthread_mutex_lock on a lock that the runtime initialised in another
# thread) would be reported as races of the runtime with itself. The race-detection tool
# tells ThreadSanitizer instead what every OpenMP construct of the program guarantees
# (the barriers, the reductions, the ends of the loops). The program's own code is
# instrumented and checked in full; nothing of it is suppressed.
export TSAN_OPTIONS="ignore_noninstrumented_modules=1 halt_on_error=0 exitcode=66"
export OMP_NUM_THREADS="$threads" OMP_WAIT_POLICY=passive
export OMP_TOOL_LIBRARIES="$team_tool" TEAM_SIZES_CLIENT_TOOLS="$archer" ARCHER_OPTIONS=verbose=1
export TEAM_SIZES_REPORT="$work/teams"
(cd "$work" && exec "$program" "$@") > "$work/console" 2> "$work/errors" < /dev/null
status=$?

failures=0
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }
reports=$(grep -c '^WARNING: ThreadSanitizer' "$work/errors")
grep -q '^Archer detected OpenMP application with TSan' "$work/console" ||
  fail "the race-detection tool did not start"

if [ $planted -eq 1 ]; then
  echo "exit status $status, $reports report(s)"
  [ $status -eq 66 ] || fail "exit status $status, not ThreadSanitizer's 66"
  grep -q 'WARNING: ThreadSanitizer: data race' "$work/errors" || fail "the planted race was not reported"
  grep -q 'planted_race.cpp:' "$work/errors" || fail "the report does not name the planted line"
  [ $failures -eq 0 ] && echo "the planted race was reported"
  exit $((failures > 0))
fi

# One line per parallel loop of the source (a loop in a template or an inlined function has
# a call site per copy): how often it was entered, its largest team.
while read -r module offset count largest; do
  site=$(addr2line -e "$module" -i "$offset" | head -n 1 |
         sed 's| (discriminator [0-9]*)||; s|.*/\([^/]*/[^/]*\)$|\1|')
  echo "$site $count $largest"
done < "$work/teams" 2>/dev/null |
  awk '{ n[$1] += $2; if ($3 > t[$1]) t[$1] = $3 }
       END { for (s in n) printf "%-32s entered %6d times, largest team %d\n", s, n[s], t[s] }' |
  sort > "$work/loops"
cat "$work/loops"
entered=$(wc -l < "$work/loops")
full=$(awk -v threads="$threads" '$NF >= threads' "$work/loops" | wc -l)
echo "exit status $status, $reports report(s), $entered parallel loop(s), $full with a team of $threads"

[ $status -eq 0 ] || fail "exit status $status"
[ "$(tail -n 1 "$work/console")" = "Done." ] || fail "the run did not end with Done."
[ "$reports" -eq 0 ] || { fail "$reports report(s) of ThreadSanitizer:"; cat "$work/errors"; }
[ "$entered" -eq "$loops" ] || fail "$entered parallel loop(s) entered, expected $loops"
[ "$full" -eq "$entered" ] || fail "$((entered - full)) parallel loop(s) never ran with $threads threads"
exit $((failures > 0))
