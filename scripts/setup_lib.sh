# Shared by the set-up scripts: installs what is missing, and only that. Safe to run again.

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages given that are not installed yet; apt-get update runs only
# when something is missing.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# What building and running the program needs (Qt's own dialogs and buttons speak Russian
# through qt6-translations-l10n).
BUILD_PACKAGES=(build-essential cmake qt6-base-dev libgl-dev fonts-dejavu-core qt6-translations-l10n)
# What the benchmarks link beyond the program's packages (the suite builds them too): Google
# Benchmark, and {fmt}, whose shortest digits are a peer of the save's.
BENCH_LIBRARIES=(libbenchmark-dev libfmt-dev)
# What the test suite needs beyond that (Qt's SVG module and poppler's pdftoppm render the
# exported SVG and PDF again).
TEST_PACKAGES=(xvfb xauth x11-utils locales desktop-file-utils dpkg-dev file qt6-svg-dev poppler-utils
    "${BENCH_LIBRARIES[@]}")

# Generates a locale (for instance ru_RU.UTF-8) when the system does not have it yet.
ensure_locale() {
    local name=$1 # e.g. ru_RU.UTF-8
    local normal
    normal=$(echo "$name" | sed 's/UTF-8/utf8/')
    if ! locale -a 2>/dev/null | grep -qx "$normal"; then
        ensure_packages locales
        as_root localedef -i "${name%%.*}" -f UTF-8 "$name"
    fi
}

project_root() {
    cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd
}
