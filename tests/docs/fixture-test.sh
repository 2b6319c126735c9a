#!/usr/bin/env bash
# The checks of the docs fail on a page with a broken link, a broken anchor, a missing
# picture, an unmarked block and a runnable block that fails, and say where; the blocks
# run in order, so the second sees what the first left. Closes with "N passed, N failed".
#   fixture-test.sh BIN_DIR
set -u
here="$(cd "$(dirname "$0")" && pwd)"
bin="${1:?usage: fixture-test.sh BIN_DIR}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=../support/checks.sh
. "$here/../support/checks.sh"
# The fixture's own root (the page is kept as .page, so that the checks of the repository
# skip it), with a program list, so that the small build has something to wrap.
mkdir -p "$work/root/programs"
cp "$here/fixtures/broken.page" "$work/root/broken.md"
echo "norm1d-kernel3-14 line" > "$work/root/programs/list"

"$here/check-docs" links "$work/root" > "$work/links.out" 2>&1
check "links: exit status 1" test $? -eq 1
check "links: the good anchor passes" contains "$work/links.out" "1 passed, 3 failed"
check "links: the missing file" contains "$work/links.out" "broken.md:5: link 'no-such-page.md': no such file or folder"
check "links: the missing anchor, its link across two lines" \
  contains "$work/links.out" "broken.md:5: link 'broken.md#no-such-heading': no heading gives '#no-such-heading'"
check "links: the missing picture" contains "$work/links.out" "link 'pictures/none.png': no such file or folder"

"$here/check-docs" snippets "$work/root" "$bin" > "$work/snippets.out" 2>&1
check "snippets: exit status 1" test $? -eq 1
check "snippets: the first block ran" contains "$work/snippets.out" "ran broken.md:8"
check "snippets: the failing block, with its status" contains "$work/snippets.out" "FAILED: broken.md:12: exit status 3"
check "snippets: the unmarked block" contains "$work/snippets.out" "FAILED: broken.md:17: a fenced block without an info string"
check "snippets: the marked block not run" lacks "$work/snippets.out" "broken.md:21"
check "snippets: the source left as it was" test ! -e "$work/root/left-by-the-first-block"

checks_summary
