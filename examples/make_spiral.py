#!/usr/bin/env python3
"""Writes spiral.txt: an Archimedean spiral r = b * t of 10000 points, six turns out to
radius 190, so that it fits the 425 x 415 drawing area with the origin at its centre."""

import math
from pathlib import Path

COUNT = 10000
TURNS = 6
RADIUS = 190.0


def main() -> None:
    end = TURNS * 2 * math.pi
    lines = [f"N={COUNT}"]
    for i in range(COUNT):
        t = end * i / (COUNT - 1)
        r = RADIUS * t / end
        # Rounded first, and + 0.0, so that no coordinate is written as "-0.0000".
        x = round(r * math.cos(t), 4) + 0.0
        y = round(r * math.sin(t), 4) + 0.0
        lines.append(f"{x:.4f};{y:.4f}")
    Path(__file__).with_name("spiral.txt").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
