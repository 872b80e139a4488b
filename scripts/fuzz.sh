#!/usr/bin/env bash
# Builds the fuzz targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and runs every
# target for a bounded time, all at once. Each starts from the committed seeds and regression
# inputs (fuzz/corpus/<target>, and for the file and session targets the point files of
# tests/fixtures and examples) and grows a working corpus under build/fuzz/corpus that later
# runs go on from. A finding fails the run; its input is left under build/fuzz/findings, to be
# replayed with the target and the file.
#
# Usage: scripts/fuzz.sh [seconds per target, default 30] [target...]
# Targets: number_text parse_count load_file session (all by default).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup_lib.sh"
root=$(project_root)

seconds=${1:-30}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(number_text parse_count load_file session)

ensure_packages "${BUILD_PACKAGES[@]}" clang libclang-rt-14-dev locales
ensure_locale ru_RU.UTF-8

build="$root/build/fuzz"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DAFFINE2D_BUILD_FUZZ=ON -DAFFINE2D_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzzers -j"$(nproc)"

# Point files and sessions are kept short so that each execution stays cheap; the examples
# longer than that are read cut to the limit.
options() {
    case $1 in
    load_file | session) echo "-max_len=4096 -len_control=0" ;;
    esac
}

mkdir -p "$build/findings" "$build/logs"
pids=()
for t in "${targets[@]}"; do
    exe="$build/fuzz/fuzz_$t"
    [ -x "$exe" ] || { echo "no fuzz target '$t'" >&2; exit 2; }
    mkdir -p "$build/corpus/$t"
    mapfile -t seeds <"$build/fuzz/fuzz_$t.seeds" # written by fuzz/CMakeLists.txt
    # shellcheck disable=SC2046
    "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=5 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$t-" $(options "$t") \
        "$build/corpus/$t" "${seeds[@]}" >"$build/logs/$t.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    log="$build/logs/$t.log"
    if wait "${pids[$i]}"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        corpus=$(find "$build/corpus/$t" -type f | wc -l)
        echo "fuzz $t: ${runs:-?} executions in ${seconds} s, nothing found (corpus $corpus inputs)"
    else
        failed=1
        echo "fuzz $t: FOUND A FAULT; input in $build/findings, log $log" >&2
        grep -E -A12 '^property broken|ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error' \
            "$log" | head -40 >&2 || tail -40 "$log" >&2
    fi
done
exit $failed
