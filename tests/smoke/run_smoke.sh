#!/usr/bin/env bash
# Starts affine2d on a private Xvfb display, finds its window "Form1", grabs it and checks the
# start picture. Usage: run_smoke.sh AFFINE2D SMOKE_CHECK OUT.png [--figure FILE]
# With --figure, affine2d is given FILE on its command line and the grab must show a figure.
# Exits 77 (skipped) only when no X server can be started.
set -u
app=$1 check=$2 out=$3
shift 3
app_args=() check_args=()
if [ $# -gt 0 ]; then
    [ "$1" = --figure ] && [ $# -eq 2 ] || { echo "usage: $0 AFFINE2D SMOKE_CHECK OUT.png [--figure FILE]"; exit 2; }
    app_args=("$2") check_args=(--figure)
fi

if ! command -v Xvfb >/dev/null || ! command -v xwininfo >/dev/null; then
    echo "SKIP: Xvfb or xwininfo is not installed, no X server to start"; exit 77
fi

# Xvfb takes the first free display number itself and writes it back: two runs at once (the
# smoke tests run in parallel) cannot pick the same one, as they could by looking for locks first.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -f "$display_file"
}
trap cleanup EXIT

for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "SKIP: Xvfb did not start"; exit 77; }
    sleep 0.1
done
[ -s "$display_file" ] || { echo "SKIP: Xvfb chose no display"; exit 77; }
export DISPLAY=":$(head -n 1 "$display_file")"

for _ in $(seq 100); do
    xwininfo -root >/dev/null 2>&1 && break
    kill -0 "$xvfb" 2>/dev/null || { echo "SKIP: Xvfb did not start"; exit 77; }
    sleep 0.1
done
xwininfo -root >/dev/null 2>&1 || { echo "SKIP: Xvfb did not answer"; exit 77; }

# Starts the program and waits for its window; 0 with wid set, 1 when it exited first, 2 when
# no window appeared.
app_log=$(mktemp)
start_app() {
    QT_QPA_PLATFORM=xcb "$app" "${app_args[@]}" 2>"$app_log" &
    app_pid=$!
    wid=""
    for _ in $(seq 200); do
        wid=$(xwininfo -name Form1 -int 2>/dev/null | awk '/Window id:/ {print $4}')
        [ -n "$wid" ] && return 0
        kill -0 "$app_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 2
}

start_app
started=$?
# The X server refused the first connection, though it had just answered ours (seen a few times
# on a loaded machine): the program never ran, so it is started once more.
if [ "$started" -eq 1 ] && grep -q "could not connect to display" "$app_log"; then
    echo "the X server refused the program's connection; starting it once more"
    sleep 0.5
    start_app
    started=$?
fi
cat "$app_log" >&2
rm -f "$app_log"
[ "$started" -ne 1 ] || { echo "FAIL: affine2d exited before showing its window"; exit 1; }
[ "$started" -eq 0 ] || { echo "FAIL: no window named Form1 appeared"; exit 1; }
sleep 1 # let the first paint land

QT_QPA_PLATFORM=xcb "$check" "$wid" "$out" "${check_args[@]}"
