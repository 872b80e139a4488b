#!/usr/bin/env bash
# Installs Affine2D into a scratch prefix, makes its Debian package and unpacks it into a
# scratch root, checks the files and the launcher in both, and starts the unpacked program
# under Xvfb twice: with a fresh folder and home, which must stay empty, then from a read-only
# folder with a home it cannot write to.
# Usage: check_package.sh CMAKE CPACK BUILD_DIR SOURCE_DIR RUN_SMOKE SMOKE_CHECK
# Needs no root and installs nothing into the system. Exits 77 (skipped) only when everything
# else passed and no X server could be started.
set -u
cmake=$1 cpack=$2 build=$3 src=$4 run_smoke=$5 smoke_check=$6
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for tool in desktop-file-validate:desktop-file-utils dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev \
    file:file; do
    command -v "${tool%%:*}" >/dev/null || {
        echo "FAIL: ${tool%%:*} is missing (Debian package ${tool#*:})"
        exit 1
    }
done

scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
# The second start runs as another user when we are root; it must reach the program.
chmod 755 "$scratch"

# The files of an installed tree: ROOT is the prefix (/usr in the package).
check_tree() {
    local root=$1 size desktop
    if ! [ -x "$root/bin/affine2d" ] || ! file -L "$root/bin/affine2d" | grep -q ELF; then
        fail "$root/bin/affine2d is not an executable"
    fi

    desktop=$root/share/applications/affine2d.desktop
    if [ -f "$desktop" ]; then
        # Hints (two main categories, as asked for) are allowed; errors and warnings are not.
        local report
        report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
        echo "$report" | grep -E ': (error|warning):' && fail "the launcher has errors or warnings"
        for line in 'Type=Application' 'Name=Affine2D' 'Exec=affine2d %f' 'Icon=affine2d' \
            'Categories=Education;Graphics;' 'Terminal=false'; do
            grep -qxF "$line" "$desktop" || fail "the launcher lacks the line $line"
        done
        grep -q '^Comment=' "$desktop" || fail "the launcher has no English comment"
        grep -q '^Comment\[ru\]=' "$desktop" || fail "the launcher has no Russian comment"
    else
        fail "no launcher at $desktop"
    fi

    file "$root/share/icons/hicolor/scalable/apps/affine2d.svg" | grep -q 'SVG' \
        || fail "no scalable icon"
    for size in 16 22 24 32 48 64 128 256; do
        file "$root/share/icons/hicolor/${size}x${size}/apps/affine2d.png" \
            | grep -q "PNG image data, $size x $size," || fail "no ${size}x${size} icon"
    done

    local examples=0 f
    for f in "$src"/examples/*.txt; do
        cmp -s "$f" "$root/share/affine2d/examples/$(basename "$f")" \
            || fail "example $(basename "$f") not installed as it is"
        examples=$((examples + 1))
    done
    [ "$examples" -gt 0 ] || fail "no example point files in the source tree"
}

echo "== cmake --install into a scratch prefix"
"$cmake" --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 \
    || { cat "$scratch/install.log"; fail "cmake --install"; }
check_tree "$scratch/prefix"

echo "== cpack -G DEB"
if ! (cd "$build" && "$cpack" -G DEB -B "$scratch/pkg") >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    fail "cpack"
    exit 1
fi
debs=("$scratch"/pkg/affine2d_*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "no single affine2d_*.deb"
    exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# What dpkg-shlibdeps finds, and what Qt loads at run time where it cannot see it.
for pkg in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins qt6-translations-l10n; do
    echo "$depends" | tr ',' '\n' | awk '{ print $1 }' | grep -qxF "$pkg" \
        || fail "the package does not depend on $pkg"
done
[ "$(dpkg-deb -f "$deb" Package)" = affine2d ] || fail "package name"
# Everything in the package belongs to root and lies under /usr.
dpkg-deb -c "$deb" | awk '$2 != "root/root" || $6 !~ /^\.\/usr\// { print; bad = 1 } END { exit bad }' \
    || fail "files not owned by root or outside /usr"
if command -v apt-get >/dev/null; then
    apt-get install -s "$deb" >"$scratch/apt.log" 2>&1 \
        || { cat "$scratch/apt.log"; fail "apt-get could not install the package (simulated)"; }
fi
dpkg-deb -x "$deb" "$scratch/root" || fail "dpkg-deb -x"
check_tree "$scratch/root/usr"

app=$scratch/root/usr/bin/affine2d
# A desktop session has a runtime folder; without one Qt would make one in /tmp.
runtime=$scratch/runtime
mkdir -m 700 "$runtime"
export AFFINE2D_SMOKE_CHECK=$smoke_check

# Writes a script that starts the unpacked program in folder CWD with home HOME, as the rest
# of the arguments say (a user to become, or nothing).
start_script() {
    local script=$1 cwd=$2 home=$3
    shift 3
    cat >"$script" <<EOF
#!/bin/sh
cd "$cwd" || exit 1
export HOME="$home" XDG_RUNTIME_DIR="$runtime"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME
# A session bus that answers no one: with none set, D-Bus would start one for Qt's accessibility
# bridge (dbus-x11's autolaunch) and write its address into the home, which is not the program
# writing. Anything written there now is the program's own.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/no-session-bus"
exec $* "$app"
EOF
    chmod 755 "$script"
}

# Runs the program on a private display through run_smoke.sh; 0, 77 (no X server) or 1.
run_window() {
    "$run_smoke" "$1" "$here/check_window.sh" "$2"
    local rc=$?
    [ "$rc" -eq 0 ] || [ "$rc" -eq 77 ] || rc=1
    return "$rc"
}

echo "== the unpacked program under Xvfb; it finds its icon and writes nothing"
mkdir -p "$scratch/home" "$scratch/cwd"
start_script "$scratch/start.sh" "$scratch/cwd" "$scratch/home"
XDG_DATA_DIRS=$scratch/root/usr/share:/usr/share AFFINE2D_EXPECT_ICON=1 \
    run_window "$scratch/start.sh" "$scratch/window.png"
first=$?
[ "$first" -ne 1 ] || fail "the installed program's window"
written=$(find "$scratch/home" "$scratch/cwd" -mindepth 1)
[ -z "$written" ] || fail "the program wrote into its folder or home: $written"

echo "== again, from a read-only folder with a home it cannot write to"
ro=$scratch/readonly
mkdir -p "$ro/home" "$ro/cwd"
cp "$src"/examples/square.txt "$ro/cwd/"
chmod -R a-w "$ro"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    # Permissions do not hold root back: start it as nobody, which owns neither folder.
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chown 65534 "$runtime"
fi
start_script "$scratch/start_readonly.sh" "$ro/cwd" "$ro/home" "${as_user[@]}"
run_window "$scratch/start_readonly.sh" "$scratch/readonly.png"
second=$?
[ "$second" -ne 1 ] || fail "the program in a read-only folder"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
if [ "$first" -eq 77 ] || [ "$second" -eq 77 ]; then
    echo "SKIP: the files and the package passed; no X server to start the program"
    exit 77
fi
echo "install and package checks passed"
