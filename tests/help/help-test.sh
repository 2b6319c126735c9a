#!/usr/bin/env bash
# Help the same way everywhere: every program and every user-facing tool, asked with -h and
# with --help (also after other arguments, which it must not act on), exits with status 0,
# prints its usage on standard output, nothing on standard error, and names every option it
# takes. Closes with "N passed, N failed".
#   help-test.sh BIN_DIR [RSCRIPT]
set -u
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
bin="$(cd "${1:?usage: help-test.sh BIN_DIR [RSCRIPT]}" && pwd)"
rscript="${2:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=../support/checks.sh
. "$here/../support/checks.sh"

# helps NAME SYNOPSIS OPTIONS -- COMMAND...: the row of one program or tool. SYNOPSIS is a
# piece of its usage line; OPTIONS every option (or measurement) it takes, space-separated.
# It runs in an empty folder, which must stay empty: help writes no file.
helps() {
  local name="$1" synopsis="$2" options="$3" question option
  shift 4
  for question in -h --help "--no-such-option --help"; do
    rm -rf "$work/cwd" && mkdir "$work/cwd"
    # shellcheck disable=SC2086  # the question may be two words
    (cd "$work/cwd" && "$@" $question > "$work/out" 2> "$work/err")
    check "$name $question: exit status 0" test $? -eq 0
    check "$name $question: usage on standard output" contains "$work/out" "$synopsis"
    check "$name $question: nothing on standard error" test ! -s "$work/err"
    check "$name $question: no file written" test -z "$(ls -A "$work/cwd")"
    [ "$question" != --help ] || cp "$work/out" "$work/help"
  done
  for option in $options; do
    check "$name: its usage names $option" grep -qE -- "(^|[^-a-z])$option([^-a-z]|$)" "$work/help"
  done
}

program_options="--seed --exact --check --scale --set --record --target -h --help OMP_NUM_THREADS"
while read -r program _; do
  helps "$program" "Usage: $program [" "$program_options" -- "$bin/$program"
done < <(sed -e '/^#/d' -e '/^$/d' "$root/programs/list")

# name                    synopsis                            options
helps tools/run-tests     "tools/run-tests [--full"           "--full --sanitize --race --cluster -h --help JOBS" \
  -- "$root/tools/run-tests"
helps tools/bench         "tools/bench phases [--seed N]"     "phases kernel-terms walks grid --seed --threads -h --help" \
  -- "$root/tools/bench"
helps tools/compare-variants "tools/compare-variants [--seed N]" "--seed --results --bin --threads -h --help" \
  -- "$root/tools/compare-variants"
helps tools/run-experiments "tools/run-experiments [--seed N]" "--seed --jobs --results --no-build --bin --no-analysis --warmup -h --help" \
  -- "$root/tools/run-experiments"
helps tools/build         "tools/build [--folder DIR]"        "--folder --jobs --log -h --help" \
  -- "$root/tools/build"
helps tools/build     "tools/build [--folder DIR]"       "--folder --jobs --log -h --help" \
  -- "$root/tools/build"
helps tools/run-study     "tools/run-study [STUDY.yaml]"      "--cores --keep-going --rerun --no-analysis --no-build --bin --slurm --partition --account --jobs -h --help" \
  -- "$root/tools/run-study"
if [ -n "$rscript" ]; then
  helps analysis/analyse.R "Rscript analysis/analyse.R [--warmup N]" "--warmup -h --help" \
    -- "$rscript" "$root/analysis/analyse.R"
  helps analysis/study/ranking.R "Rscript analysis/study/ranking.R RESULTS" "-h --help" \
    -- "$rscript" "$root/analysis/study/ranking.R"
fi

# Every tool in tools/ has its row above.
for tool in "$root"/tools/*; do
  [ -f "$tool" ] && [ -x "$tool" ] || continue
  check "tools/$(basename "$tool") has a row" grep -qF -- "helps tools/$(basename "$tool") " "$0"
done

checks_summary
