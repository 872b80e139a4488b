#!/usr/bin/env bash
# Measures Affine2D side by side with the tools a user would otherwise script: builds the
# benchmarks and the program in Release, generates their point files, runs ours and the peers on
# the same files in one run (medians of several repetitions), times the big figure in the real
# window on a private Xvfb display, and writes build/bench/compare.json, the table
# (build/bench/table.md) and the load plot (build/bench/load.png). Installs what is missing.
#
#   AFFINE2D_BENCH_SIZES        point counts, largest last (default 100000,1000000,10000000)
#   AFFINE2D_BENCH_REPETITIONS  repetitions of each figure (default 5)
#   AFFINE2D_BENCH_CPUS         the CPUs to pin the runs to, as taskset -c takes them (default
#                               the last eight this process may use; "none": no pinning)
#   AFFINE2D_BENCH_BIG          the big figure's point count (default 10^8, halved until the
#                               open fits in the memory available now)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup_lib.sh"
root=$(project_root)

ensure_packages "${BUILD_PACKAGES[@]}" "${BENCH_LIBRARIES[@]}" util-linux \
    python3-numpy python3-pandas python3-pil python3-matplotlib xvfb xdotool
ensure_locale ru_RU.UTF-8 # the decimal-comma load under a comma locale

sizes=${AFFINE2D_BENCH_SIZES:-100000,1000000,10000000}
n=${sizes##*,}
repetitions=${AFFINE2D_BENCH_REPETITIONS:-5}
# Debian's python, whose numpy, pandas and Pillow were installed above.
python=/usr/bin/python3
default_cpus=$("$python" -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[-8:])))')
cpu_list=${AFFINE2D_BENCH_CPUS:-$default_cpus}

# The big figure: the window admits it at 80 bytes a point (its arrays, the snapshot, a
# transform's second arrays, one step of history), and its file (about 21 bytes a line) stays in
# the page cache beside it.
big_fits() {
    local points=$1 available_kib
    available_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
    [ $(((80 + 21) * points)) -le $((available_kib * 1024)) ]
}
if [ -n "${AFFINE2D_BENCH_BIG:-}" ]; then
    n_big=$AFFINE2D_BENCH_BIG
else
    n_big=100000000
    while [ "$n_big" -gt 1000 ] && ! big_fits "$n_big"; do n_big=$((n_big / 2)); done
fi
pin=()
if [ "$cpu_list" != none ]; then pin=(taskset -c "$cpu_list"); fi

build="$root/build/bench"
data="$build/data"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DAFFINE2D_BUILD_BENCH=ON \
    -DAFFINE2D_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target gen_points bench_engine bench_ui peak_rss affine2d -j"$(nproc)"

echo "Generating point files in $data"
for kind in mixed comma spread inside; do
    "$build/bench/gen_points" "$data" "$kind" ${sizes//,/ } >/dev/null
done
echo "Generating the big figure's files ($n_big points)"
for kind in curve inside square_spiral; do
    "$build/bench/gen_points" "$data" "$kind" "$n_big" >/dev/null
done

export QT_QPA_PLATFORM=offscreen
common=(--sizes="$sizes" --big="$n_big" --data_dir="$data" --benchmark_repetitions="$repetitions"
    --benchmark_report_aggregates_only=true --benchmark_out_format=json)
echo "Engine benchmarks"
"${pin[@]}" "$build/bench/bench_engine" "${common[@]}" --benchmark_out="$build/engine.json"
echo "Window benchmarks"
"${pin[@]}" "$build/bench/bench_ui" "${common[@]}" --benchmark_out="$build/ui.json"
echo "Peers: numpy, pandas, Pillow"
"${pin[@]}" "$python" "$root/bench/peers.py" --data_dir "$data" --sizes "$sizes" \
    --repetitions "$repetitions" >"$build/peers.json"
"$build/bench/peak_rss" >"$build/rss_base.json"
"$build/bench/peak_rss" "$data/mixed_$n.v1.txt" "$data/mixed_$n.v1.txt" >"$build/rss_figure.json"
echo "The big figure in the real window"
# A row it cannot measure says why in its JSON; nothing here stops the run.
rm -f "$build/window.json"
"$python" "$root/bench/window_bench.py" --program "$build/ui/affine2d" \
    --file "$data/curve_$n_big.v1.txt" --points "$n_big" --repetitions 3 \
    --cpus "${cpu_list/none/}" --log "$build/window.log" --out "$build/window.json" ||
    echo "the window's measurement failed; the table says its rows did not run"

model=$(lscpu | sed -n 's/^Model name: *//p' | head -n 1)
machine="${model:-unknown CPU}, $(nproc) CPUs, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo) RAM, Linux $(uname -r)"
if [ "$cpu_list" != none ]; then machine+=", runs pinned to CPUs $cpu_list"; fi
"$python" "$root/bench/compare.py" --n "$n" --engine "$build/engine.json" --ui "$build/ui.json" \
    --peers "$build/peers.json" --rss_base "$build/rss_base.json" \
    --rss_figure "$build/rss_figure.json" --n_big "$n_big" --window "$build/window.json" \
    --machine "$machine" \
    --json_out "$build/compare.json" --table_out "$build/table.md" --plot_out "$build/load.png"
echo "Wrote $build/compare.json, $build/table.md and $build/load.png"
