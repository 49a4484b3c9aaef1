#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything and runs
# every test: the native tests, then the unit and end-to-end tests of both
# bitnesses (cmake/run-tests.sh). The exit status is ctest's verdict.
set -uo pipefail
top=$(cd "$(dirname "$0")" && pwd)

"$top/cmake/setup.sh" || exit 1
"$top/cmake/format.sh" --check || exit 1
"$top/cmake/build-all.sh" || exit 1
exec "$top/cmake/run-tests.sh"
