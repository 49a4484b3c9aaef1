#!/usr/bin/env bash
# How long the test command takes: builds what is out of date, then runs the
# test phases as ./test.sh does (cmake/run-tests.sh) and prints the wall time
# of each phase, their sum, and the ten slowest tests with their phase.
# A benchmark, not a test: it judges nothing but its own figures, and the
# machine's other work shows in them. TAVRO_TEST_JOBS as for ./test.sh.
#   tests/bench/suite/run.sh [RUNS]    RUNS rounds in a row (default 1)
set -uo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
build=${TAVRO_BUILD_DIR:-$top/build}
runs=${1:-1}

"$top/cmake/build-all.sh" >/dev/null || { echo "bench: the build failed" >&2; exit 1; }

failures=0
for run in $(seq 1 "$runs"); do
  log=$(mktemp)
  times=()
  total=0
  for phase in host win32 win64; do
    started=$(date +%s%N)
    "$top/cmake/run-tests.sh" "$phase" >"$log.$phase" 2>&1 || failures=$((failures + 1))
    ended=$(date +%s%N)
    ms=$(((ended - started) / 1000000))
    total=$((total + ms))
    times+=("$phase $((ms / 1000)).$(((ms % 1000) / 100)) s")
    grep -E '\*\*\*|Not Run' "$log.$phase" | sed "s/^/  $phase: /"
  done
  echo "run $run: ${times[*]}; all three $((total / 1000)).$(((total % 1000) / 100)) s"
  python3 - "$build" <<'PYTHON'
import os
import sys
import xml.etree.ElementTree as ET

build = sys.argv[1]
tests = []
for phase in ("host", "win32", "win64"):
    path = os.path.join(build, phase, "test-results.xml")
    if os.path.exists(path):
        for case in ET.parse(path).getroot().iter("testcase"):
            tests.append((float(case.get("time", 0)), phase, case.get("name"), case.get("status")))
print("  the ten slowest tests:")
for seconds, phase, name, status in sorted(tests, reverse=True)[:10]:
    print("  %7.1f s  %-6s %s%s" % (seconds, phase, name, "" if status == "run" else "  (" + status + ")"))
PYTHON
  rm -f "$log" "$log".*
done
echo "bench: $runs run(s), $failures failed phase(s)"
[ "$failures" -eq 0 ]
