#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each for a bounded time on its seeds. Fails when a target finds a crash, a leak, a hang or
# a broken invariant; the input is kept in <build>/artifacts. Prints each target's count of
# executed inputs.
# Usage: tools/fuzz.sh [build-dir] [target...]   (FUZZ_SECONDS per target, default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
shift || true
seconds=${FUZZ_SECONDS:-60}

# Longest input per target: message bases need room for many batches of 250 lines; the
# list files and profiles are small.
declare -A max_len=(
    [msgbase_fuzz]=262144
    [exclusion_fuzz]=8192
    [origin_file_fuzz]=65536
    [msgbase_list_fuzz]=16384
    [profile_fuzz]=4096
)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DQUARNEL_FUZZ=ON -DQUARNEL_WITH_QT=OFF -DQUARNEL_BUILD_TESTS=OFF \
    "-DQUARNEL_SANITIZE=address;undefined" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
cmake --build "$build" --target "${targets[@]}"

mkdir -p "$build/artifacts"
failed=()
for t in "${targets[@]}"; do
    seeds=fuzz/corpus/${t%_fuzz}
    work=$build/corpus/$t  # new inputs go here, never into the seeds of the tree
    mkdir -p "$work"
    log=$build/$t.log
    echo "== $t (${seconds} s, max_len ${max_len[$t]:-4096})"
    status=0
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/fuzz/$t" "$work" "$seeds" -max_total_time="$seconds" \
        -max_len="${max_len[$t]:-4096}" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$t-" >"$log" 2>&1 || status=$?
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    echo "$t: ${execs:-?} inputs executed, exit status $status"
    if [ "$status" -ne 0 ]; then
        failed+=("$t")
        grep -E 'ERROR|invariant broken|SUMMARY|Test unit written' "$log" | head -n 20 || true
    fi
done
if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzz targets that failed: ${failed[*]} (inputs in $build/artifacts, logs in $build)"
    exit 1
fi
echo "fuzz targets: all ${#targets[@]} passed"
