"""The decisions compare.py takes on its own: which big-figure targets are met, and the names
it files Google Benchmark's runs under."""

import json
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import compare  # noqa: E402

MIB = 2**20
N_BIG = 100_000_000

# A run that meets every target, with a margin.
MET = {
    "n_big": N_BIG,
    "load": 0.4,
    "load_parallel_from_chars": 0.5,
    "open_big": 1.5,
    "read_count_big": 0.75,
    "load_big": 1.0,
    "load_parallel_from_chars_big": 1.2,
    "transform_draw_big": 0.2,
    "transform_draw_big_inside": 1.0,
    "cancel_big": 0.05,
    "base_rss": 60 * MIB,
    "peak_rss_big": 60 * MIB + 30 * N_BIG,
}


def decisions(changes):
    c = dict(MET, **changes)
    return {what: met for what, _, _, _, met in compare.big_targets(c)}


class BigTargets(unittest.TestCase):
    def test_all_met(self):
        got = decisions({})
        self.assertEqual(len(got), 8)
        self.assertTrue(all(got.values()), got)

    def test_each_target(self):
        # (change, the target it decides, met)
        cases = [
            ({"open_big": 0.75 * 2.5}, "open_big / read_count_big", True),
            ({"open_big": 0.75 * 2.5 + 1e-6}, "open_big / read_count_big", False),
            ({"open_big": 1.999, "read_count_big": 1.0}, "open_big", True),
            ({"open_big": 2.0, "read_count_big": 1.0}, "open_big", False),
            ({"load": 0.5}, "load / load_parallel_from_chars", True),
            ({"load": 0.51}, "load / load_parallel_from_chars", False),
            ({"load_big": 1.3}, "load_big / load_parallel_from_chars_big", False),
            ({"transform_draw_big": 0.3}, "transform_draw_big", True),
            ({"transform_draw_big": 0.31}, "transform_draw_big", False),
            ({"transform_draw_big_inside": 1.6}, "transform_draw_big_inside", False),
            ({"cancel_big": 0.2}, "cancel_big", True),
            ({"cancel_big": 0.21}, "cancel_big", False),
            # The limit is above the empty program, not above zero.
            ({"peak_rss_big": 60 * MIB + 40 * N_BIG + 256 * MIB}, "peak_rss_big - base_rss", True),
            ({"peak_rss_big": 60 * MIB + 40 * N_BIG + 257 * MIB}, "peak_rss_big - base_rss",
             False),
            ({"peak_rss_big": 40 * N_BIG + 300 * MIB, "base_rss": 50 * MIB},
             "peak_rss_big - base_rss", True),
        ]
        for change, what, met in cases:
            with self.subTest(change=change):
                got = decisions(change)
                self.assertEqual(got[what], met)
                others = {k: v for k, v in got.items() if k != what}
                self.assertTrue(all(others.values()), others)

    def test_no_big_run(self):
        small = {k: v for k, v in MET.items() if k in ("load", "load_parallel_from_chars")}
        self.assertEqual([r[0] for r in compare.big_targets(small)],
                         ["load / load_parallel_from_chars"])

    def test_table_shows_the_conversion_beside_the_open(self):
        lines = compare.big_table(dict(MET, convert_big=1.5))
        row = next(line for line in lines if line.startswith("| convert_big / read_count_big"))
        self.assertIn("| 2.0000 | no target |", row)
        self.assertFalse(any(line.startswith("| convert_big") for line in compare.big_table(MET)))

    def test_table_says_no(self):
        lines = compare.big_table(dict(MET, cancel_big=0.5))
        row = next(line for line in lines if line.startswith("| cancel_big "))
        self.assertTrue(row.endswith("| NO |"), row)


class RunNames(unittest.TestCase):
    def test_suffixes_dropped(self):
        runs = [
            {"run_name": "CancelOpen/curve/1000/iterations:1/repeats:3/manual_time",
             "run_type": "aggregate", "aggregate_name": "median", "real_time": 84.0,
             "time_unit": "ms"},
            {"run_name": "CancelOpen/curve/1000/iterations:1/repeats:3/manual_time",
             "run_type": "aggregate", "aggregate_name": "mean", "real_time": 99.0,
             "time_unit": "ms"},
            {"run_name": "Rotate/1000/real_time", "run_type": "iteration", "real_time": 2.0,
             "time_unit": "us"},
        ]
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "runs.json"
            path.write_text(json.dumps({"benchmarks": runs}))
            seconds = compare.benchmark_seconds([path])
        self.assertEqual(seconds, {"CancelOpen/curve/1000": 0.084, "Rotate/1000": 2e-6})


if __name__ == "__main__":
    unittest.main()
