#!/usr/bin/env bash
# Runs the test phases of the test command on built trees: the native tests
# (build/host) and the 32-bit and the 64-bit Windows tests under Wine. Each
# Windows tree has a Wine prefix and a wineserver of its own, and the native
# phase needs no Wine: the three share nothing, so they run side by side,
# each phase's output shown whole when it is done (in the order given).
# Each phase writes ctest's own result file, build/DIR/test-results.xml; the
# verdict is ctest's exit status, and the closing "N passed, N failed" line
# is counted from those files. TAVRO_TEST_JOBS sets ctest's parallelism per
# phase (default 4). The tests mostly wait (on Wine, on a register's
# time-outs), so 4 is also the fastest on two cores.
#   cmake/run-tests.sh [PHASE...]     phases: host win32 win64
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRO_BUILD_DIR:-$top/build}
phases=${*:-host win32 win64}
jobs=${TAVRO_TEST_JOBS:-4}

phase() { # dir: runs one phase, prints its wall time; fails as ctest does
  local dir=$1 result="$build/$1/test-results.xml" started ended rc=0
  rm -f "$result"
  started=$(date +%s%N)
  # Every test states its own time-out; --timeout only catches one that
  # does not, far below ctest's default of 1500 s. A test that fails runs
  # once more: Wine itself now and then fails a program of a busy session
  # (at its start, or stalled), which is not the code's fault; a fault of
  # the code fails twice. Each second try is named at the end.
  ctest --test-dir "$build/$dir" --output-on-failure --no-tests=error --timeout 120 \
    -j "$jobs" --repeat until-pass:2 --output-junit "$result" || rc=1
  ended=$(date +%s%N)
  echo "test: $dir took $(((ended - started + 500000000) / 1000000000)) s"
  [ -f "$result" ] || { echo "test: $dir wrote no result file"; rc=1; }
  return $rc
}

rc=0
outputs=$(mktemp -d)
trap 'rm -rf "$outputs"' EXIT
pids=()
echo "test: $phases (side by side, $jobs tests at a time in each)"
for dir in $phases; do
  phase "$dir" >"$outputs/$dir" 2>&1 &
  pids+=($!)
done
i=0
for dir in $phases; do
  wait "${pids[$i]}" || rc=1
  i=$((i + 1))
  echo "test: $dir"
  cat "$outputs/$dir"
done

results=()
for dir in $phases; do
  [ ! -f "$build/$dir/test-results.xml" ] || results+=("$build/$dir/test-results.xml")
done
# The counts from the result files: a test that could not run (its fixture
# failed, its program is missing) counts as failed, a disabled one not at all.
# A test that failed and then passed on its second try is named, so that
# no flaky test hides behind the count.
python3 - "$outputs" "${results[@]}" <<'PYTHON' || rc=1
import os
import re
import sys
import xml.etree.ElementTree as ET

outputs = sys.argv[1]
passed = failed = 0
second_try = []
for path in sys.argv[2:]:
    phase = os.path.basename(os.path.dirname(path))
    tried = set()
    try:
        with open(os.path.join(outputs, phase), encoding="utf-8", errors="replace") as out:
            for line in out:
                m = re.search(r"Test +#\d+: (\S+) \.+\*\*\*(\w+)", line)
                if m:
                    tried.add((m.group(1), m.group(2)))
    except OSError:
        pass
    for case in ET.parse(path).getroot().iter("testcase"):
        status = case.get("status")
        if status == "run":
            passed += 1
            second_try += ["%s %s (%s)" % (phase, name, how) for name, how in sorted(tried)
                           if name == case.get("name")]
        elif status != "disabled":
            failed += 1
for line in second_try:
    print("test: passed on its second try: " + line)
print("%d passed, %d failed%s" % (passed, failed,
                                  ", %d on a second try" % len(second_try) if second_try else ""))
PYTHON
exit $rc
