#!/usr/bin/env bash
# workflow/scripts/slurm-status and slurm-submit against fake SLURM clients (no cluster):
#   - the checks of a round share one squeue listing: 5,000 jobs queued, every check answered
#     from one call, a new call once the round is over or for a job the listing lacks;
#   - states as the engine reads them; a job squeue forgot is asked of sacct; a failing
#     squeue leaves a job running;
#   - each pending reason either waited for or refused, a refusal naming the reason and
#     the setting to change, cancelling the study's jobs and stopping further submissions.
#   slurm-status-test.sh    Closes with "N passed, N failed".
set -u
here="$(cd "$(dirname "$0")" && pwd)"
scripts="$(cd "$here/../../workflow/scripts" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=../support/checks.sh
. "$here/../support/checks.sh"
export FAKE="$work/fake"
mkdir -p "$FAKE"
# squeue prints FAKE/listing and counts its calls (failing while FAKE/down exists); sacct
# knows FAKE/accounted ("ID STATE"); scontrol shows FAKE/job, in a partition of 20
# minutes at most; scancel and sbatch note
# their arguments.
cat > "$FAKE/squeue" <<'EOF'
#!/bin/sh
echo call >> "$FAKE/calls"
[ -e "$FAKE/down" ] && exit 1
cat "$FAKE/listing"
EOF
cat > "$FAKE/sacct" <<'EOF'
#!/bin/sh
for a; do case "$a" in [0-9]*) awk -v id="$a" '$1 == id { print $2 }' "$FAKE/accounted" ;; esac; done
EOF
cat > "$FAKE/scontrol" <<'EOF'
#!/bin/sh
case "$2" in partition) echo "PartitionName=capped MaxTime=00:20:00" ;; *) cat "$FAKE/job" ;; esac
EOF
printf '#!/bin/sh\necho "$@" >> "$FAKE/cancelled"\n' > "$FAKE/scancel"
printf '#!/bin/sh\necho "$@" >> "$FAKE/submitted"; echo 77\n' > "$FAKE/sbatch"
chmod +x "$FAKE"/*
export PATH="$FAKE:$PATH"
touch "$FAKE/accounted"

# one round lasts the test, unless the cache says otherwise
status() { SLURM_STATUS_ROUND=600 "$scripts/slurm-status" "$work/slurm" "$1"; }
calls() { [ -e "$FAKE/calls" ] && wc -l < "$FAKE/calls" || echo 0; }
fresh_study() { rm -rf "$work/slurm" "$FAKE/calls" "$FAKE/cancelled" "$FAKE/submitted"; mkdir -p "$work/slurm"; }

# 5,000 jobs: by id modulo 4 running, completed, pending for priority, failed.
seq 1 5000 | awk '{ split("RUNNING None|COMPLETED None|PENDING Priority|FAILED NonZeroExitCode", s, "|");
                    print $1, s[$1 % 4 + 1] }' > "$FAKE/listing"
fresh_study
wrong=0
for id in $(seq 1 10 5000); do
  case $((id % 4)) in 0|2) want=running ;; 1) want=success ;; 3) want=failed ;; esac
  [ "$(status "$id")" = "$want" ] || wrong=$((wrong + 1))
done
check "500 checks of 5000 queued jobs: each state as the engine reads it (wrong: $wrong)" test $wrong -eq 0
check "500 checks of 5000 queued jobs: one squeue call (got $(calls))" test "$(calls)" -eq 1
sed -i '1s/.*/made 0/' "$work/slurm/queue"  # the round is over
status 1 > /dev/null
check "a check after the round: a new listing" test "$(calls)" -eq 2

# A job the listing lacks: a second listing at once (it may have been submitted since),
# then the accounting, then failed.
printf '1 RUNNING None\n' > "$FAKE/listing"
echo "5001 COMPLETED" > "$FAKE/accounted"
fresh_study
status 1 > /dev/null
check "forgotten by squeue, known to sacct: success" test "$(status 5001)" = success
check "forgotten by squeue: one more listing for it (got $(calls) in all)" test "$(calls)" -eq 2
check "known to neither: failed" test "$(status 5002)" = failed
fresh_study
touch "$FAKE/down"
check "squeue failing: the job counts as running" test "$(status 1)" = running
rm "$FAKE/down"

# Pending reasons: waited for, or refused with the setting to change.
while IFS='|' read -r reason nodes limit want setting; do
  fresh_study
  echo "5 PENDING $reason" > "$FAKE/listing"
  printf '5\n6\n' > "$work/slurm/jobs"
  echo "JobId=5 JobName=ex2-change3.seed-1 JobState=PENDING Reason=$reason ReqNodeList=$nodes NumCPUs=4 MinMemoryNode=800M TimeLimit=$limit Partition=capped" > "$FAKE/job"
  got="$(status 5)"
  check "$reason: $want (got $got)" test "$got" = "$want"
  if [ "$want" = failed ]; then
    check "$reason: the refusal names the job, reason and request" contains "$work/slurm/refused" \
      "SLURM job 5 (ex2-change3.seed-1) can never start: it pends for $reason, asking for 4 processor(s), memory 800M, time $limit on partition 'capped' (MaxTime 20 min)"
    check "$reason: the setting to change" contains "$work/slurm/refused" "$setting"
    check "$reason: the study's jobs cancelled" test "$(cat "$FAKE/cancelled")" = "5 6"
  else
    check "$reason: nothing refused or cancelled" test ! -e "$work/slurm/refused" -a ! -e "$FAKE/cancelled"
  fi
done <<'EOF'
Priority|(null)|00:18:00|running|
Resources|(null)|00:18:00|running|
QOSMaxJobsPerUserLimit|(null)|00:18:00|running|
ReqNodeNotAvail,_UnavailableNodes:n3|(null)|00:18:00|running|
PartitionConfig|(null)|00:18:00|failed|lower the study's resources threads, mem_mb or batch
PartitionConfig|(null)|1-00:00:00|failed|lower the study's resources runtime or batch, or choose a partition with a longer MaxTime
PartitionTimeLimit|(null)|00:20:01|failed|lower the study's resources runtime or batch, or choose a partition with a longer MaxTime
QOSMaxWallDurationPerJobLimit|(null)|00:18:00|failed|lower the study's resources runtime or batch
AssocMaxCpuPerJobLimit|(null)|00:18:00|failed|lower the study's resources threads, mem_mb or batch
InvalidAccount|(null)|00:18:00|failed|slurm: account in the study file, or --account
InvalidQOS|(null)|00:18:00|failed|sbatch options the jobs are submitted with (slurm: options in the study file, or --sbatch)
ReqNodeNotAvail|nosuch[1-2]|00:18:00|failed|change the nodes or constraint the jobs ask for
EOF

# After a refusal nothing more is submitted.
printf '#!/bin/sh\n' > "$work/jobscript"
"$scripts/slurm-submit" "$work/slurm" --time=5 "$work/jobscript" > "$work/submit.out" 2>&1
check "after a refusal: the submission fails" test $? -ne 0
check "after a refusal: with the reason" contains "$work/submit.out" "not submitted, as an earlier job was refused: SLURM job 5"
check "after a refusal: sbatch not called" test ! -e "$FAKE/submitted"
checks_summary
