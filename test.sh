#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the
# simulator's own tests, then the unit and end-to-end tests of both bitnesses.
set -uo pipefail
top=$(cd "$(dirname "$0")" && pwd)
build=${TAVRO_BUILD_DIR:-$top/build}

"$top/cmake/setup.sh" || exit 1
"$top/cmake/format.sh" --check || exit 1
"$top/cmake/build-all.sh" || exit 1

passed=0 failed=0 rc=0
for dir in host win32 win64; do
  echo "test: $dir"
  log=$(mktemp)
  ctest --test-dir "$build/$dir" --output-on-failure -j "${TAVRO_TEST_JOBS:-4}" 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || rc=1
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  if [ -n "$line" ]; then
    f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    t=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + t - f)); failed=$((failed + f))
  else
    rc=1
  fi
  rm -f "$log"
done
echo "$passed passed, $failed failed"
exit $rc
