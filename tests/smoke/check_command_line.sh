#!/usr/bin/env bash
# The program's command line as a terminal sees it: its exit status, and what it says on
# standard error, where there is no display to open and where the display names no server.
# Usage: check_command_line.sh AFFINE2D POINT_FILE
set -u
app=$1 file=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# run STATUS LINES PATTERN [NAME=VALUE...] -- ARGS...: the program run with no display and the
# variables given, ARGS on its command line; it must end with STATUS, LINES lines on standard
# error, the first matching PATTERN.
run() {
    local status=$1 lines=$2 pattern=$3
    shift 3
    local vars=()
    while [ "$1" != -- ]; do vars+=("$1"); shift; done
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$scratch/config" \
        "${vars[@]}" timeout 30 "$app" "$@" >"$scratch/out" 2>"$scratch/err"
    local got=$? said
    said=$(wc -l <"$scratch/err")
    local what="${vars[*]} affine2d $*"
    if [ "$got" -ne "$status" ] || [ "$said" -ne "$lines" ] \
        || { [ "$lines" -gt 0 ] && ! head -n 1 "$scratch/err" | grep -Eq -- "$pattern"; }; then
        echo "FAIL: $what: exit $got (not $status), $said line(s) on stderr (not $lines):"
        sed 's/^/    /' "$scratch/err"
        failures=$((failures + 1))
    else
        echo "ok: $what: exit $got; $(head -n 1 "$scratch/err")"
    fi
}

# No display at all, and a display that names no server: one line, status 1.
run 1 1 '^affine2d: нет дисплея \(DISPLAY не задан\): .+' -- "$file"
run 1 1 '^affine2d: нет дисплея \(DISPLAY=:99999\): .+:99999' DISPLAY=:99999 -- "$file"
run 1 1 '^affine2d: нет дисплея' DISPLAY=:99999 --
run 1 1 '^affine2d: нет дисплея \(QT_QPA_PLATFORM=nonesuch' QT_QPA_PLATFORM=nonesuch -- "$file"
# A wrong call is told before any window, a display or none: the error and the usage, status 2.
run 2 2 '^affine2d: .*один FILE.*2' -- "$file" "$file"
run 2 2 '^affine2d: .*один FILE.*2' QT_QPA_PLATFORM=offscreen -- "$file" "$file"
run 2 2 '^affine2d: .*«no-such-option»' -- --no-such-option
# Help and version answer without a display, on standard output.
run 0 0 '' -- --help
grep -q -- '--version' "$scratch/out" || { echo "FAIL: --help lists no --version"; failures=$((failures + 1)); }
run 0 0 '' -- --version
grep -Eq '^affine2d [0-9]+\.[0-9]+\.[0-9]+$' "$scratch/out" \
    || { echo "FAIL: --version says: $(cat "$scratch/out")"; failures=$((failures + 1)); }
[ ! -e "$scratch/config" ] || { echo "FAIL: settings written: $(find "$scratch/config")"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
