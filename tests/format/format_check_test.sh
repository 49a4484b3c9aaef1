#!/usr/bin/env bash
# The format check must pass on a formatted tree and fail, naming the file,
# on one misformatted file. Runs on a throw-away copy of the tree's format
# files so the work tree is never touched.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/cmake"
cp "$top/.clang-format" "$work/"
cp "$top/cmake/format.sh" "$work/cmake/"
cd "$work"
git init -q .
printf 'int Sum(int a, int b)\n{\n    return a + b;\n}\n' > good.cpp
git add .

if ! out=$(cmake/format.sh --check 2>&1); then
  echo "FAIL: the check refused a formatted file: $out"; exit 1
fi

printf 'int  Sum(int a,int b){return a+b;}\n' > bad.cpp
git add bad.cpp
if out=$(cmake/format.sh --check 2>&1); then
  echo "FAIL: the check passed a misformatted file: $out"; exit 1
fi
grep -q 'bad.cpp' <<<"$out" || { echo "FAIL: the check did not name bad.cpp: $out"; exit 1; }
grep -q 'good.cpp' <<<"$out" && { echo "FAIL: the check named the formatted file: $out"; exit 1; }

cmake/format.sh
cmake/format.sh --check >/dev/null || { echo "FAIL: formatting did not satisfy the check"; exit 1; }
echo "format check: passes formatted, fails and names a misformatted file"
