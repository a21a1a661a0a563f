#!/usr/bin/env bash
# Builds one configuration: native | asan | win | fuzz.  Usage: scripts/build.sh native [extra cmake args]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-native}; shift || true
dir=$root/build/$kind
# Debug information is line tables only (-g1): enough for stack traces, sanitizer reports and
# profiles, while full -g nearly doubled the compile time of a test file at -O2.
case $kind in
  native) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG") ;;
  # asan and win precompile GoogleTest's header for the test programs (ORVEX_PCH).
  asan)   args=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DORVEX_SANITIZE=ON -DORVEX_PCH=ON) ;;
  win)    args=(-DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake"
                -DORVEX_PCH=ON) ;;
  # libFuzzer targets (clang, ASan+UBSan); the test suite is not part of this configuration.
  fuzz)   args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
                -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                -DORVEX_FUZZ=ON -DORVEX_TESTS=OFF) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
# The packages this kind needs, and only those (asan is g++'s own; fuzz needs clang).
case $kind in
  native|asan) "$root/scripts/setup.sh" build ;;
  win)         "$root/scripts/setup.sh" win ;;
  fuzz)        "$root/scripts/setup.sh" build clang ;;
esac
targets=()
# The fuzz kind runs only the fuzz targets: the launcher and the libraries they do not link are
# not built.
[ "$kind" = fuzz ] && targets=(--target fuzz_targets)
cmake -S "$root" -B "$dir" -G Ninja -DORVEX_WERROR=ON "${args[@]}" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
