#!/usr/bin/env bash
# How long the test command takes: builds what is out of date, then runs the
# test phases as ./test.sh does (cmake/run-tests.sh: the native, the 32-bit
# and the 64-bit phase side by side) and prints the wall time of each
# phase, of all of them together, and the ten slowest tests with their
# phase. A benchmark, not a test: it judges nothing but its own figures, and
# the machine's other work shows in them. TAVRO_TEST_JOBS as for ./test.sh.
#   tests/bench/suite/run.sh [RUNS]    RUNS rounds in a row (default 1)
set -uo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
build=${TAVRO_BUILD_DIR:-$top/build}
runs=${1:-1}

"$top/cmake/build-all.sh" >/dev/null || { echo "bench: the build failed" >&2; exit 1; }

failed_runs=0
flaky_runs=0
for run in $(seq 1 "$runs"); do
  log=$(mktemp)
  started=$(date +%s%N)
  failed=0
  "$top/cmake/run-tests.sh" >"$log" 2>&1 || failed=1
  ended=$(date +%s%N)
  ms=$(((ended - started) / 1000000))
  phases=$(sed -nE 's/^test: (host|win32|win64) took ([0-9]+) s$/\1 \2 s,/p' "$log" | tr '\n' ' ')
  echo "run $run: ${phases% } all phases $((ms / 1000)).$(((ms % 1000) / 100)) s; $(tail -1 "$log")"
  grep -E '\*\*\*|Not Run|second try' "$log" | sed 's/^/  /'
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
  if [ "$failed" -eq 0 ] && grep -q '^test: passed on its second try' "$log"; then
    flaky_runs=$((flaky_runs + 1))
    cp "$log" "$build/bench-run-$run.log"
    echo "  a test passed only on its second try: the output is in $build/bench-run-$run.log"
  fi
  if [ "$failed" -eq 1 ]; then
    failed_runs=$((failed_runs + 1))
    # The whole output of a failed run stays, with the failures' details.
    cp "$log" "$build/bench-run-$run.log"
    echo "  failed: its output is in $build/bench-run-$run.log"
  fi
  rm -f "$log"
done
echo "bench: $runs run(s) in a row, $failed_runs failed, $flaky_runs with a test that passed only on its second try"
[ "$failed_runs" -eq 0 ]
