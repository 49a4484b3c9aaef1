#!/usr/bin/env bash
# Formats every C and C++ file of the tree with the root .clang-format.
# With --check it changes nothing and fails, listing the files, when any
# file differs from its formatted form; the test command runs it so.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

tool=${CLANG_FORMAT:-clang-format}
command -v "$tool" >/dev/null || { echo "format: $tool not found (cmake/setup.sh installs it)" >&2; exit 1; }

mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h' '*.hpp' 2>/dev/null || true)
[ ${#files[@]} -gt 0 ] || { echo "format: no files found (not a git work tree?)" >&2; exit 1; }

if [ "${1:-}" = --check ]; then
  # One clang-format per file takes ~16 s over the tree, mostly starting
  # it; batches of files checked in parallel take well under a second.
  # Each difference is reported as FILE:LINE:COL: error: ...
  mapfile -t bad < <(printf '%s\0' "${files[@]}" |
    xargs -0 -n 32 -P "$(nproc)" "$tool" --style=file --dry-run --Werror 2>&1 |
    sed -nE 's/^(.*):[0-9]+:[0-9]+: error: .*/\1/p' | sort -u)
  if [ ${#bad[@]} -gt 0 ]; then
    echo "format: ${#bad[@]} file(s) not formatted; run cmake/format.sh:" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files formatted"
else
  "$tool" --style=file -i "${files[@]}"
fi
