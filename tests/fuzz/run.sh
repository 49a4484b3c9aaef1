#!/usr/bin/env bash
# Builds every fuzz target (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, a native clang CMake build under the output
# directory) and runs them side by side for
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

# The product code each target is after, for its coverage report.
declare -A aims
aims[driver_answer]=$(cd "$top" && ls driver/core/src/*.cpp)
aims[status_answer]="driver/core/src/StatusAnswer.cpp"
aims[companion_values]="objects/runtime/include/CompanionValues.h"
aims[sim_request_reader]="sim/src/frame.cpp"
aims[sim_session]=$(cd "$top" && ls sim/src/*.cpp |
  grep -Ev '/(main|main_windows|com_port|console_text|pipe_control|pty|tcp_line|options|line_writer|frame_log|control)\.cpp$')
all="driver_answer status_answer companion_values sim_request_reader sim_session"

targets=${*:-$all}
for t in $targets; do
  [ -n "${aims[$t]+set}" ] || { echo "fuzz: no target $t (targets: $all)" >&2; exit 2; }
done

mkdir -p "$out/findings"
# The targets are CMake targets of the libraries they are after
# (tests/fuzz/CMakeLists.txt), in a native clang build of their own.
flags="-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
coverage=${TAVRO_FUZZ_COVERAGE:-0}
[ "$coverage" = 1 ] && flags="$flags -fprofile-instr-generate -fcoverage-mapping"
cc=${TAVRO_FUZZ_CC:-${cxx%++}}
echo "fuzz: building $targets"
if ! { cmake -S "$top" -B "$out/cmake" -DTAVRO_FUZZ=ON -DCMAKE_BUILD_TYPE= \
         -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
         -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" &&
       cmake --build "$out/cmake" -j "${TAVRO_FUZZ_JOBS:-4}" \
         --target $(for t in $targets; do printf '%s_fuzz ' "$t"; done); } >"$out/build.log" 2>&1; then
  echo "fuzz: build failed:"
  tail -60 "$out/build.log"
  exit 1
fi
for t in $targets; do ln -sf "$out/cmake/tests/fuzz/${t}_fuzz" "$out/${t}_fuzz"; done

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
