"""The tools a user would otherwise script, timed on the benchmark files.

Prints one JSON object: for each peer and point count, the median seconds of several runs.
Loads run on a warm page cache, as ours do. Run with Debian's /usr/bin/python3, whose numpy,
pandas and Pillow are the ones installed by scripts/bench.sh.
"""

import argparse
import json
import statistics
import sys
import time
from pathlib import Path

import numpy as np
import pandas as pd
from PIL import Image, ImageDraw

# The drawing surface as the window has it, and the world origin at its centre.
WIDTH, HEIGHT = 425, 415
ORIGIN_X, ORIGIN_Y = WIDTH // 2, HEIGHT // 2


def point_file(data_dir, kind, n):
    # The name bench/point_gen.cpp gives its files.
    return Path(data_dir) / f"{kind}_{n}.v1.txt"


def warm(path):
    with open(path, "rb") as f:
        while f.read(1 << 20):
            pass


def median_seconds(run, repetitions):
    times = []
    for _ in range(repetitions):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def load_numpy(path):
    return np.loadtxt(path, delimiter=";", skiprows=1)


def load_pandas(path):
    return pd.read_csv(path, sep=";", skiprows=1, header=None, engine="c")


def transform_numpy(points, repetitions):
    # N x 3 rows [X Y 1] times the rotation by 1.2, as the engine builds it.
    c, s = np.cos(1.2), np.sin(1.2)
    m = np.array([[c, s, 0.0], [-s, c, 0.0], [0.0, 0.0, 1.0]])
    rows = np.ones((len(points), 3))
    rows[:, :2] = points
    out = np.empty_like(rows)
    return median_seconds(lambda: np.matmul(rows, m, out=out), repetitions)


def draw_pillow(points, repetitions):
    # The screen points as the engine projects them (rint rounds half to even, as it does).
    # Pillow 9.4 reads any numpy array as float32, so it gets a list.
    screen = np.empty((len(points), 2), dtype=np.int64)
    screen[:, 0] = np.rint(points[:, 0]).astype(np.int64) + ORIGIN_X
    screen[:, 1] = ORIGIN_Y - np.rint(points[:, 1]).astype(np.int64)
    xy = [tuple(p) for p in screen.tolist()]
    image = Image.new("RGB", (WIDTH, HEIGHT), (239, 239, 239))
    draw = ImageDraw.Draw(image)
    return median_seconds(lambda: draw.line(xy, fill=(0, 0, 0), width=1), repetitions)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--data_dir", required=True)
    parser.add_argument("--sizes", default="100000,1000000,10000000")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--pillow_max", type=int, default=1000000,
                        help="largest point count drawn with Pillow")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]

    result = {"load_numpy": {}, "load_pandas": {}, "transform_numpy": {}, "draw_pillow": {}}
    for n in sizes:
        path = point_file(args.data_dir, "mixed", n)
        warm(path)
        result["load_numpy"][n] = median_seconds(lambda: load_numpy(path), args.repetitions)
        result["load_pandas"][n] = median_seconds(lambda: load_pandas(path), args.repetitions)
        points = load_pandas(path).to_numpy()
        if points.shape != (n, 2):
            sys.exit(f"{path}: pandas read {points.shape}, expected ({n}, 2)")
        result["transform_numpy"][n] = transform_numpy(points, args.repetitions)
        del points
        if n <= args.pillow_max:
            inside = load_pandas(point_file(args.data_dir, "inside", n)).to_numpy()
            result["draw_pillow"][n] = draw_pillow(inside, args.repetitions)
        print(f"peers: {n} points done", file=sys.stderr)
    json.dump(result, sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()
