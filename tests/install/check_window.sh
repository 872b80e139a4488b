#!/usr/bin/env bash
# The window check that run_smoke.sh runs, for the installed program: the start picture, and
# with AFFINE2D_EXPECT_ICON set, the icon that the program found through the icon theme.
# Usage: check_window.sh WINDOW_ID OUT.png; AFFINE2D_SMOKE_CHECK names smoke_check.
set -u
"$AFFINE2D_SMOKE_CHECK" "$1" "$2" || exit 1
if [ -n "${AFFINE2D_EXPECT_ICON:-}" ]; then
    xprop -id "$1" _NET_WM_ICON | grep -q 'Icon (' || { echo "FAIL: the window has no icon"; exit 1; }
    echo "window icon found"
fi
