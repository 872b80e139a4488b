#!/usr/bin/env bash
# Remakes the PNG sizes of the icon from affine2d.svg; run it after changing the drawing and
# commit the results (the build installs them as they are, so it needs no SVG renderer).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../scripts/setup_lib.sh"
ensure_packages librsvg2-bin

for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "$here/icons/${size}x${size}"
    rsvg-convert -w "$size" -h "$size" "$here/affine2d.svg" -o "$here/icons/${size}x${size}/affine2d.png"
done
