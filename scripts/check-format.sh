#!/usr/bin/env bash
# Checks that every C++ file of src/, tests/, fuzz/ and bench/ is laid out as .clang-format says,
# changing nothing. Prints clang-format's report and the files that are off, and exits 1 when
# there is one; `clang-format -i FILE` fixes a file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if ! command -v clang-format >/dev/null; then
  echo "format: clang-format is not installed" >&2
  exit 2
fi
mapfile -t files < <({ find src tests fuzz -name '*.cpp' -o -name '*.h'; ls bench/*.cpp; } | sort)
report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1) && status=0 || status=$?
if [ $status -ne 0 ]; then
  echo "$report" | head -60
  mapfile -t off < <(echo "$report" | sed -n 's/^\([^: ]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
  printf 'not formatted: %s\n' "${off[@]}"
  echo "format: ${#off[@]} of ${#files[@]} files are off (clang-format -i fixes them)"
  exit 1
fi
echo "format: all ${#files[@]} files as .clang-format says"
