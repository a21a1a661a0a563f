#!/usr/bin/env bash
# Installs what is missing, builds the configurations from nothing and runs the whole suite:
# natively, under ASan+UBSan, the Windows build under Wine, each fuzz target for 15 s, and every
# benchmark mode once at a tiny size (bench: that they still run; no time is asserted).
# Unattended and offline. Prints how long each kind's build and tests took.
# The next kind's build runs at low priority while a kind's tests run (they mostly wait on timers
# and child processes), so the builds take little of the suite's time on two cores.
# Usage: scripts/test.sh [native|asan|win|fuzz|bench ...]   (default: all five)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kinds=("$@"); [ ${#kinds[@]} -gt 0 ] || kinds=(native asan win fuzz bench)
"$root/scripts/setup.sh" test
status=0
passed=0
failed=0
log=$(mktemp)
builds=$(mktemp -d)
trap 'rm -rf "$log" "$builds"' EXIT
# build_in_background KIND: starts KIND's build at low priority, logging to $builds/KIND.
build_in_background() {
  (
    began=$(date +%s)
    nice -n 19 "$root/scripts/build.sh" "$1" >"$builds/$1.log" 2>&1 && rc=0 || rc=$?
    echo "$rc $(($(date +%s) - began))" >"$builds/$1.done"
  ) &
  echo $! >"$builds/$1.pid"
}
# await_build KIND: waits for KIND's background build; shows its log and stops when it failed.
await_build() {
  wait "$(cat "$builds/$1.pid")" || true
  read -r rc took <"$builds/$1.done"
  echo "=== $1: build took $took s, beside the tests before it"
  if [ "$rc" -ne 0 ]; then
    cat "$builds/$1.log"
    echo "=== $1: build FAILED"
    exit 1
  fi
}
# The bench kind builds its tools into the native build itself, so it is never built ahead.
pipelined() { [ "$1" != bench ]; }
for i in "${!kinds[@]}"; do
  kind=${kinds[$i]}
  next=${kinds[$((i + 1))]:-}
  start=$(date +%s)
  echo "=== $kind: build"
  if [ -f "$builds/$kind.pid" ]; then
    await_build "$kind"
  elif pipelined "$kind"; then
    "$root/scripts/build.sh" "$kind"
  fi
  built=$(date +%s)
  if [ -n "$next" ] && pipelined "$next" && [ "$next" != "$kind" ]; then
    build_in_background "$next"
  fi
  echo "=== $kind: test"
  if [ "$kind" = win ]; then
    source "$root/scripts/wine-env.sh"
  fi
  if [ "$kind" = asan ]; then
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  fi
  if [ "$kind" = fuzz ]; then
    "$root/scripts/fuzz.sh" 15 | tee "$log" || status=1
    passed=$((passed + $(grep -c ', clean$' "$log" || true)))
    failed=$((failed + $(grep -c ': FAILED' "$log" || true)))
  elif [ "$kind" = bench ]; then
    "$root/scripts/bench-smoke.sh" | tee "$log" || status=1
    passed=$((passed + $(grep -c '^bench [a-z-]*: ok' "$log" || true)))
    failed=$((failed + $(grep -c '^bench [a-z-]*: FAILED' "$log" || true)))
  else
    # Five at a time: the end-to-end tests spend their minutes waiting on the launcher's timers,
    # and start first (their COST), so the quick ones fill those waits.
    (cd "$root/build/$kind" && ctest --output-on-failure -j5 --timeout 300) | tee "$log" ||
      status=1
    # "NN% tests passed, F tests failed out of T"
    if read -r f t < <(sed -n 's/.* tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$log"); then
      passed=$((passed + t - f))
      failed=$((failed + f))
    else
      status=1
    fi
  fi
  now=$(date +%s)
  echo "=== $kind: $((now - start)) s (build $((built - start)) s, test $((now - built)) s)"
done
echo "tests: $passed passed, $failed failed"
exit $status
