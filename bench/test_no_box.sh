#!/usr/bin/env bash
# A bench row whose window would show a box (here a file with fewer points than its header
# says) records the box as its error and the run goes on to its end: nobody waits on a box.
set -uo pipefail
bench_ui=$1
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
printf 'count=1000\n1;2\n3;4\n' >"$data/mixed_1000.v1.txt"
out=$(QT_QPA_PLATFORM=offscreen timeout 60 "$bench_ui" --sizes=1000 --big=0 --data_dir="$data" \
    --benchmark_min_time=0 --benchmark_filter='OpenCommand/mixed|PointListRowText' 2>&1)
status=$?
if [ "$status" -eq 124 ]; then
    echo "the bench waited: $out"
    exit 1
fi
echo "$out" | grep -q "ERROR OCCURRED: 'error box:" || { echo "no box recorded: $out"; exit 1; }
# The row after the one that met the box ran too.
echo "$out" | grep -q "PointListRowText" || { echo "the run stopped: $out"; exit 1; }
