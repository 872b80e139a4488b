#!/usr/bin/env bash
# Makes docs/screenshot.png from the real program on a private Xvfb display: opens the star
# example through the menu and the dialog, shows the grid, unchecks «Очищать», rotates the star
# three times and opens «Преобразования», so that the picture shows the menus, the scale and the
# grid. The picture is read from Xvfb's framebuffer, which holds the open menu as well.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup_lib.sh"
root=$(project_root)

ensure_packages "${BUILD_PACKAGES[@]}" xvfb xauth x11-utils xdotool imagemagick qt6-svg-dev
build="$root/build/screenshot"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target affine2d -j"$(nproc)"

fb=$(mktemp -d)
display=:$((200 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -fbdir "$fb" >/dev/null 2>&1 &
xvfb=$!
app=""
trap 'kill $app $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$fb"' EXIT
export DISPLAY=$display
sleep 1
QT_QPA_PLATFORM=xcb "$build/ui/affine2d" &
app=$!
wid=""
for _ in $(seq 100); do
    wid=$(xwininfo -name Form1 -int 2>/dev/null | awk '/Window id:/ {print $4}' || true)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || { echo "no window Form1"; exit 1; }
sleep 1

# Window-relative clicks; the client area starts below the menu bar.
read -r wx wy ww wh < <(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {x=$4}
    /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
menu=$((wh - 458))
click() { xdotool mousemove $((wx + $1)) $((wy + menu + $2)) click 1; sleep 0.4; }

xdotool mousemove $((wx + 15)) $((wy + menu / 2)) click 1; sleep 0.5 # «Файл»
xdotool key Down Return; sleep 1.5                                     # «Отрыть»
xdotool type --delay 10 "$root/examples/star.txt"; xdotool key Return; sleep 1
click 600 450                                                           # close the dialog's leftover completer popup
xdotool key ctrl+g; sleep 0.4                                           # «Сетка»
click 472 24                                                            # «Очищать» off
xdotool mousemove $((wx + 516)) $((wy + menu + 312)) click --repeat 3 1 # select f=
xdotool key ctrl+a; xdotool type "0,25"; sleep 0.2
for _ in 1 2 3; do click 556 292; done                                  # «Поворот»
xdotool mousemove $((wx + 15)) $((wy + menu / 2)) click 1; sleep 0.5    # «Файл»
xdotool key Right Right; sleep 0.5                                      # «Преобразования»
xdotool mousemove 1020 760; sleep 0.5                                  # the pointer off the picture

mkdir -p "$root/docs"
convert "xwd:$fb/Xvfb_screen0" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$root/docs/screenshot.png"
echo "saved $root/docs/screenshot.png (${ww}x${wh})"
