"""The decisions compare.py takes on its own: which big-figure targets are met, how the table
shows them (met, NO, not run and why), and the names it files Google Benchmark's runs under."""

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
    "open_fresh_big": 1.5,
    "read_count_big": 0.75,
    "convert_big": 1.3,
    "open_floor_big": 1.45,
    "open_big_overlapping": 2.5,
    "load_big": 1.0,
    "load_parallel_from_chars_big": 1.2,
    "transform_draw_big": 0.2,
    "transform_draw_big_inside": 1.0,
    "zoom_big": 0.2,
    "fit_big": 0.25,
    "cancel_big": 0.05,
    "window_open_big": 1.8,
    "window_first_transform_big": 0.25,
    "window_undo_big": 0.1,
    "window_redo_big": 0.1,
    "window_base_rss": 40 * MIB,
    "peak_rss_open_big": 40 * MIB + 20 * N_BIG,
    "peak_rss_undo_big": 40 * MIB + 40 * N_BIG,
}
WINDOW = ("window_open_big", "window_first_transform_big", "window_undo_big", "window_redo_big",
          "window_base_rss", "peak_rss_open_big", "peak_rss_undo_big")


def decisions(changes):
    c = dict(MET, **changes)
    return {what: met for what, _, _, _, met in compare.big_targets(c)}


class BigTargets(unittest.TestCase):
    def test_all_met(self):
        got = decisions({})
        self.assertEqual(len(got), 19)
        self.assertTrue(all(got.values()), got)

    def test_each_target(self):
        base = MET["window_base_rss"]
        floor = 1.5 / 1.05
        # (change, the target it decides, met)
        cases = [
            ({"convert_big": 1.25}, "open_big / convert_big", True),
            ({"convert_big": 1.25 - 1e-6}, "open_big / convert_big", False),
            ({"open_floor_big": floor * (1 + 1e-9), "open_fresh_big": 1.45},
             "open_big / open_floor_big", True),
            ({"open_floor_big": floor * (1 - 1e-6), "open_fresh_big": 1.45},
             "open_big / open_floor_big", False),
            ({"open_fresh_big": 1.45 * 1.05 * (1 - 1e-9)}, "open_fresh_big / open_floor_big", True),
            ({"open_fresh_big": 1.45 * 1.05 * (1 + 1e-6)}, "open_fresh_big / open_floor_big",
             False),
            ({"open_big": 1.999, "convert_big": 1.9, "open_floor_big": 1.99,
              "window_open_big": 1.999, "open_fresh_big": 1.999}, "open_big", True),
            ({"open_big": 2.0, "convert_big": 1.9, "open_floor_big": 1.99,
              "window_open_big": 2.0, "open_fresh_big": 2.0}, "open_big", False),
            ({"open_big_overlapping": 3.0}, "open_big_overlapping / open_big", True),
            ({"open_big_overlapping": 3.0 + 1e-6}, "open_big_overlapping / open_big", False),
            ({"load": 0.5}, "load / load_parallel_from_chars", True),
            ({"load": 0.51}, "load / load_parallel_from_chars", False),
            ({"load_big": 1.3}, "load_big / load_parallel_from_chars_big", False),
            ({"transform_draw_big": 0.3}, "transform_draw_big", True),
            ({"transform_draw_big": 0.31}, "transform_draw_big", False),
            ({"transform_draw_big_inside": 1.6}, "transform_draw_big_inside", False),
            ({"zoom_big": 0.2}, "zoom_big / transform_draw_big", True),
            ({"zoom_big": 0.21}, "zoom_big / transform_draw_big", False),
            ({"fit_big": 0.3}, "fit_big / transform_draw_big", True),
            ({"fit_big": 0.31}, "fit_big / transform_draw_big", False),
            ({"cancel_big": 0.2}, "cancel_big", True),
            ({"cancel_big": 0.21}, "cancel_big", False),
            ({"window_open_big": 1.5 * 1.25, "open_fresh_big": 1.52},
             "window_open_big / open_big", True),
            ({"window_open_big": 1.5 * 1.25 + 1e-6, "open_fresh_big": 1.52},
             "window_open_big / open_big", False),
            ({"open_fresh_big": 1.375, "window_open_big": 1.375 * 1.25},
             "window_open_big / open_fresh_big", True),
            ({"open_fresh_big": 1.375, "window_open_big": 1.375 * 1.25 + 1e-6},
             "window_open_big / open_fresh_big", False),
            ({"window_first_transform_big": 0.3},
             "window_first_transform_big / transform_draw_big", True),
            ({"window_first_transform_big": 0.31},
             "window_first_transform_big / transform_draw_big", False),
            ({"window_undo_big": 0.3}, "window_undo_big", True),
            ({"window_undo_big": 0.31}, "window_undo_big", False),
            # The limits are above the empty program, not above zero.
            ({"peak_rss_open_big": base + 24 * N_BIG + 256 * MIB},
             "peak_rss_open_big - window_base_rss", True),
            ({"peak_rss_open_big": base + 24 * N_BIG + 257 * MIB},
             "peak_rss_open_big - window_base_rss", False),
            ({"peak_rss_open_big": 24 * N_BIG + 300 * MIB, "window_base_rss": 50 * MIB,
              "peak_rss_undo_big": 50 * MIB + 40 * N_BIG},
             "peak_rss_open_big - window_base_rss", True),
            ({"peak_rss_undo_big": base + 48 * N_BIG + 256 * MIB},
             "peak_rss_undo_big - window_base_rss", True),
            ({"peak_rss_undo_big": base + 48 * N_BIG + 257 * MIB},
             "peak_rss_undo_big - window_base_rss", False),
            # Small enough a figure that the admission's 80 bytes a point is the lower limit.
            ({"n_big": 10**6, "peak_rss_open_big": base + 20 * 10**6,
              "peak_rss_undo_big": base + 80 * 10**6},
             "peak_rss_undo_big - window_base_rss, within the admission", True),
            ({"n_big": 10**6, "peak_rss_open_big": base + 20 * 10**6,
              "peak_rss_undo_big": base + 80 * 10**6 + 1},
             "peak_rss_undo_big - window_base_rss, within the admission", False),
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
        without = {k: v for k, v in MET.items() if k != "convert_big"}
        self.assertFalse(any("convert_big" in line for line in compare.big_table(without)))

    def test_table_says_met_or_no(self):
        # (change, the row's start, how it ends)
        cases = [
            ({}, "| open_big / open_floor_big |", "| <= 1.05 | met |"),
            ({"open_floor_big": 1.0}, "| open_big / open_floor_big |", "| 1.5000 | <= 1.05 | NO |"),
            ({"convert_big": 1.0}, "| open_big / convert_big |", "| 1.5000 | <= 1.20 | NO |"),
            ({"cancel_big": 0.5}, "| cancel_big |", "| NO |"),
            ({"window_undo_big": 0.5}, "| window_undo_big |", "| 0.5000 s | <= 0.30 s | NO |"),
            ({"window_open_big": 3.0}, "| window_open_big / open_big |", "| 2.0000 | <= 1.25 | NO |"),
            ({"peak_rss_open_big": 40 * MIB + 30 * N_BIG},
             "| peak_rss_open_big - window_base_rss |",
             f"| {30 * N_BIG / MIB:.1f} MiB | <= {(24 * N_BIG + 256 * MIB) / MIB:.1f} MiB | NO |"),
        ]
        for change, start, end in cases:
            with self.subTest(change=change):
                lines = compare.big_table(dict(MET, **change))
                row = [line for line in lines if line.startswith(start)]
                self.assertEqual(len(row), 1, lines)
                self.assertTrue(row[0].endswith(end), row[0])

    def test_table_says_why_a_row_did_not_run(self):
        # The window's figures absent, with its reason: each of its targets says so, and the
        # others still show their figures.
        c = {k: v for k, v in MET.items() if k not in WINDOW}
        c["not_run"] = {k: "no Xvfb" for k in WINDOW}
        lines = compare.big_table(c)
        for what, limit in [("window_open_big / open_big", "<= 1.25"),
                            ("window_undo_big", "<= 0.30 s"),
                            ("peak_rss_undo_big - window_base_rss, within the admission",
                             f"<= {80 * N_BIG / MIB:.1f} MiB")]:
            with self.subTest(what=what):
                row = [line for line in lines if line.startswith(f"| {what} |")]
                self.assertEqual(row, [f"| {what} | not run: no Xvfb | {limit} | - |"])
        self.assertTrue(any(line.startswith("| open_big / convert_big | 1.1538 |")
                            for line in lines), lines)
        self.assertFalse(any(line.startswith("| window_redo_big") for line in lines))

    def test_missing_figures_leave_their_rows_out(self):
        # Without the window's figures and no reason for it (a run without it), and with only
        # its memory unmeasured: the rows it cannot fill are not shown, the rest are.
        without = compare.big_table({k: v for k, v in MET.items() if k not in WINDOW})
        self.assertFalse(any("window" in line for line in without), without)
        partly = {k: v for k, v in MET.items() if k != "peak_rss_undo_big"}
        partly["not_run"] = {"peak_rss_undo_big": "the redo did not settle"}
        rows = {line.split(" | ")[0][2:]: line for line in compare.big_table(partly)[2:]}
        self.assertIn("not run: the redo did not settle",
                      rows["peak_rss_undo_big - window_base_rss"])
        self.assertTrue(rows["peak_rss_open_big - window_base_rss"].endswith("| met |"))
        self.assertTrue(rows["window_undo_big"].endswith("| met |"))

    def test_window_measurement_that_wrote_nothing(self):
        with tempfile.TemporaryDirectory() as folder:
            rows = compare.window_rows(Path(folder) / "window.json", N_BIG)
            self.assertEqual(set(rows), {"not_run"})
            self.assertEqual(set(rows["not_run"]), set(WINDOW))
            written = Path(folder) / "written.json"
            written.write_text(json.dumps({"points": N_BIG, "window_undo_big": 0.1,
                                           "not_run": {"peak_rss_undo_big": "why"}}))
            self.assertEqual(compare.window_rows(written, N_BIG),
                             {"window_undo_big": 0.1, "not_run": {"peak_rss_undo_big": "why"}})
            with self.assertRaises(SystemExit):
                compare.window_rows(written, N_BIG // 2)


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
