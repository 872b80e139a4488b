#!/usr/bin/env bash
# Makes docs/screenshot.png from the real program on a private Xvfb display.
# Usage: screenshot.sh [POINT_FILE]  (with a file, the shot shows that figure opened)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup_lib.sh"
root=$(project_root)

ensure_packages "${BUILD_PACKAGES[@]}" xvfb xauth x11-utils
build="$root/build/screenshot"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target affine2d smoke_check -j"$(nproc)"
mkdir -p "$root/docs"
"$root/tests/smoke/run_smoke.sh" "$build/ui/affine2d" "$build/tests/smoke/smoke_check" \
    "$root/docs/screenshot.png"
