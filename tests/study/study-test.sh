#!/usr/bin/env bash
# tools/run-study end to end on the small study (two programs, two variants, three seeds),
# on this machine:
#   - bad study files and results folders: exit status 2, the reason, nothing written;
#   - a run killed mid-way (a stand-in that hangs after its program finished, then Ctrl-C):
#     no folder of it looks complete, and the rerun does that run alone;
#   - the results: the programs' own bytes, compressed; --exact gives the same bytes; the
#     tables; the report opened in headless Chromium, every section there, no image broken.
#   study-test.sh BIN    BIN: the built programs. Closes with "N passed, N failed".
set -u
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tool="$root/tools/run-study"
real_bin="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=../support/checks.sh
. "$here/../support/checks.sh"
export OMP_WAIT_POLICY=passive

# study FILE RESULTS [LINE...]: the small study into RESULTS, with each LINE replacing the
# lines of the same key; a LINE may be several, written with \n (a key twice stays twice).
study() {
  local file="$1" results="$2"
  shift 2
  sed "s|^results: .*|results: $results|" "$root/workflow/studies/small.yaml" > "$file"
  local line part
  for line in "$@"; do
    while IFS= read -r part; do
      grep -v "^${part%%:*}:" "$file" > "$file.new"
      mv "$file.new" "$file"
    done < <(printf '%b\n' "$line")
    printf '%b\n' "$line" >> "$file"
  done
}

# --- Bad input: one row per case: name | line of the study file | expected message |
# options. Nothing is written, in the results folder or in the clone's own files.
mkdir -p "$work/other/norm1d-kernel3-14"
echo '{"study": "other"}' > "$work/other/study.json"
echo "old" > "$work/other/norm1d-kernel3-14/out"
mkdir -p "$work/loose/ex2-change3"
snapshot() { ls -lR --time-style=full-iso "$work/other" "$work/loose" "$root/programs"; }
while IFS='|' read -r name line message options; do
  [ -n "$name" ] || continue
  results="$work/bad-$name"
  case "$name" in other-study) results="$work/other" ;; no-study-file) results="$work/loose" ;; esac
  before="$(snapshot)"
  study "$work/$name.yaml" "$results" ${line:+"$line"}
  # shellcheck disable=SC2086  # the options are words
  "$tool" "$work/$name.yaml" --bin "$real_bin" $options > "$work/$name.out" 2>&1
  status=$?
  check "$name: exit status 2 (got $status)" test $status -eq 2
  check "$name: says '$message'" contains "$work/$name.out" "$message"
  check "$name: nothing written" test "$before" = "$(snapshot)"
  case "$name" in
    other-study|no-study-file) ;;
    *) check "$name: no results folder" test ! -e "$results" ;;
  esac
done <<'EOF'
unknown-program|programs: [norm1d-kernel3-14, no-such]|programs: unknown program 'no-such'; the programs are:
unknown-option|variants: {learned: [], odd: [--no-such-option]}|variant 'odd' (--no-such-option) is refused by norm1d-kernel3-14: norm1d-kernel3-14: unknown argument '--no-such-option'
unknown-setting|variants: {learned: [], odd: [--set, nosuch=1]}|variant 'odd' (--set nosuch=1) is refused by norm1d-kernel3-14
not-an-option|variants: {odd: [exact]}|variants: odd: 'exact' is not an option
seed-in-variant|variants: {odd: [--seed, "3"]}|variants: odd: '--seed' is not a variant's option
progress-in-variant|variants: {odd: [--progress]}|variants: odd: '--progress' is not a variant's option
same-options|variants: {a: [--exact], b: ["--exact"]}|variants: b and a have the same options
no-variants|variants: {}|variants: a mapping of names to lists of program options
empty-seeds|seeds: []|seeds: the list is empty
text-seed|seeds: [1, x]|seeds: entry 'x' is not a whole number from 0 to 4294967295
negative-seed|seeds: [-1]|seeds: entry -1 is not a whole number from 0 to 4294967295
large-seed|seeds: [4294967296]|seeds: entry 4294967296 is not a whole number from 0 to 4294967295
repeated-seed|seeds: [1, 2, 1]|seeds: 1 is given more than once
empty-range|seeds: {from: 5, to: 1}|seeds: the range from 5 to 1 is empty
malformed-range|seeds: {from: 1}|seeds: a range is written {from: A, to: B}
unknown-key|colour: red|unknown key 'colour'
bad-resources|resources: {default: {threads: 0}}|resources: default: threads must be a whole number of at least 1
bad-priority|resources: {default: {priority: -1}}|resources: default: priority must be a whole number of at least 0
analysis-threads|resources: {analysis: {threads: 2}}|resources: analysis: a mapping with keys among mem_mb, runtime
sbatch-set-by-study|slurm: {options: [--qos=long, -t5]}|slurm: options: '-t5' is set by resources: runtime
sbatch-not-option|slurm: {options: [--qos, long]}|slurm: options: 'long' is not an option: give each as --NAME=VALUE
unknown-reference|reference: best|reference: 'best' is not a variant of the study; the variants are: learned, exact
bad-warmup|warmup: many|warmup: the states each chain's analysis drops, a whole number of at least 0
bad-pictures|pictures: some|pictures: 'all' (every run's pictures) or 'flagged' (those of runs that fail a check or carry a flag)
not-yaml|seeds: [1, 2|not a valid YAML file
targets-not-mapping|targets: [funnel]|targets: a mapping of names to {options: [...], programs: [...]}
targets-not-entry|targets: {t: [--target, funnel]}|targets: t: a mapping with options (a list of program options)
targets-not-an-option|targets: {t: {options: [funnel]}}|targets: t: 'funnel' is not an option
targets-seed|targets: {t: {options: [--seed, "1"]}}|targets: t: '--seed' is not a variant's option
targets-other-program|targets: {t: {options: [], programs: [ex4-c1]}}|targets: t: programs: 'ex4-c1' is not a program of the study
targets-no-dimension|targets: {t: {options: [], programs: plane}}|targets: t: no program of the study is of dimension 'plane'
targets-program-left-out|targets: {t: {options: [], programs: [ex2-change3]}}|targets: no target is run by program 'norm1d-kernel3-14'
targets-same-folder|targets: {a: {options: []}, b: {options: [--exact]}}|targets: b with variant learned has the same options as a with variant exact (exact) for program 'norm1d-kernel3-14'
targets-other-dimension|targets: {t: {options: [--target, funnel]}}|target 't' with variant 'learned' (--target funnel) is refused by norm1d-kernel3-14: norm1d-kernel3-14: target 'funnel' is a target in the plane
flat-many-runs|layout: flat|layout: flat holds one run per program: one variant, one seed and no targets
other-study||holds the runs of study 'other'; give this study another 'results' folder
no-study-file||holds ex2-change3/ but no study.json
repeated-variant|variants: {d: [], d: [--exact]}|the key 'd' is given more than once (line
repeated-key|programs: [norm1d-kernel3-14]\nprograms: [ex2-change3]|the key 'programs' is given more than once (line
tracked-folder|results: programs\nlayout: flat\nseeds: [1]\nvariants: {as-defined: []}|is in programs/, a folder of the clone's own files|--rerun
the-clone|results: .|is the clone itself
EOF
# run-experiments into a tracked folder, whose program folders it would replace.
before="$(snapshot)"
"$root/tools/run-experiments" --no-build --no-analysis --bin "$real_bin" --results "$root/programs" \
  norm1d-kernel3-14 > "$work/experiments-tracked.out" 2>&1
status=$?
check "run-experiments into programs/: exit status 2 (got $status)" test $status -eq 2
check "run-experiments into programs/: says why" \
  contains "$work/experiments-tracked.out" "is in programs/, a folder of the clone's own files"
check "run-experiments into programs/: nothing written" test "$before" = "$(snapshot)"

# --- Entries of a results folder that the study did not make, where it makes its own:
# each row plants ENTRY in a folder of this study (a link to a folder or a file outside,
# or a folder of other files) and runs the study with OPTIONS: exit status 2 and the
# message, nothing written there or outside.
while IFS='|' read -r name planted kind options message; do
  [ -n "$name" ] || continue
  results="$work/planted-$name" outside="$work/outside-$name"
  mkdir -p "$results/$(dirname "$planted")" "$outside"
  echo keep > "$outside/keep"
  [ "$planted" = study.json ] || echo '{"study": "small"}' > "$results/study.json"
  case "$kind" in
    folder) ln -s "$outside" "$results/$planted" ;;
    file) ln -s "$outside/keep" "$results/$planted" ;;
    missing) ln -s "$outside/none" "$results/$planted" ;;
    other-files) mkdir "$results/$planted" && echo keep > "$results/$planted/keep" ;;
  esac
  before="$(ls -lAR --time-style=full-iso "$results" "$outside")"
  study "$work/$name.yaml" "$results"
  # shellcheck disable=SC2086  # the options are words
  "$tool" "$work/$name.yaml" --bin "$real_bin" $options > "$work/$name.out" 2>&1
  status=$?
  check "$name: exit status 2 (got $status)" test $status -eq 2
  check "$name: says '$message'" contains "$work/$name.out" "$message"
  check "$name: nothing written, there or outside" \
    test "$before" = "$(ls -lAR --time-style=full-iso "$results" "$outside")"
  check "$name: what is outside kept whole" test "$(cat "$outside/keep")" = keep
done <<'EOF'
failures-link|.failures|folder||/.failures is a link; a study makes its own entries
lock-link|.run-study.lock|file||/.run-study.lock is a link
log-link|run-study.log|file||/run-study.log is a link
slurm-note-link|.slurm/jobs|file||/.slurm/jobs is a link
owner-link|study.json|file||/study.json is not a file a study wrote
program-link|norm1d-kernel3-14|folder|--rerun|/norm1d-kernel3-14 is a link
run-link|norm1d-kernel3-14/exact/seed-2|folder||/seed-2 is a link
record-link|norm1d-kernel3-14/exact/seed-2/provenance.json|missing|--rerun|seed-2, which is not a run (it has no provenance.json)
not-a-run|ex2-change3/as-defined/seed-3|other-files|--rerun|seed-3, which is not a run (it has no provenance.json)
EOF

# --- The SLURM jobs of an engine that ended without its run-study: the next start cancels
# those still queued before anything else, even a start that is then refused (stand-ins
# for squeue, which lists 102 and 103, and scancel).
mkdir -p "$work/fake-slurm" "$work/leftovers/.slurm"
printf '#!/bin/sh\necho 102\necho 103\n' > "$work/fake-slurm/squeue"
printf '#!/bin/sh\necho "$@" >> %q\n' "$work/cancelled" > "$work/fake-slurm/scancel"
chmod +x "$work/fake-slurm/squeue" "$work/fake-slurm/scancel"
echo '{"study": "small"}' > "$work/leftovers/study.json"
touch "$work/leftovers/.run-study.lock"
printf '101\n102\n' > "$work/leftovers/.slurm/jobs"
study "$work/leftovers.yaml" "$work/leftovers" "variants: {odd: [--no-such-option]}"
PATH="$work/fake-slurm:$PATH" "$tool" "$work/leftovers.yaml" --bin "$real_bin" > "$work/leftovers.out" 2>&1
check "leftovers: the start, refused after, exit status 2" test $? -eq 2
check "leftovers: the job still queued is cancelled, and it alone" test "$(cat "$work/cancelled")" = 102
check "leftovers: says so" contains "$work/leftovers.out" \
  "cancelling 1 job(s) of an engine that ended before its study left in the queue: 102"
check "leftovers: their listing is gone" test ! -e "$work/leftovers/.slurm/jobs"
"$tool" --cores 0 > "$work/cores.out" 2>&1
check "--cores 0: exit status 2" test $? -eq 2
check "--cores 0: says why" contains "$work/cores.out" "--cores: '0' is not a whole number from 1 to 100000"

# --- The small study, with one run that hangs after its program finished: Ctrl-C then.
mkdir -p "$work/bin"
for program in "$real_bin"/*; do ln -s "$program" "$work/bin/"; done
rm "$work/bin/norm1d-kernel3-14"
cat > "$work/bin/norm1d-kernel3-14" <<EOF
#!/usr/bin/env bash
# norm1d-kernel3-14, except that seed 2 of the experiment as defined hangs at its end
# while $work/hang exists
"$real_bin/norm1d-kernel3-14" "\$@" || exit
if [ -e "$work/hang" ] && [ "\$*" = "--seed 2 --record" ]; then touch "$work/hanging"; exec sleep 300; fi
EOF
chmod +x "$work/bin/norm1d-kernel3-14"
touch "$work/hang"
results="$work/small"
# One thread per run, so that the hanging run holds one of the two cores and the others
# go on on the other.
study "$work/small.yaml" "$results" "resources: {default: {threads: 1}}"
hung="$results/norm1d-kernel3-14/as-defined/seed-2"
# start_hanging OUT LINE: run-study in a session of its own, into OUT, until the hanging run
# hangs and OUT has LINE; its process id in $engine.
start_hanging() {
  rm -f "$work/hanging"
  setsid "$tool" "$work/small.yaml" --bin "$work/bin" --cores 2 > "$1" 2>&1 &
  engine=$!
  for _ in $(seq 600); do
    [ -e "$work/hanging" ] && grep -q "$2" "$1" && break
    sleep 0.5
  done
}
# stopped NAME OUT STATUS: run-study ended with STATUS, and left nothing running and
# nothing of the killed run in its run folder; the files are in its temporary folder.
stopped() {
  check "$1: exit status $3 (got $status)" test "$status" -eq "$3"
  check "$1: nothing of the killed run in its run folder" test -z "$(ls -A "$hung" 2> /dev/null)"
  check "$1: its files are in its temporary folder" \
    test -s "$results/norm1d-kernel3-14/as-defined/.seed-2.partial/xlist5"
  check "$1: no program left running" test -z "$(pgrep -f "$work/bin" || true)"
  check "$1: no engine left running" test -z "$(pgrep -f -- "--configfile $results/" || true)"
}
# every other run and analysis finished: 22 of the 26 jobs (the tables and the target wait)
start_hanging "$work/first.out" " 22 of 26 jobs done"
check "the hanging run started and the others finished" test -e "$work/hanging"
"$tool" "$work/small.yaml" --bin "$work/bin" --cores 2 > "$work/second.out" 2>&1
check "a second start while the study works: exit status 2" test $? -eq 2
check "a second start: says so" contains "$work/second.out" "a study is still working in $results (run-study $engine, engine "
kill -INT -- -"$engine"  # Ctrl-C
wait "$engine"
status=$?
stopped "Ctrl-C" "$work/first.out" 1
check "Ctrl-C: the summary counts it missing" \
  contains "$work/first.out" "study small: 11 of 12 run(s) complete, 11 analysed"
check "Ctrl-C: one closing line, what is done and how to resume" contains "$work/first.out" \
  "interrupted (SIGINT): 11 of 12 run(s) and 11 analysis(es) are done and kept; resume with: $tool $results/.study.yaml --bin $work/bin --cores 2"
check "Ctrl-C: no error report of the jobs it stopped" lacks "$work/first.out" "Error in"

stamps() { find "$results" -path "$hung" -prune -o \( -name provenance.json -o -name diagnostics.csv \) -printf '%p %T@\n' | sort; }
stamps > "$work/stamps-before"
# The other ways a study stops, each resuming the hanging run alone: a lost terminal
# (SIGHUP to the session) and SIGTERM to run-study alone.
while read -r signal whom; do
  start_hanging "$work/$signal.out" "run(s) of 2 program(s)"
  case "$whom" in
    session) kill -s "$signal" -- -"$engine" ;;
    process) kill -s "$signal" "$engine" ;;
  esac
  wait "$engine"
  status=$?
  stopped "SIG$signal to the $whom" "$work/$signal.out" 1
  check "SIG$signal: its closing line" contains "$work/$signal.out" \
    "interrupted (SIG$signal): 11 of 12 run(s) and 11 analysis(es) are done and kept"
done <<'EOF'
HUP session
TERM process
EOF

# run-study killed outright: its engine stops the jobs and ends, holding the folder's lock
# until then; the resume that the closing line above gives, started at once and again
# while the engine lives (refused), then does the hanging run alone.
start_hanging "$work/KILL.out" "run(s) of 2 program(s)"
rm "$work/hang"
kill -KILL "$engine"
{ wait "$engine"; } 2> /dev/null  # without the shell's notice of the killed job
status=$?
check "SIGKILL: exit status 137 (got $status)" test $status -eq 137
resume="$(sed -n 's/.*; resume with: //p' "$work/TERM.out")"
refused=0
for _ in $(seq 100); do
  eval "$resume" > "$work/rerun.out" 2>&1
  status=$?
  [ $status -eq 2 ] && grep -q "a study is still working in $results" "$work/rerun.out" || break
  refused=$((refused + 1))
  sleep 0.2
done
echo "a start met the engine of the killed run-study $refused time(s)"
check "resume: exit status 0 (got $status)" test $status -eq 0
check "resume: one run, its analysis, the tables and the target" contains "$work/rerun.out" "4 of 4 jobs done (100%)"
check "resume: nothing else was redone" cmp -s "$work/stamps-before" <(stamps)
check "resume: all complete" contains "$work/rerun.out" "study small: 12 of 12 run(s) complete, 12 analysed"
check "resume: no temporary folder left" test -z "$(find "$results" -name '.*.partial')"
check "resume: no program left running" test -z "$(pgrep -f "$work/bin" || true)"

# --- The results.
folder="$results/norm1d-kernel3-14/as-defined/seed-1"
mkdir "$work/direct" && (cd "$work/direct" && "$real_bin/norm1d-kernel3-14" --seed 1 > log)
for file in gvals sigvals xvals xlist1 xlist5; do
  check "$file is compressed" test -e "$folder/$file.gz" -a ! -e "$folder/$file"
  check "$file holds the program's own bytes" cmp -s "$work/direct/$file" <(gzip -dc "$folder/$file.gz")
done
check "the console is kept whole" cmp -s "$work/direct/log" "$folder/log"
check "the run records its command line" contains "$folder/provenance.json" '"command_line": "norm1d-kernel3-14 --seed 1 --record"'
check "the run records its platform" contains "$folder/provenance.json" '"glibc": "glibc '
for program in norm1d-kernel3-14 ex2-change3; do
  for seed in 1 2 3; do
    a="$results/$program/as-defined/seed-$seed" b="$results/$program/exact/seed-$seed"
    same=1
    for file in "$a"/*.gz log; do
      cmp -s "$a/$(basename "$file")" "$b/$(basename "$file")" || same=0
    done
    cmp -s <(grep -v '^it takes' "$a/out") <(grep -v '^it takes' "$b/out") || same=0
    check "$program seed $seed: --exact gives the same bytes" test $same -eq 1
  done
done
check "runs.csv: a header and one row per run" test "$(wc -l < "$results/runs.csv")" -eq 13
check "runs.csv: the figures of a run, its verdict first" grep -q '^"ex2-change3","exact","--exact",3,"ex2-change3/exact/seed-3","\(pass\|not enough draws\|fail\)","[a-z_ ]*","two_mode","local"' "$results/runs.csv"
check "summary.csv: ESS per draw of each program and variant" \
  test "$(grep -c '"ess_bulk_per_draw"' "$results/summary.csv")" -eq 4
check "R reads a compressed file" Rscript -e "source('$root/analysis/R/files.R'); \
  stopifnot(length(read_rvector_file('$folder/xlist1.gz')\$vectors\$xlist) == 100000)"
check "the local acceptance estimates of the line and of the plane" Rscript -e "\
  source('$root/analysis/R/files.R'); source('$root/analysis/study/runs.R'); \
  stopifnot(identical(local_estimates(c('alpha(2.000000) is 0.008500', \
    'alpha(5.000000,0.000000) is about 0.027400', 'it takes 0.1 seconds')), \
    data.frame(point = c('2', '5, 0'), estimate = c(0.0085, 0.0274))))"
# The tables come from the runs' summaries alone: without any chain or grid file, the same.
(cd "$results" && find . -name '*.gz' | tar -cf "$work/packed.tar" -T - && find . -name '*.gz' -delete)
cp "$results/runs.csv" "$results/summary.csv" "$work/"
Rscript "$root/analysis/study/aggregate.R" "$results" > "$work/aggregate.out" 2>&1
check "without the chain and grid files: the tables again" test $? -eq 0
check "without the chain and grid files: the same runs.csv" cmp -s "$work/runs.csv" "$results/runs.csv"
check "without the chain and grid files: the same summary.csv" cmp -s "$work/summary.csv" "$results/summary.csv"
tar -C "$results" -xf "$work/packed.tar"

# --- pictures: flagged. A run whose checks pass and that carries no flag gets its
# diagnostics and summary but no picture, and says how to draw them; analyse.R draws them.
run="$results/norm1d-kernel3-14/as-defined/seed-1"
rm -f "$run"/*.png
cp "$run/diagnostics.csv" "$work/flagged-diagnostics.csv"
(cd "$results" && Rscript "$root/analysis/study/analyse-run.R" --pictures flagged \
   norm1d-kernel3-14/as-defined/seed-1 > "$work/flagged.out" 2>&1)
check "pictures flagged, a passing run: analysed" test $? -eq 0
check "pictures flagged, a passing run: no picture" test -z "$(ls "$run"/*.png 2> /dev/null)"
check "pictures flagged, a passing run: the same diagnostics.csv" \
  cmp -s "$work/flagged-diagnostics.csv" "$run/diagnostics.csv"
check "pictures flagged, a passing run: says how to draw them" \
  contains "$work/flagged.out" "not drawn: its checks pass and it carries no flag (Rscript analysis/analyse.R"
Rscript "$root/analysis/analyse.R" "$run" > "$work/flagged-drawn.out" 2>&1
check "pictures flagged, a passing run: analyse.R draws them" test -s "$run/overview.png"

# --- The report in a browser.
# open_report RESULTS NAME SECTION...: the report of RESULTS opened in headless Chromium,
# its screenshot taken, the page with every SECTION, at least 8 images, none broken, no
# horizontal scroll bar at 1400 pixels (the document no wider than the window), and
# nothing loaded from elsewhere; the DOM in $work/NAME-dom.html.
open_report() {
  local results="$1" name="$2"
  shift 2
  local sandbox=()
  [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
  local browser=(chromium --headless --disable-gpu --no-first-run --disable-background-networking
                 --disable-component-update --disable-sync "${sandbox[@]}")
  timeout 120 "${browser[@]}" --user-data-dir="$work/$name-profile-1" --window-size=1200,2400 \
    --screenshot="$work/$name.png" "file://$results/report.html" > /dev/null 2>&1
  check "$name: screenshot taken" test -s "$work/$name.png"
  check "$name: the screenshot is a picture" test "$(head -c 8 "$work/$name.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a
  # The page with a script appended that counts, once everything has loaded, the images
  # that did not decode; the DOM that Chromium dumps then carries the count.
  sed 's|</body>|<script>window.addEventListener("load", function () { document.body.setAttribute("data-images", document.images.length); document.body.setAttribute("data-broken", Array.from(document.images).filter(function (i) { return !(i.complete \&\& i.naturalWidth > 0); }).length); document.body.setAttribute("data-overflow", document.documentElement.scrollWidth - document.documentElement.clientWidth); });</script></body>|' \
    "$results/report.html" > "$work/$name-checked.html"
  timeout 120 "${browser[@]}" --user-data-dir="$work/$name-profile-2" --virtual-time-budget=10000 \
    --window-size=1400,2000 \
    --dump-dom "file://$work/$name-checked.html" > "$work/$name-dom.html" 2> /dev/null
  local section
  for section in "$@"; do
    check "$name: the page has the section $section" grep -q "id=\"$section\"" "$work/$name-dom.html"
  done
  check "$name: the page has its images" grep -qE 'data-images="([89]|[1-9][0-9]+)"' "$work/$name-dom.html"
  check "$name: no image is broken" grep -q 'data-broken="0"' "$work/$name-dom.html"
  check "$name: no horizontal scroll bar at 1400 px" grep -qE 'data-overflow="(0|-[0-9]+)"' "$work/$name-dom.html"
  check "$name: the page loads nothing from elsewhere" \
    test -z "$(grep -oE '(src|href)="(https?:)?//[^"]*"' "$results/report.html")"
}
browser=0
if command -v chromium > /dev/null; then
  browser=1
  open_report "$results" report comparison-of-variants local-acceptance-estimates \
    program-norm1d-kernel3-14 program-ex2-change3 where-the-runs-ran
  check "one platform, not flagged mixed" grep -q 'id="one-platform"' "$work/report-dom.html"
else
  echo "chromium not installed: the report is not opened (apt-get install chromium)"
fi

# The page's text with its lines joined, as pandoc breaks a paragraph where it likes.
page_has() { tr '\n' ' ' < "$1" | grep -q -- "$2"; }
version=$(sed -n 's/.*"version": "\([^"]*\)".*/\1/p' "$results/norm1d-kernel3-14/as-defined/seed-1/run.json")
check "one build, named as the programs' records name it, with the project's version" \
  page_has "$results/report.html" "id=\"one-build\"> *Every run came from one build: version $(cat "$root/VERSION"), source $version; "
check "the provenance names the project's version" \
  grep -q "\"project_version\": \"$(cat "$root/VERSION")\"" "$results/norm1d-kernel3-14/as-defined/seed-1/provenance.json"

# Changes one fact in a file of a run (sed) and removes the run's analysis; the study then
# redoes that analysis over the compressed files, the tables and the target, and no more.
rerun_after_change() {  # what is changed, run folder, file, sed expression
  local out="$work/rerun-${1// /-}.out"
  sed -i "$4" "$2/$3"
  rm "$2/diagnostics.csv"
  "$tool" "$work/small.yaml" --bin "$work/bin" --cores 2 > "$out" 2>&1
  check "$1: the analysis, the tables and the target again" contains "$out" "3 of 3 jobs done (100%)"
}

# A run that says it ran on another processor makes the report flag mixed platforms.
mixed="$results/ex2-change3/exact/seed-1"
rerun_after_change "mixed platforms" "$mixed" provenance.json \
  's/"processor": "[^"]*"/"processor": "another processor"/'
check "mixed platforms: the analysis read the compressed files" \
  contains "$mixed/analysis.log" "reading ex2-change3/exact/seed-1/xlist5.gz"
check "mixed platforms: flagged" grep -q 'id="mixed-platforms"' "$results/report.html"
check "mixed platforms: the other one named" grep -q 'another processor; glibc' "$results/report.html"

# A run whose record names another build of its program makes the report flag mixed builds.
rerun_after_change "mixed builds" "$results/norm1d-kernel3-14/as-defined/seed-3" run.json \
  's/"version": "[^"]*"/"version": "another-version"/'
check "mixed builds: flagged" grep -q 'id="mixed-builds"' "$results/report.html"
check "mixed builds: the other one named, with its run" \
  page_has "$results/report.html" '<li> *version [0-9.]*, source another-version; [^<]*: 1 run(s) *</li>'
check "mixed builds: runs.csv names each run's build" \
  test "$(grep -c 'another-version' "$results/runs.csv")" -eq 1

# --- A study with targets: each program runs the targets that name it (or its dimension),
# each with every variant, in folders named from both; the tables name the target that
# the record names, and the report ranks the variants per target.
targets="$work/targets"
study "$work/targets.yaml" "$targets" "seeds: [1]" \
  "variants: {learned: [], global: [--scale, global]}" \
  "targets: {own: {options: []}, heavy: {options: [--target, 'student-t:df=1.5'], programs: line}}"
"$tool" "$work/targets.yaml" --bin "$real_bin" --cores 2 > "$work/targets.out" 2>&1
status=$?
check "targets: exit status 0 (got $status)" test $status -eq 0
check "targets: 8 runs planned" contains "$work/targets.out" "8 run(s) of 2 program(s), 2 target(s), 2 variant(s)"
for folder in as-defined scale-global target-student-t-df=1.5 scale-global_target-student-t-df=1.5; do
  check "targets: the run folder $folder" test -e "$targets/ex2-change3/$folder/seed-1/provenance.json"
done
heavy="$targets/norm1d-kernel3-14/scale-global_target-student-t-df=1.5/seed-1"
mkdir "$work/heavy" && (cd "$work/heavy" && "$real_bin/norm1d-kernel3-14" --seed 1 --target student-t:df=1.5 --scale global > log)
check "targets: a run is the program's own with the target's options, then the variant's" \
  cmp -s "$work/heavy/xlist5" <(gzip -dc "$heavy/xlist5.gz")
check "targets: runs.csv names the target, as the record does" grep -q \
  '^"program","target","target_name","target_parameters","variant","options","seed","folder","verdict","failed_checks","kind",' "$targets/runs.csv"
check "targets: runs.csv, a run of a target with parameters" grep -q \
  '^"ex2-change3","heavy","student-t","df=1.5","global","--target student-t:df=1.5 --scale global",1,"ex2-change3/scale-global_target-student-t-df=1.5/seed-1",\("pass",""\|"not enough draws","[a-z_ ]*"\|"fail","[a-z_ ]*"\),"two_mode",' \
  "$targets/runs.csv"
check "targets: runs.csv, a run of the program's own target" grep -q \
  '^"ex2-change3","own","ex2-two-modes","","learned","",1,"ex2-change3/as-defined/seed-1","pass","","two_mode",' "$targets/runs.csv"
check "targets: summary.csv, the verdicts' share per program, target and variant" \
  test "$(grep -c '^"[a-z0-9-]*","\(own\|heavy\)","\(learned\|global\)","verdict_pass",1,' "$targets/summary.csv")" -eq 8
if [ $browser -eq 1 ]; then
  open_report "$targets" targets-report targets target-own target-heavy targets-pictures \
    comparison-of-variants program-norm1d-kernel3-14-target-heavy program-ex2-change3-target-own
fi

# --- A clone under a folder whose name has a space, into a results folder whose name holds
# shell commands: the one-seed study end to end through run-experiments (the run, its
# analysis, the tables and the report), and none of the commands run.
clone="$work/a folder/clone"
mkdir -p "$clone/programs"
cp -r "$root/tools" "$root/workflow" "$root/analysis" "$clone/"
cp "$root/programs/list" "$clone/programs/"
odd="$clone/results/res \$(touch PWNED) \`touch PWNED\`; touch PWNED"
(cd "$work" && "$clone/tools/run-experiments" --no-build --bin "$real_bin" --jobs 2 \
   --results "$odd" norm1d-kernel3-14) > "$work/odd.out" 2>&1
status=$?
check "a clone under 'a folder': exit status 0 (got $status)" test $status -eq 0
check "a clone under 'a folder': the run and its analysis" \
  contains "$work/odd.out" "done: 1 of 1 program(s) ran successfully; 0 analysis failure(s)"
check "a clone under 'a folder': the report" test -s "$odd/report.html"
check "one seed: the ranking says its figures have no interval" \
  page_has "$odd/report.html" "value, with no interval (one seed)"
check "one seed: the ranking shows each value alone, no band of three equal values" \
  test -z "$(sed -n '/id="table-ranking-/,/<\/table>/p' "$odd/report.html" | grep -F '[')"
check "a clone under 'a folder': nothing in a name was run" test -z "$(find "$work" -name PWNED)"

# --- A file system that fills during a study: the closing lines with the reason, no
# traceback, no record of a failure without its reason. As root, in a mount namespace of
# its own, so that the small file system goes with it.
if [ "$(id -u)" -eq 0 ] && unshare -m true 2> /dev/null; then
  mkdir -p "$work/full"
  study "$work/full.yaml" "$work/full/small" "programs: [norm1d-kernel3-14]\nseeds: [1]\nvariants: {learned: []}"
  unshare -m sh -c 'mount -t tmpfs -o size=600k tmpfs "$1" && "$2" "$3" --bin "$4" --cores 2 > "$5" 2>&1
                    echo $? > "$5.status"; find "$1" -type f -empty > "$5.empty"' \
    sh "$work/full" "$tool" "$work/full.yaml" "$real_bin" "$work/full.out"
  check "full disk: exit status 1" test "$(cat "$work/full.out.status")" = 1
  check "full disk: the closing lines say why" contains "$work/full.out" \
    "FAILED: the file system of $work/full/small is full (No space left on device)"
  check "full disk: the closing lines" contains "$work/full.out" "study small: 0 of 1 run(s) complete"
  check "full disk: no traceback" lacks "$work/full.out" "Traceback"
  check "full disk: no empty record of a failure" lacks "$work/full.out.empty" "/.failures/"
else
  echo "not root, or no mount namespace: the full file system is not tried"
fi

checks_summary
