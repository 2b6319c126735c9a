#!/usr/bin/env bash
# A study with a sweep, through tools/run-study on this machine: two settings swept together
# on two programs and one alone on one (its defined value among its values), beside the
# learned and global variants, two seeds (about 20 s on 4 cores):
#   - the faults of a sweep refused before anything runs (status 2, the reason, nothing
#     written);
#   - the planned runs and their folders, named from the swept values; the defined value
#     taken from the learned variant's runs, with no folder of its own;
#   - the response table read back from summary.csv against runs.csv, the defined value's
#     with the learned variant's figures.
#   sweep-test.sh BIN    BIN: the built programs. Closes with "N passed, N failed".
set -u
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tool="$root/tools/run-study"
bin="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=../support/checks.sh
. "$here/../support/checks.sh"
export OMP_WAIT_POLICY=passive

# study FILE RESULTS VARIANTS SWEEP: the study with its variants and its sweep lines
study() {
  cat > "$1" <<EOF
study: sweep
results: $2
programs: [norm1d-kernel3-14, ex2-change3]
seeds: [1, 2]
variants: $3
sweep:
$4
resources: {default: {threads: 1, mem_mb: 500, runtime: 5, batch: 3}, analysis: {mem_mb: 800, runtime: 1}}
EOF
}
variants='{learned: [], global: [--scale, global]}'
good='  settings: {bn: [0.5, 2], ggamma: {from: 1, to: 3, steps: 2}}'

# --- Refused: name | variants | sweep lines | expected message
while IFS='|' read -r name given lines message; do
  [ -n "$name" ] || continue
  study "$work/$name.yaml" "$work/bad-$name" "${given:-$variants}" "$(printf '%b' "$lines")"
  "$tool" "$work/$name.yaml" --bin "$bin" > "$work/$name.out" 2>&1
  status=$?
  check "$name: exit status 2 (got $status)" test $status -eq 2
  check "$name: says '$message'" contains "$work/$name.out" "$message"
  check "$name: no results folder" test ! -e "$work/bad-$name"
done <<'EOF'
unknown-setting||  settings: {C: [0.1, 1]}|sweep: 'C' is not a setting of ex2-change3; its settings are: alpha1
out-of-range||  settings: {bn: [0.5, 2000]}|sweep run 'learned:bn=2000' (--set bn=2000) is refused by norm1d-kernel3-14: norm1d-kernel3-14: invalid value '2000' for setting 'bn': expected a number greater than 0 and at most 1000
repeated-value||  settings: {bn: [0.5, 0.50]}|sweep: settings: bn: the value 0.5 is given more than once
repeated-by-rounding||  settings: {bn: {from: 1, to: 1.001, steps: 3}}|sweep: settings: bn: the value 1 is given more than once
repeats-a-variant|{learned: [], narrow: [--set, bn=0.5]}|  settings: {bn: [0.5, 2]}|sweep: learned:bn=0.5 for program 'norm1d-kernel3-14' is the same run as narrow
ignored-by-variant||  settings: {ggamma: [1, 3]}\n  variants: [global]|sweep: variant 'global' runs the global scale, which does not read ggamma
not-a-variant||  settings: {bn: [1, 2]}\n  variants: [wide]|sweep: variants: 'wide' is not a variant of the study
empty-log-range||  settings: {bn: {from: 0, to: 1, steps: 3, log: true}}|sweep: settings: bn: a log range starts above 0
bad-mode||  settings: {bn: [1, 2]}\n  mode: each|sweep: mode: product or one-at-a-time
covariance-setting-under-learned||  programs: [norm1d-kernel3-14]\n  settings: {cov_start: [10, 100]}|sweep: 'cov_start' is not a setting of norm1d-kernel3-14; its settings are: alpha1
covariance-setting-described-under-its-scale|{learned: [], cov: [--scale, covariance]}|  programs: [norm1d-kernel3-14]\n  settings: {cov_start: [10, 2000000]}\n  variants: [cov]|sweep run 'cov:cov_start=2000000' (--scale covariance --set cov_start=2000000) is refused by norm1d-kernel3-14: norm1d-kernel3-14: invalid value '2000000' for setting 'cov_start'
robust-setting-under-covariance|{learned: [], cov: [--scale, covariance]}|  programs: [norm1d-kernel3-14]\n  settings: {robust_step: [0.5, 1]}\n  variants: [cov]|sweep: 'robust_step' is not a setting of norm1d-kernel3-14 under variant 'cov' (--scale covariance)
ignored-by-covariance|{learned: [], robust: [--scale, covariance-robust]}|  settings: {C: [0.1, 1]}\n  variants: [robust]|sweep: variant 'robust' runs the covariance-robust scale, which does not read C
EOF

# --- A sweep that runs: the product of bn and ggamma, beside the study's two variants, and
# one setting alone on one program (a response with its table by value), whose defined
# value 1 is the learned variant's runs
results="$work/results"
study "$work/sweep.yaml" "$results" "$variants" "$(printf '%s\n' "  - ${good# }" \
  '  - programs: [ex2-change3]' '    settings: {bn: [0.25, 1]}')"
"$tool" "$work/sweep.yaml" --bin "$bin" --cores 4 > "$work/run.out" 2>&1
status=$?
check "the sweep: exit status 0 (got $status)" test $status -eq 0 || tail -20 "$work/run.out"
check "the sweep: its size said" contains "$work/run.out" \
  "26 run(s) of 2 program(s), 2 variant(s), 6 swept setting value(s), 1 swept cell(s) taken from their variants' runs and 2 seed(s)"

# the plan: program, variant, swept setting and value, the variant whose runs it takes,
# folder, of every run
python3 - "$results/plan.json" > "$work/plan.txt" <<'EOF'
import json, sys
for run in json.load(open(sys.argv[1]))["runs"]:
    print(run["program"], run["variant"], run["sweep_setting"] or "-", run["sweep_value"] or "-",
          run["taken_from"] or "-", run["folder"])
EOF
expected=""
for program in norm1d-kernel3-14 ex2-change3; do
  for seed in 1 2; do expected+="$program learned - - - $program/as-defined/seed-$seed"$'\n'; done
  for seed in 1 2; do expected+="$program global - - - $program/scale-global/seed-$seed"$'\n'; done
  for bn in 0.5 2; do for ggamma in 1 3; do for seed in 1 2; do
    expected+="$program learned:bn=$bn,ggamma=$ggamma bn,ggamma $bn,$ggamma - $program/bn=${bn}_ggamma=$ggamma/seed-$seed"$'\n'
  done; done; done
done
for seed in 1 2; do expected+="ex2-change3 learned:bn=0.25 bn 0.25 - ex2-change3/bn=0.25/seed-$seed"$'\n'; done
for seed in 1 2; do expected+="ex2-change3 learned:bn=1 bn 1 learned ex2-change3/as-defined/seed-$seed"$'\n'; done
check "the plan: every run, its swept values and its folder" \
  test "$(cat "$work/plan.txt")" = "${expected%$'\n'}"
check "a swept run: ran with its values" \
  contains "$results/ex2-change3/bn=2_ggamma=1/seed-2/provenance.json" \
  '"command_line": "ex2-change3 --seed 2 --record --set bn=2 --set ggamma=1"'
check "the defined value: no folder of its own" test ! -e "$results/ex2-change3/bn=1"
check "the closing lines: each run once, the defined value's as the learned variant's" \
  lacks "$work/run.out" "learned:bn=1 "

# the response table: per program and swept value, summary.csv's median of the seeds' figure
# in runs.csv, and the verdict's outcomes counted per value
Rscript - "$results" > "$work/table.out" 2>&1 <<'EOF'
results <- commandArgs(trailingOnly = TRUE)[1]
runs <- read.csv(file.path(results, "runs.csv"), stringsAsFactors = FALSE)
summary <- read.csv(file.path(results, "summary.csv"), stringsAsFactors = FALSE)
swept <- summary[summary$sweep_setting == "bn,ggamma" & summary$figure == "ess_bulk_per_draw", ]
stopifnot(nrow(swept) == 8, setequal(swept$sweep_value, c("0.5,1", "0.5,3", "2,1", "2,3")))
for (i in seq_len(nrow(swept))) {
  chosen <- runs[runs$program == swept$program[i] & runs$variant == swept$variant[i], ]
  stopifnot(nrow(chosen) == 2, all(chosen$sweep_value == swept$sweep_value[i]),
            isTRUE(all.equal(swept$median[i], stats::median(chosen$ess_bulk_per_draw))))
}
outcomes <- summary[startsWith(summary$figure, "verdict_"), ]
shares <- tapply(outcomes$mean, paste(outcomes$program, outcomes$variant), sum)
stopifnot(length(shares) == 14, all(abs(shares - 1) < 1e-12))
# the defined value: the learned variant's runs, and so its figures, named as taken from it
defined <- summary[summary$program == "ex2-change3" & summary$variant == "learned:bn=1", ]
learned <- summary[summary$program == "ex2-change3" & summary$variant == "learned", ]
stopifnot(nrow(defined) > 0, all(defined$taken_from == "learned"), all(defined$runs <= 2),
          identical(defined$figure, learned$figure),
          identical(unname(as.matrix(defined[c("runs", "median", "q05", "q95")])),
                    unname(as.matrix(learned[c("runs", "median", "q05", "q95")]))),
          all(summary$taken_from[summary$variant != "learned:bn=1"] %in% c("", NA)))
stopifnot(identical(runs$folder[runs$variant == "learned:bn=1" & runs$program == "ex2-change3"],
                    runs$folder[runs$variant == "learned" & runs$program == "ex2-change3"]))
baseline <- summary[summary$variant == "global", ]
stopifnot(nrow(baseline) > 0, all(baseline$sweep_setting == "" | is.na(baseline$sweep_setting)))
cat("response table ok\n")
EOF
check "the response table: summary.csv by swept value, against runs.csv" \
  contains "$work/table.out" "response table ok" || cat "$work/table.out"

check "the report: the defined value's row names the runs it takes" \
  contains "$results/report.html" "runs of learned"
check "the report: a response section per program and pair of settings" \
  test "$(grep -o 'id="response-[^"]*"' "$results/report.html" | sort | tr '\n' ' ')" = \
  'id="response-ex2-change3-bn" id="response-ex2-change3-bn-ggamma" id="response-norm1d-kernel3-14-bn-ggamma" '

checks_summary
