#!/usr/bin/env bash
# Builds Affine2D in Release, installing what is missing, and starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup_lib.sh"
root=$(project_root)

ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DAFFINE2D_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target affine2d -j"$(nproc)"
exec "$root/build/release/ui/affine2d"
