#!/usr/bin/env bash
# Help the same way everywhere: every program and every user-facing tool, asked with -h and
# with --help (also after other arguments, which it must not act on), exits with status 0,
# prints its usage on standard output, nothing on standard error, and names every option it
# takes; --version prints its name and the project's version. Closes with "N passed, N failed".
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
version="$(cat "$root/VERSION")"

# The options a parser takes, read from its source, so that an option added there and not to
# the usage fails here: the case patterns of a shell tool, the arguments a Python, R or C++
# parser compares.
parsed_options() {  # source
  grep -E '^[[:space:]]*(--[a-z][-a-z=*]*[|]?)+[)]|argument (==|in) |option_value[(]' "$1" |
    grep -oE -- '--[a-z][a-z-]*' | sort -u | tr '\n' ' '
}

# helps NAME SYNOPSIS OPTIONS SOURCE -- COMMAND...: the row of one program or tool. SYNOPSIS
# is a piece of its usage line; OPTIONS what it takes besides its parser's options
# (measurements, short options, environment), space-separated; SOURCE the file of its
# parser, or - for one that takes no option. It runs in an empty folder, which must stay empty: help writes no file.
helps() {
  local name="$1" synopsis="$2" source="$4" question option options
  options="$3"
  if [ "$source" != - ]; then
    options+=" $(parsed_options "$source")"
    check "$name: its parser's options are found in $source" test -n "$(parsed_options "$source")"
  fi
  shift 5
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
  # --version: the name and the project's version alone, also after other arguments
  rm -rf "$work/cwd" && mkdir "$work/cwd"
  (cd "$work/cwd" && "$@" --no-such-option --version > "$work/out" 2> "$work/err")
  check "$name --version: exit status 0" test $? -eq 0
  check "$name --version: '$(basename "$name") $version' on standard output" \
    test "$(cat "$work/out")" = "$(basename "$name") $version"
  check "$name --version: nothing on standard error" test ! -s "$work/err"
  check "$name --version: no file written" test -z "$(ls -A "$work/cwd")"
  for option in $options; do
    check "$name: its usage names $option" grep -qE -- "(^|[^-a-z])$option([^-a-z]|$)" "$work/help"
  done
}

while read -r program _; do
  helps "$program" "Usage: $program [" "-h --help --version OMP_NUM_THREADS" "$root/core/cli.cpp" -- "$bin/$program"
done < <(sed -e '/^#/d' -e '/^$/d' "$root/programs/list")

t="$root/tools"
# name                       synopsis                              besides the parser's  parser
helps tools/run-tests        "tools/run-tests [--full"             "-h --help --version JOBS"      "$t/run-tests" -- "$t/run-tests"
helps tools/bench            "tools/bench phases [--seed N]"       "phases kernel-terms walks grid -h --help --version" "$t/bench" -- "$t/bench"
helps tools/compare-variants "tools/compare-variants [--seed N]"   "-h --help --version" "$t/compare-variants" -- "$t/compare-variants"
helps tools/run-experiments  "tools/run-experiments [--seed N]"    "-h --help --version" "$t/run-experiments" -- "$t/run-experiments"
helps tools/build            "tools/build [--folder DIR]"          "-h --help --version -DNAME=VALUE" "$t/build" -- "$t/build"
helps tools/run-study        "tools/run-study [STUDY.yaml]"        "-h --help --version" "$t/run-study" -- "$t/run-study"
if [ -n "$rscript" ]; then
  a="$root/analysis"
  helps analysis/analyse.R "Rscript analysis/analyse.R [--warmup N]" "-h --help --version" "$a/analyse.R" -- "$rscript" "$a/analyse.R"
  helps analysis/study/ranking.R "Rscript analysis/study/ranking.R RESULTS" "-h --help --version" - \
    -- "$rscript" "$a/study/ranking.R"
fi

# The version's other names: the citation and the changelog's first entry give the one in VERSION.
check "CITATION.cff cites version $version" grep -qx "version: $version" "$root/CITATION.cff"
check "CHANGELOG.md's first entry is $version" \
  test "$(grep -m 1 '^## ' "$root/CHANGELOG.md" | cut -d' ' -f2)" = "$version"

# Every tool in tools/ has its row above.
for tool in "$root"/tools/*; do
  [ -f "$tool" ] && [ -x "$tool" ] || continue
  check "tools/$(basename "$tool") has a row" grep -qF -- "helps tools/$(basename "$tool") " "$0"
done

checks_summary
