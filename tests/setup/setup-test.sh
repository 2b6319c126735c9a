#!/usr/bin/env bash
# The set-up check of tools/run-experiments and tools/run-tests, in a copy of the tools with
# a list of its own and a PATH of stand-ins: dpkg-query answers from a file of installed
# packages, id says root or not, apt-get logs what it is asked and installs into that file.
# The PATH holds neither CMake nor R. Closes with "N passed, N failed".
#   setup-test.sh
set -u
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=../support/checks.sh
. "$here/../support/checks.sh"

tree="$work/tree"
mkdir -p "$tree/tools/lib" "$tree/programs" "$work/bin" "$work/empty"
cp "$root/tools/run-experiments" "$root/tools/run-tests" "$tree/tools/"
cp "$root"/tools/lib/*.sh "$tree/tools/lib/"
cp "$root/programs/list" "$tree/programs/"
cp "$root/VERSION" "$tree/"
printf '%s\n' '# a stand-in list' cmake '' 'make  # installed' r-base-core > "$tree/tools/packages"

# The commands the tools run before and around the check, from the system; the stand-ins
# below take the place of the rest.
for tool in bash sed awk sort comm cat dirname basename realpath nproc mktemp rm mkdir grep \
            ls head tr printf env; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
cat > "$work/bin/dpkg-query" <<'STANDIN'
#!/bin/bash
# -W -f=FORMAT PACKAGE...: installed ones from $STANDIN/installed, r-* known but not
# installed, anything else unknown (named on standard error, status 1, as dpkg-query does)
shift 2
status=0
for p; do
  if grep -qx "$p" "$STANDIN/installed"; then printf '%s\tinstalled\n' "$p"
  elif [ "${p#r-}" != "$p" ]; then printf '%s\tnot-installed\n' "$p"
  else echo "dpkg-query: no packages found matching $p" >&2; status=1; fi
done
exit $status
STANDIN
cat > "$work/bin/apt-get" <<'STANDIN'
#!/bin/bash
echo "$*" >> "$STANDIN/apt.log"
[ "$1" = install ] && [ ! -e "$STANDIN/apt-fails" ] || exit 0
for p; do [ "${p#-}" != "$p" ] || [ "$p" = install ] || echo "$p" >> "$STANDIN/installed"; done
STANDIN
printf '#!/bin/bash\ncat "$STANDIN/uid"\n' > "$work/bin/id"
chmod +x "$work/bin/dpkg-query" "$work/bin/apt-get" "$work/bin/id"

# case NAME UID INSTALLED APT_FAILS TOOL ARGUMENTS...: runs the tool of the copy with the
# stand-ins in a fresh state; its console, status and the calls of apt-get in
# $work/NAME.{out,err,status,apt}.
case_() {
  local name=$1 uid=$2 installed=$3 fails=$4 tool=$5
  shift 5
  rm -f "$work/apt.log" "$work/apt-fails"
  echo "$uid" > "$work/uid"
  printf '%s\n' $installed > "$work/installed"
  [ "$fails" = no ] || touch "$work/apt-fails"
  STANDIN="$work" PATH="$work/bin" "$tree/tools/$tool" "$@" > "$work/$name.out" 2> "$work/$name.err"
  echo $? > "$work/$name.status"
  [ ! -e "$work/apt.log" ] || mv "$work/apt.log" "$work/$name.apt"
}
status_of() { cat "$work/$1.status"; }

experiments=(run-experiments --no-build --bin "$work/empty" --no-analysis)
case_ user 1000 make no "${experiments[@]}"
case_ user-tests 1000 make no run-tests
case_ root 0 make no "${experiments[@]}"
case_ root-fails 0 make yes "${experiments[@]}"
case_ complete 1000 "make cmake r-base-core" no "${experiments[@]}"

check "no CMake and no R on the PATH" test ! -e "$work/bin/cmake" -a ! -e "$work/bin/Rscript"
for name in user user-tests; do
  check "$name: exit status 3" test "$(status_of $name)" = 3
  check "$name: the one line to run, with the missing packages" \
    grep -qx '  apt-get install --no-install-recommends cmake r-base-core' "$work/$name.err"
  check "$name: nothing installed, nothing run" test ! -e "$work/$name.apt" -a ! -s "$work/$name.out"
done
check "root: names what it installs" \
  contains "$work/root.out" "installing the missing Debian packages: cmake r-base-core"
check "root: the install step of .ci/run, the missing packages alone" \
  test "$(cat "$work/root.apt" 2> /dev/null)" = "$(printf 'update -qq\ninstall -y -qq --no-install-recommends cmake r-base-core')"
check "root: then goes on" contains "$work/root.out" "running 0 program(s)"
check "root, apt-get installs nothing: exit status 1" test "$(status_of root-fails)" = 1
check "root, apt-get installs nothing: says what is still missing" \
  contains "$work/root-fails.err" "still missing after apt-get: cmake r-base-core"
check "root, apt-get installs nothing: runs nothing" lacks "$work/root-fails.out" "running"
check "all installed: no word of packages" lacks "$work/complete.err" "packages"
check "all installed: goes on" contains "$work/complete.out" "running 0 program(s)"

checks_summary
