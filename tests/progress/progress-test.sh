#!/usr/bin/env bash
# --progress reports the long phases on standard error and changes nothing else: for a
# program of the line and one of the plane, at small sizes, a run without it leaves standard
# error empty, and a run with it writes the same standard output and the same files (but
# `out`, whose processor seconds differ from run to run). Closes with "N passed, N failed".
#   progress-test.sh BIN_DIR
set -u
here="$(cd "$(dirname "$0")" && pwd)"
bin="$(cd "${1:?usage: progress-test.sh BIN_DIR}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=../support/checks.sh
. "$here/../support/checks.sh"

small=(--seed 1 --set iterations=500 --set chain_length=2000 --set trials=100)
for program in norm1d-kernel3-14 ex4-c3; do
  for run in plain progress; do
    mkdir -p "$work/$program/$run"
    options=("${small[@]}")
    [ $run = plain ] || options+=(--progress)
    (cd "$work/$program/$run" && "$bin/$program" "${options[@]}" > ../$run.stdout 2> ../$run.stderr)
    check "$program, $run: exit status 0" test $? -eq 0
  done
  at="$work/$program"
  check "$program without --progress: nothing on standard error" test ! -s "$at/plain.stderr"
  check "$program --progress: the same standard output" cmp -s "$at/plain.stdout" "$at/progress.stdout"
  check "$program --progress: the same files" \
    diff -r -x out "$at/plain" "$at/progress"
  for phase in "adaptation run done" "chains: 5 of 5 written" "local acceptance estimate done"; do
    check "$program --progress: '$phase'" grep -qE "^ +[0-9]+\.[0-9] s  $phase\$" "$at/progress.stderr"
  done
done
check "ex4-c3 --progress: its grid files" grep -q "grid files done" "$work/ex4-c3/progress.stderr"

checks_summary
