#!/usr/bin/env bash
# Builds the suite with gcov's counters, runs it, and reports how much of engine/ and ui/ it
# reaches: line and branch figures per folder here, the annotated sources in
# build/coverage/index.html, and the lines never run in build/coverage/uncovered.txt.
# Safe to run again: every run starts from zero counts. Exits non-zero when a test fails,
# after the report.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup_lib.sh"
root=$(project_root)

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" gcovr
ensure_locale ru_RU.UTF-8

build="$root/build/coverage-build"
report="$root/build/coverage"
jobs=$(nproc)

# Unoptimised, so that each line's count stays on that line.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DAFFINE2D_COVERAGE=ON >/dev/null
cmake --build "$build" -j"$jobs"

# Counts left by an earlier run would add up with this one's.
find "$build" -name '*.gcda' -delete

# Left out: the smoke and install tests run the program until they stop it with a signal,
# which writes no counts, so they would add nothing to the figures.
status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 1800 \
    -E '^(smoke_affine2d|install_package)$' || status=$?

rm -rf "$report"
mkdir -p "$report"
cd "$root"
# A call that may throw is a branch to gcov; those edges say nothing about our own decisions.
gcovr_options=(--exclude-throw-branches --exclude-unreachable-branches)
gcovr --root "$root" --object-directory "$build" --filter 'engine/' --filter 'ui/' \
    "${gcovr_options[@]}" -j"$jobs" --json "$report/coverage.json" \
    --html-details "$report/index.html" --html-title "Affine2D coverage" \
    --txt "$report/uncovered.txt" --print-summary >/dev/null

for folder in engine ui; do
    echo "== $folder/"
    gcovr --root "$root" --add-tracefile "$report/coverage.json" --filter "$folder/" \
        "${gcovr_options[@]}" --print-summary --txt /dev/null
done
echo "Report: $report/index.html; lines never run: $report/uncovered.txt"

if [ "$status" -ne 0 ]; then
    echo "Some tests failed (ctest exited $status): the figures are of an incomplete run" >&2
fi
exit "$status"
