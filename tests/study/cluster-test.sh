#!/usr/bin/env bash
# tools/run-study --slurm on a single-node SLURM started here (tests/study/slurm-cluster):
#   - a job that asks for more processors than the node has, or more time than its
#     partition allows, stops the study in seconds, with the reason and the setting to
#     change, and leaves nothing queued;
#   - the small study through SLURM on a partition of 20 minutes at most: each job asks
#     for what the study file gives by the stated rule, is named by its program and
#     first seed, and runs its batch one run after another;
#   - the small study through SLURM writes the same bytes as on this machine (the lines
#     of processor seconds and the run records aside), and its runs say where they ran;
#   - a second submission interrupted half-way (a lost terminal, then Ctrl-C of its resume)
#     leaves the queue empty and no run folder that looks complete but is not, and its
#     rerun finishes it;
#   - everything started here is stopped, however the test ends: on a signal through the
#     traps, and when killed outright by the cluster's own watcher.
# The small study's jobs are one run wide (2 threads, 1 on a node of 1 processor), so
# that it runs on a machine of 2 processors.
#   cluster-test.sh BIN    BIN: the built programs. Closes with "N passed, N failed".
set -u
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tool="$root/tools/run-study"
bin="$(cd "$1" && pwd)"
work="$(mktemp -d)"
chmod 0711 "$work"  # the munge user must reach its folder inside
cluster="$work/cluster"
trap '"$here/slurm-cluster" stop "$cluster" > /dev/null; rm -rf "$work"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# shellcheck source=../support/checks.sh
. "$here/../support/checks.sh"
export OMP_WAIT_POLICY=passive
started=$(date +%s)

"$here/slurm-cluster" start "$cluster" $$ || { echo "0 passed, 1 failed"; exit 1; }
# shellcheck disable=SC1091
. "$cluster/exports"
cpus="$(sinfo --noheader --format=%c | head -n 1)"
threads=$(( cpus < 2 ? 1 : 2 ))
jobcomp="$(scontrol show config | awk '$1 == "JobCompLoc" { print $3 }')"

# The small study with its analysis' request set, so that each job of a batch of 3 runs
# asks for one run's threads, the larger of 500 and 800 MB and 3 x (5 + 1) minutes: 18,
# within the partition capped's MaxTime of 20.
study() {  # FILE RESULTS: the small study into RESULTS
  sed -e "s|^results: .*|results: $2|" \
      -e "s|^resources: .*|resources: {default: {threads: $threads, mem_mb: 500, runtime: 5, batch: 3}, analysis: {mem_mb: 800, runtime: 1}}|" \
      "$root/workflow/studies/small.yaml" > "$1"
}

# Jobs that can never start or be submitted: each refused within a minute (the engine
# checks every second or so), never left to wait for the test's timeout.
while IFS='|' read -r name resources arguments reason setting; do  # reason: what the message says
  sed -e "s|^results: .*|results: $work/$name|" -e "s|^seeds: .*|seeds: {from: 1, to: 1}|" \
      -e "s|^resources: .*|resources: $resources|" "$root/workflow/studies/small.yaml" > "$work/$name.yaml"
  begun=$(date +%s)
  # shellcheck disable=SC2086
  timeout 120 "$tool" "$work/$name.yaml" --bin "$bin" --slurm $arguments > "$work/$name.out" 2>&1
  status=$?
  took=$(( $(date +%s) - begun ))
  check "$name: exit status 1 (got $status)" test $status -eq 1
  check "$name: refused within a minute (took $took s)" test $took -le 60
  check "$name: the reason named" contains "$work/$name.out" "$reason"
  check "$name: the setting to change named" contains "$work/$name.out" "$setting"
  check "$name: nothing left in the queue" test -z "$(squeue --noheader)"
  check "$name: no run started" test -z "$(find "$work/$name" -name provenance.json)"
  echo "$name, refused in $took s: $(grep '^run-study:' "$work/$name.out")"
done <<ROWS
wider than the node|{default: {threads: $((cpus + 1)), mem_mb: 500, runtime: 5}}||can never start: it pends for PartitionConfig, asking for $((cpus + 1)) processor(s)|lower the study's resources threads, mem_mb or batch
on a partition that is not there|{default: {threads: 1, mem_mb: 500, runtime: 5}}|--partition nosuch|SLURM refused the first job with the study's sbatch options --partition=nosuch: sbatch: error: invalid partition specified: nosuch|change the partition, account or options
longer than a minute|{default: {threads: 1, mem_mb: 500, runtime: 5}, analysis: {mem_mb: 500, runtime: 1}}|--partition minute|time 00:06:00 on partition 'minute' (MaxTime 1 min)|lower the study's resources runtime or batch, or choose a partition with a longer MaxTime
ROWS

study "$work/local.yaml" "$work/local"
timeout 600 "$tool" "$work/local.yaml" --bin "$bin" --cores "$cpus" > "$work/local.out" 2>&1
check "local run: exit status 0" test $? -eq 0

study "$work/slurm.yaml" "$work/slurm"
timeout 600 "$tool" "$work/slurm.yaml" --bin "$bin" --slurm --partition capped --jobs 4 > "$work/slurm.out" 2>&1
status=$?
check "SLURM run: exit status 0 (got $status)" test $status -eq 0
check "SLURM run: every run complete" contains "$work/slurm.out" "study small: 12 of 12 run(s) complete, 12 analysed"
check "SLURM run: the first job tried the node" grep -q "^ready on" "$work"/slurm/.slurm/logs/first-job-*.out
# each job as the completion log has it: name, time limit (minutes), processors, memory
grep "Partition=capped" "$jobcomp" | grep -v "Name=first-job" |
  sed -E 's/.* Name=([^ ]*) .* TimeLimit=([^ ]*) .* ProcCnt=([^ ]*) .* Tres=[^ ]*mem=([^,]*),.*/\1 \2 \3 \4/' > "$work/requests"
check "SLURM run: 4 jobs (got $(wc -l < "$work/requests"))" test "$(wc -l < "$work/requests")" -eq 4
check "SLURM run: each asks for one run's threads, the larger memory and the sum of the times" \
  test -z "$(awk -v t="$threads" '$2 != 18 || $3 != t || $4 != "800M"' "$work/requests")"
check "SLURM run: each named by its program and first seed" \
  test -z "$(awk '$1 !~ /^(norm1d-kernel3-14|ex2-change3)\.seed-[1-3]$/' "$work/requests")"
check "SLURM run: each job held 3 runs" \
  test -z "$(grep -ho '"job_id": "[0-9]*"' "$work"/slurm/*/*/seed-*/provenance.json | sort | uniq -c | awk '$1 != 3')"
# In the log of the engine inside each job, a member starts only once the one before ended.
together=0
for log in "$work"/slurm/.slurm/logs/[0-9]*.out; do
  most=$(awk '/^(local)?rule / { starting = 1 }
              /^ *jobid:/ && starting { active++; starting = 0; if (active > most) most = active }
              /^Finished job/ { active-- } END { print most + 0 }' "$log")
  [ "$most" -eq 1 ] || together=$((together + 1))
done
check "SLURM run: each job ran its runs and analyses one after another ($together did not)" test $together -eq 0
check "SLURM run: a run records its engine and job" \
  grep -q '"engine": "slurm"' "$work/slurm/ex2-change3/exact/seed-2/provenance.json"
check "SLURM run: with its job id" grep -qE '"job_id": "[0-9]+"' "$work/slurm/ex2-change3/exact/seed-2/provenance.json"
# diagnostics.csv without the columns that divide by the chains' processor seconds
untimed() { awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) keep[i] = $i !~ /second/ }
                     { line = ""; for (i = 1; i <= NF; i++) if (keep[i]) line = line $i ","; print line }' "$1"; }
same=1
while read -r folder; do
  for file in "$work/local/$folder"/*.gz "$work/local/$folder"/log; do
    cmp -s "$file" "$work/slurm/$folder/$(basename "$file")" || { same=0; echo "differs: $folder/$(basename "$file")"; }
  done
  cmp -s <(untimed "$work/local/$folder/diagnostics.csv") <(untimed "$work/slurm/$folder/diagnostics.csv") ||
    { same=0; echo "differs: $folder/diagnostics.csv"; }
  cmp -s <(grep -v '^it takes' "$work/local/$folder/out") <(grep -v '^it takes' "$work/slurm/$folder/out") ||
    { same=0; echo "differs: $folder/out"; }
done < <(cd "$work/local" && find . -name provenance.json -printf '%h\n' | sort)
check "SLURM and local runs: the same bytes" test $same -eq 1
check "SLURM and local runs: twelve folders compared" \
  test "$(cd "$work/slurm" && find . -name provenance.json | wc -l)" -eq 12
check "SLURM run: the report" test -s "$work/slurm/report.html"

# A second submission, interrupted once some of its runs are complete: by a lost terminal
# (SIGHUP to its session), then its resume by Ctrl-C once three more are.
study "$work/second.yaml" "$work/second"
for signal in HUP INT; do
  done_before=$(find "$work/second" -name provenance.json 2> /dev/null | wc -l)
  setsid "$tool" "$work/second.yaml" --bin "$bin" --slurm --jobs 4 > "$work/second-$signal.out" 2>&1 &
  engine=$!
  for _ in $(seq 1200); do
    [ "$(find "$work/second" -name provenance.json 2> /dev/null | wc -l)" -ge $((done_before + 3)) ] && break
    sleep 0.1
  done
  queued_before=$(squeue --noheader | wc -l)
  kill -s "$signal" -- -"$engine"
  wait "$engine"
  status=$?
  check "SIG$signal: exit status 1 (got $status)" test $status -eq 1
  check "SIG$signal: jobs were queued or running when it was (got $queued_before)" test "$queued_before" -gt 0
  check "SIG$signal: the closing line says what is done and how to resume" \
    grep -q "^interrupted (SIG$signal): [0-9]* of 12 run(s) .*; resume with: " "$work/second-$signal.out"
  empty=0
  for _ in $(seq 300); do
    [ -z "$(squeue --noheader)" ] && { empty=1; break; }
    sleep 0.1
  done
  check "SIG$signal: the queue is empty afterwards" test $empty -eq 1
  complete=$(find "$work/second" -name provenance.json | wc -l)
  check "SIG$signal: half-way, not done (got $complete of 12)" test "$complete" -lt 12
  incomplete=0
  while read -r folder; do
    [ -s "$folder/out" ] && [ "$(tail -n 1 "$folder/log")" = "Done." ] || incomplete=$((incomplete + 1))
  done < <(find "$work/second" -name 'seed-*' -type d)
  check "SIG$signal: every run folder is a complete run" test $incomplete -eq 0
done
# the rerun with a profile of one's own: its settings in place of the shipped profile's
mkdir -p "$work/profile"
printf 'jobs: 2\nmax-status-checks-per-second: 20\n' > "$work/profile/config.yaml"
timeout 600 "$tool" "$work/second.yaml" --bin "$bin" --slurm --profile "$work/profile" > "$work/second-rerun.out" 2>&1
check "interrupted: the rerun finishes the study" test $? -eq 0
check "own profile: its settings in place of the shipped ones" \
  grep -qx "jobs: 2" "$work/second/.slurm/profile/config.yaml"
check "own profile: the shipped submission kept, by its whole path" \
  grep -q "^cluster: $root/workflow/scripts/slurm-submit .slurm " "$work/second/.slurm/profile/config.yaml"
check "interrupted: the rerun's results are the local ones" \
  cmp -s "$work/local/norm1d-kernel3-14/exact/seed-3/xlist1.gz" "$work/second/norm1d-kernel3-14/exact/seed-3/xlist1.gz"

"$here/slurm-cluster" stop "$cluster" > /dev/null
gone=1
for file in "$cluster"/slurm/slurmd.pid "$cluster"/slurm/slurmctld.pid "$cluster"/munge/munged.pid; do
  [ -s "$file" ] && kill -0 "$(cat "$file")" 2> /dev/null && gone=0
done
check "every daemon started here is stopped" test $gone -eq 1
echo "cluster test: $(( $(date +%s) - started )) s"
checks_summary
