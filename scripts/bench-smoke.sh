#!/usr/bin/env bash
# Runs every mode of bench/bench.py once at a tiny size, so that a benchmark that no longer runs
# shows up with the tests instead of on the day its figures are wanted. Only whether each mode
# runs to its end is checked; no time is asserted. Builds the bench tools first (native).
# Usage: scripts/bench-smoke.sh [mode...]   (default: every mode)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/bench/build-tools.sh" || exit 1
# mode and its tiny arguments: 1 MiB and one pair, one run, one second.
runs=(
  "download 1 1" "https 1 1" "memory 1 1" "memory-null 1 1"
  "update 1 1" "update-durable 1 1" "update-signed 1 1" "update-proxy 1 1" "update-progress 1 1"
  "update-resume 1 1" "update-delta 1 1"
  "startup 1" "idle 1" "footprint" "zip-delta 1"
)
if [ $# -gt 0 ]; then
  wanted=("$@")
  picked=()
  for run in "${runs[@]}"; do
    for mode in "${wanted[@]}"; do [ "${run%% *}" = "$mode" ] && picked+=("$run"); done
  done
  runs=("${picked[@]}")
fi
passed=0 failed=0 skipped=0
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for run in "${runs[@]}"; do
  mode=${run%% *}
  # The wait window's mode needs a virtual display server; without one it is skipped, loudly.
  if [ "$mode" = update-progress ] && ! command -v Xvfb >/dev/null; then
    echo "bench $mode: SKIPPED (no Xvfb, so no display for the wait window)"
    skipped=$((skipped + 1))
    continue
  fi
  # The proxy's mode needs squid; without it it is skipped, loudly.
  if [ "$mode" = update-proxy ] && ! command -v squid >/dev/null; then
    echo "bench $mode: SKIPPED (no squid to go through)"
    skipped=$((skipped + 1))
    continue
  fi
  # shellcheck disable=SC2086  # the arguments are words
  if python3 "$root/bench/bench.py" $run >"$out" 2>&1; then
    echo "bench $mode: ok ($(grep -v "^[[:space:]]*$" "$out" | tail -n 1))"
    passed=$((passed + 1))
  else
    echo "bench $mode: FAILED"
    sed 's/^/    /' "$out"
    failed=$((failed + 1))
  fi
done
echo "bench: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
