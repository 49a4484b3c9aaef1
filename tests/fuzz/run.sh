#!/usr/bin/env bash
# Builds every fuzz target (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, native clang) and runs them side by side for
# SECONDS each. Exits non-zero on any finding and prints its reproducer.
#
#   tests/fuzz/run.sh SECONDS [TARGET...]
#
# The seed corpora in tests/fuzz/corpus stay as they are; what a run learns
# is kept under the output directory (TAVRO_FUZZ_DIR, default build/fuzz)
# for the next run. Extra libFuzzer flags go in TAVRO_FUZZ_FLAGS, for example
# TAVRO_FUZZ_FLAGS=-print_coverage=1. TAVRO_FUZZ_COVERAGE=1 builds with
# source coverage and ends with llvm-cov's line coverage of the product code
# each target reached (slower: for long runs, not for the test command).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
out=${TAVRO_FUZZ_DIR:-$top/build/fuzz}
cxx=${TAVRO_FUZZ_CXX:-clang++}

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]] || [ "$1" -lt 1 ]; then
  echo "usage: tests/fuzz/run.sh SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
command -v "$cxx" >/dev/null || { echo "fuzz: $cxx not found (cmake/setup.sh installs clang)" >&2; exit 2; }

driver_sources="driver/src/TavroFrame.cpp driver/src/TavroText.cpp driver/src/TavroDeviceText.cpp
  driver/src/TavroDriverPort.cpp driver/src/TavroDriverExchange.cpp
  driver/src/TavroReceiptCommands.cpp driver/src/TavroQueryCommands.cpp
  driver/src/TavroSettingCommands.cpp driver/src/TavroDriverLogging.cpp driver/src/TavroLog.cpp
  driver/src/TavroLogText.cpp tests/fuzz/shim/log_platform.cpp"
# The simulator's register core and its Linux ends; the Windows program's
# own ends (COM port, named pipe, console) do not build natively.
sim_sources=$(cd "$top" && ls sim/src/*.cpp |
  grep -Ev '/(main|main_windows|com_port|console_text|pipe_control)\.cpp$')

# target: its sources beside the fuzz entry, and its include directories.
declare -A sources includes
sources[driver_answer]=$driver_sources
includes[driver_answer]="driver/include driver/src"
sources[status_answer]="objects/fiscal_printer/src/StatusAnswer.cpp"
includes[status_answer]="objects/fiscal_printer/src objects/fiscal_printer/include"
sources[companion_values]=""
includes[companion_values]="objects/runtime/include"
sources[sim_request_reader]=$sim_sources
includes[sim_request_reader]="sim/src"
sources[sim_session]=$sim_sources
includes[sim_session]="sim/src"
# The product code each target is after, for its coverage report.
declare -A aims
aims[driver_answer]=$driver_sources
aims[status_answer]="objects/fiscal_printer/src/StatusAnswer.cpp"
aims[companion_values]="objects/runtime/include/CompanionValues.h"
aims[sim_request_reader]="sim/src/frame.cpp"
aims[sim_session]=$(cd "$top" && ls sim/src/*.cpp |
  grep -Ev '/(main|main_windows|com_port|console_text|pipe_control|pty|tcp_line|options|line_writer|frame_log|control)\.cpp$')
all="driver_answer status_answer companion_values sim_request_reader sim_session"

targets=${*:-$all}
for t in $targets; do
  [ -n "${includes[$t]+set}" ] || { echo "fuzz: no target $t (targets: $all)" >&2; exit 2; }
done

mkdir -p "$out/shim" "$out/findings"
# The one shim header also stands in for <oleauto.h>.
ln -sf "$here/shim/windows.h" "$out/shim/oleauto.h"
flags=(-std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
  -fno-sanitize-recover=undefined -I "$here/shim" -I "$out/shim")
coverage=${TAVRO_FUZZ_COVERAGE:-0}
[ "$coverage" = 1 ] && flags+=(-fprofile-instr-generate -fcoverage-mapping)

build() {
  local t=$1 inc=()
  for d in ${includes[$t]}; do inc+=(-I "$top/$d"); done
  local srcs=()
  for s in ${sources[$t]}; do srcs+=("$top/$s"); done
  "$cxx" "${flags[@]}" "${inc[@]}" "$here/${t}_fuzz.cpp" "${srcs[@]}" -o "$out/${t}_fuzz" \
    >"$out/$t.build.log" 2>&1
}

echo "fuzz: building $targets"
pids=()
for t in $targets; do build "$t" & pids+=($!); done
failed=0
for i in "${!pids[@]}"; do wait "${pids[$i]}" || failed=1; done
if [ $failed -ne 0 ]; then
  for t in $targets; do
    [ -s "$out/$t.build.log" ] && { echo "fuzz: build of $t:"; cat "$out/$t.build.log"; }
  done
  exit 1
fi

echo "fuzz: running each target for $seconds s"
pids=()
for t in $targets; do
  mkdir -p "$out/corpus/$t"
  rm -f "$out/findings/$t-"*
  (
    cd "$out"
    LLVM_PROFILE_FILE="$out/$t.profraw" "$out/${t}_fuzz" -max_total_time="$seconds" \
      -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 \
      -artifact_prefix="$out/findings/$t-" ${TAVRO_FUZZ_FLAGS:-} \
      "$out/corpus/$t" "$here/corpus/$t" >"$out/$t.log" 2>&1
  ) &
  pids+=($!)
done

rc=0
i=0
for t in $targets; do
  code=0
  wait "${pids[$i]}" || code=$?
  i=$((i + 1))
  runs=$(grep -E '^stat::number_of_executed_units' "$out/$t.log" | awk '{print $2}')
  cov=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$out/$t.log" | sed -E 's/.*cov: ([0-9]+).*/\1/')
  found=$(ls "$out/findings/$t-"* 2>/dev/null)
  if [ $code -ne 0 ] || [ -n "$found" ]; then
    rc=1
    echo "fuzz: $t FOUND A FAULT (exit $code); its log ends:"
    grep -v '^"' "$out/$t.log" | tail -40
    for f in $found; do
      echo "fuzz: reproducer $f ($(stat -c %s "$f") bytes):"
      od -An -tx1 -v "$f" | head -20
      echo "fuzz: replay with: $out/${t}_fuzz $f"
    done
  else
    echo "fuzz: $t ok: ${runs:-?} runs, ${cov:-?} edges covered"
  fi
  if [ "$coverage" = 1 ] && [ -f "$out/$t.profraw" ]; then
    llvm-profdata merge -sparse "$out/$t.profraw" -o "$out/$t.profdata" &&
      (cd "$top" && llvm-cov report "$out/${t}_fuzz" -instr-profile="$out/$t.profdata" \
        ${aims[$t]}) >"$out/$t.coverage.txt" 2>&1 &&
      echo "fuzz: $t product code: $(grep '^TOTAL' "$out/$t.coverage.txt" |
        awk '{print "regions " $4 ", functions " $7 ", lines " $10}') (details in $out/$t.coverage.txt)"
  fi
done
exit $rc
