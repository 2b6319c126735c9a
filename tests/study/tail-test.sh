#!/usr/bin/env bash
# The study's tail (tail: widen) on this machine: three short runs at one thread on 4 cores.
#   - the last run to start takes more than its one thread (provenance.json and runs.csv say
#     so, the ranking that its runs' threads differ), and every file it writes but the
#     timing lines of its report is the bytes of the same run at one thread;
#   - the ledger is left with no job in it, and no run or analysis still to come;
#   - with tail: none every run has the study's thread, and no ledger is made.
#   tail-test.sh BIN    BIN: the built programs. Closes with "N passed, N failed".
set -u
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
bin="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=../support/checks.sh
. "$here/../support/checks.sh"
export OMP_WAIT_POLICY=passive

# study NAME TAIL: norm1d-kernel3-14 at seeds 1 to 3, one thread each, into $work/NAME
study() {
  cat > "$work/$1.yaml" <<EOF
study: tail
results: $work/$1
programs: [norm1d-kernel3-14]
seeds: {from: 1, to: 3}
variants: {learned: []}
resources: {default: {threads: 1}}
pictures: flagged
tail: $2
EOF
  "$root/tools/run-study" "$work/$1.yaml" --bin "$bin" --no-build --cores 4 > "$work/$1.out" 2>&1
}

masked() { sed -E 's/^it takes [0-9.]+ seconds/it takes S seconds/' "$1"; }
threads() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["threads"])' "$1"; }

study widen widen
check "widen: the study succeeds" test $? -eq 0
check "widen: the plan's line names the key" contains "$work/widen.out" "tail: widen"
most=0
for seed in 1 2 3; do
  t="$(threads "$work/widen/norm1d-kernel3-14/as-defined/seed-$seed/provenance.json")"
  [ "$t" -gt "$most" ] && most=$t
done
check "widen: a run took more than one thread (most: $most)" test "$most" -gt 1
check "widen: runs.csv names the threads" \
  python3 - "$work/widen/runs.csv" "$most" <<'EOF'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
sys.exit(0 if max(int(r["threads"]) for r in rows) == int(sys.argv[2]) else 1)
EOF
check "widen: the ranking says its runs' threads differ" \
  contains "$work/widen/report.html" "ran on 1 to $most threads"
check "widen: the ledger holds no job, and no analysis to come" \
  python3 - "$work/widen/.tail/ledger.json" <<'EOF'
import json, sys
ledger = json.load(open(sys.argv[1]))
sys.exit(0 if ledger["running"] == {} and ledger["awaiting"] == [] and
         all(p["count"] == 0 for p in ledger["to_start"].values()) else 1)
EOF

study none none
check "none: the study succeeds" test $? -eq 0
for seed in 1 2 3; do
  check "none: seed $seed ran on 1 thread" \
    test "$(threads "$work/none/norm1d-kernel3-14/as-defined/seed-$seed/provenance.json")" = 1
done
check "none: no ledger" test ! -e "$work/none/.tail"
check "none: the ranking says nothing of threads" lacks "$work/none/report.html" "threads-differ"

# every run's files the same at any thread count: the program's files (compressed alike)
# and its report but the processor seconds it names (masked as tests/golden/digests does)
for seed in 1 2 3; do
  wide="$work/widen/norm1d-kernel3-14/as-defined/seed-$seed"
  one="$work/none/norm1d-kernel3-14/as-defined/seed-$seed"
  files="$(python3 -c 'import json, sys; print("\n".join(f for f in json.load(open(sys.argv[1]))["files"] if f not in ("out", "run.json")))' "$one/run.json")"
  while IFS= read -r file; do
    check "seed $seed: $file the same bytes" cmp -s "$wide/$file.gz" "$one/$file.gz"
  done <<< "$files"
  check "seed $seed: out the same but its timing lines" \
    cmp -s <(masked "$wide/out") <(masked "$one/out")
done

checks_summary
