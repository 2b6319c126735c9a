#!/usr/bin/env bash
# The report's long tables in a browser: a study of norm1d-kernel3-14 with 21 fixed scales
# and two seeds, so that its ranking, variants and program tables have 21 rows, opened in
# headless Chromium at 1400 pixels:
#   - a table of more than 20 rows sorts by the column whose heading is clicked, by number
#     (rank 21 after 3, where text would put it before 3; a median with its band below it
#     by the median), up on the first click and down on the second, and starts in the
#     order the report gives;
#   - a table of 20 rows or fewer stays a plain table;
#   - the page loads nothing from elsewhere, and has no horizontal scroll bar.
#   sorting-test.sh BIN    BIN: the built programs. Closes with "N passed, N failed".
set -u
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
bin="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=../support/checks.sh
. "$here/../support/checks.sh"
export OMP_WAIT_POLICY=passive
if ! command -v chromium > /dev/null; then
  echo "chromium not installed: the report is not opened (apt-get install chromium)"
  exit 0
fi

results="$work/results"
{
  echo "study: sorting"
  echo "results: $results"
  echo "programs: [norm1d-kernel3-14]"
  echo "seeds: [1, 2]"
  echo "variants:"
  for k in $(seq 0 20); do
    scale=$(awk -v k="$k" 'BEGIN { printf "%.3g", 0.1 * 10 ^ (k / 10) }')
    echo "  fixed-$scale: [--scale, fixed=$scale]"
  done
  echo "resources: {default: {threads: 1, mem_mb: 500, runtime: 5, batch: 4}}"
} > "$work/sorting.yaml"
"$root/tools/run-study" "$work/sorting.yaml" --bin "$bin" --cores 4 > "$work/study.out" 2>&1
status=$?
check "the study runs, with its report (status $status)" test $status -eq 0 -a -s "$results/report.html"
[ $status -eq 0 ] || tail -5 "$work/study.out"

# The page with a script appended that, once everything has loaded and the tables are set
# up, clicks the ranking table's headings "rank" and then twice its ESS per second of the
# chains, and leaves in the body's attributes what each click showed in that column.
cat > "$work/clicks.js" <<'EOF'
<script>
window.addEventListener("load", function () { setTimeout(function () {
  var body = document.body;
  var table = document.querySelector("[id^='table-ranking-'] table");
  var headings = table ? Array.from(table.querySelectorAll("thead th")) : [];
  var column = function (heading) {
    var k = headings.indexOf(heading) + 1;
    return Array.from(table.querySelectorAll("tbody tr td:nth-child(" + k + ")"))
      .map(function (cell) { return cell.textContent.trim(); }).join(";");
  };
  var click = function (text, name) {
    var heading = headings.filter(function (h) { return h.textContent.trim() === text; })[0];
    if (!heading) return;
    heading.click();
    body.setAttribute("data-" + name, column(heading));
  };
  body.setAttribute("data-sortable", document.querySelectorAll("table.dataTable").length);
  body.setAttribute("data-plain", Array.from(document.querySelectorAll("table"))
    .filter(function (t) { return !t.classList.contains("dataTable"); }).length);
  body.setAttribute("data-overflow",
                    document.documentElement.scrollWidth - document.documentElement.clientWidth);
  if (headings.length) body.setAttribute("data-rank-start", column(headings[0]));
  click("rank", "rank-up");
  click("rank", "rank-down");
  click("bulk ESS per processor second of the chains", "ess-up");
  click("bulk ESS per processor second of the chains", "ess-down");
}, 500); });
</script>
EOF
sed "s|</body>|$(tr -d '\n' < "$work/clicks.js" | sed 's/[&|]/\\&/g')</body>|" \
  "$results/report.html" > "$work/clicked.html"
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
timeout 120 chromium --headless --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync "${sandbox[@]}" --user-data-dir="$work/profile" \
  --virtual-time-budget=10000 --window-size=1400,2000 \
  --dump-dom "file://$work/clicked.html" > "$work/dom.html" 2> /dev/null
# attribute NAME: the value the script left in the body's attribute NAME, one cell a line
# (a cell's median, without the band below it)
attribute() {
  sed -n "s/.*<body[^>]* data-$1=\"\\([^\"]*\\)\".*/\\1/p" "$work/dom.html" | tr ';' '\n' | sed 's/\[.*//'
}
ranks="$(seq 1 21)"
check "the ranking, the variants and the program's table sort (3 tables)" test "$(attribute sortable)" = 3
check "a table of 20 rows or fewer stays plain (where the runs ran)" test "$(attribute plain)" -ge 1
check "the ranking starts in rank order" test "$(attribute rank-start)" = "$ranks"
check "rank, first click: up, by number" test "$(attribute rank-up)" = "$ranks"
check "rank, second click: down, by number" test "$(attribute rank-down)" = "$(seq 21 -1 1)"
ess_up="$(attribute ess-up)" ess_down="$(attribute ess-down)"
check "ESS per second, first click: 21 cells" test "$(echo "$ess_up" | wc -l)" -eq 21
check "ESS per second, first click: up, by number" sort -g -c <<< "$ess_up"
check "ESS per second, second click: down, by number" sort -g -r -c <<< "$ess_down"
check "ESS per second: its numbers sort otherwise as text (the check has teeth)" \
  test "$(sort -g <<< "$ess_up")" != "$(sort <<< "$ess_up")"
check "no horizontal scroll bar at 1400 px" grep -qE 'data-overflow="(0|-[0-9]+)"' "$work/dom.html"
check "the page loads nothing from elsewhere" \
  test -z "$(grep -oE '(src|href)="(https?:)?//[^"]*"' "$results/report.html")"
checks_summary
