# The checks of the shell tests, sourced by each: check DESCRIPTION COMMAND... counts
# COMMAND's success or prints "FAILED: DESCRIPTION"; checks_summary closes a test with
# "N passed, N failed" and succeeds when none failed.
passed=0
failed=0
check() {  # description, then a command that must succeed
  local description="$1"
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $description"; fi
}
contains() { grep -qF -- "$2" "$1"; }
lacks() { ! grep -qF -- "$2" "$1"; }
checks_summary() {
  echo "$passed passed, $failed failed"
  [ $failed -eq 0 ]
}
