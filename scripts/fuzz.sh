#!/usr/bin/env bash
# Runs each fuzz target of the fuzz build for a bounded time, from its seed corpus in
# fuzz/corpus/<target>/ (which also holds every input that once failed, run first as a
# regression case). New inputs go to build/fuzz/work/<target>/, failing ones to
# build/fuzz/artifacts/. Exit status 1 when any target fails. Targets run side by side, one per
# core (FUZZ_JOBS overrides), each for its full time; the reports come in the targets' order.
# Usage: scripts/fuzz.sh [seconds per target (default 20)] [target ...]   (build first: build.sh fuzz)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}; shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
bin=$root/build/fuzz/bin
work=$root/build/fuzz/work
artifacts=$root/build/fuzz/artifacts
mkdir -p "$artifacts"
jobs=${FUZZ_JOBS:-$(nproc)}

# Runs one target; its report goes to <work>/<target>.report, its status to <target>.status.
run_target() {
  local target=$1
  rm -f "$work/$target.report" "$work/$target.status"
  mkdir -p "$work/$target"
  local log=$work/$target.log
  "$bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
    "$work/$target" "$root/fuzz/corpus/$target" >"$log" 2>&1
  local rc=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  if [ $rc -eq 0 ]; then
    echo "fuzz_$target: ${runs:-?} runs in ${seconds} s, clean" >"$work/$target.report"
  else
    { echo "fuzz_$target: FAILED (status $rc), see $log"
      grep -E '^(==[0-9]+==ERROR|SUMMARY)|runtime error' "$log" | head -5; } >"$work/$target.report"
  fi
  echo $rc >"$work/$target.status"
}

mkdir -p "$work"
running=0
for target in "${targets[@]}"; do
  if [ $running -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait
status=0
for target in "${targets[@]}"; do
  cat "$work/$target.report"
  [ "$(cat "$work/$target.status")" = 0 ] || status=1
done
exit $status
