#!/usr/bin/env bash
# Builds Affine2D and runs all its tests, installing what is missing: the suite, the suite again
# under AddressSanitizer and UndefinedBehaviorSanitizer, and every fuzz target for 30 seconds.
# Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup_lib.sh"
root=$(project_root)

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" clang libclang-rt-14-dev libbenchmark-dev
ensure_locale ru_RU.UTF-8

build="$root/build/test"
# The benchmarks build here too and each runs once at a tiny size, to keep them working.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAFFINE2D_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600

# The same suite built by clang with the sanitizers; a finding aborts its test, leaks are
# reported at exit.
asan="$root/build/asan"
cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAFFINE2D_SANITIZE=ON \
    -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$asan" -j"$(nproc)"
ctest --test-dir "$asan" --output-on-failure -j"$(nproc)" --timeout 600

"$root/scripts/fuzz.sh" 30
