#!/bin/bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for a bounded time,
# starting from its seed corpus in fuzz/corpus/<target>/. New inputs the
# fuzzer keeps go to a scratch copy, build-fuzz/corpus/<target>/, never into
# the tree; a crashing input is saved as build-fuzz/artifacts/<target>-crash-*.
# Prints per target how many inputs ran, and fails if any target crashed
# (a sanitizer report, a broken invariant, a leak, a timeout).
#
# Usage: scripts/fuzz.sh [seconds per target] [target...]
#   seconds: default $KZ_FUZZ_SECONDS, else 20 (the short run CI makes);
#            give 300 or more by hand for a longer run
#   targets: default all of them
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_EACH=${1:-${KZ_FUZZ_SECONDS:-20}}
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] ||
    TARGETS=(netlink_walk_fuzz route_fuzz settings_record_fuzz limits_file_fuzz jpeg_fuzz version_record_fuzz
             http_request_fuzz)
BUILD=$ROOT/build-fuzz
CXX=${KZ_FUZZ_CXX:-clang++-14}

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
echo "== fuzz: building with $CXX in $BUILD"
cmake -S "$ROOT/fuzz" -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER="$CXX" "${launcher[@]}" >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target "${TARGETS[@]}" >/dev/null

failed=()
mkdir -p "$BUILD/artifacts" "$BUILD/logs"
for target in "${TARGETS[@]}"; do
    scratch=$BUILD/corpus/$target
    mkdir -p "$scratch"
    cp -n "$ROOT/fuzz/corpus/$target/"* "$scratch/"
    log=$BUILD/logs/$target.log
    status=0
    (cd "$BUILD" && ./"$target" -max_total_time="$SECONDS_EACH" -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$target-" "$scratch") \
        >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
    if [ "$status" -ne 0 ]; then
        failed+=("$target")
        echo "fuzz: $target: CRASH after ${runs:-?} inputs (status $status); log $log"
        grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|artifact_prefix|Test unit written)' "$log" |
            head -8 | sed 's/^/    /'
    else
        echo "fuzz: $target: ${runs:-?} inputs in ${SECONDS_EACH} s without a crash; $done_line"
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: crashed: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz: all ${#TARGETS[@]} targets ran without a crash"
