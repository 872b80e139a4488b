"""Puts one run of the benchmarks and their peers side by side.

Reads the JSON of bench_engine and bench_ui (Google Benchmark, medians of repetitions), of
peers.py, of peak_rss with and without a figure, and of window_bench.py (the big figure in the
real window, its times and its memory); prints the table,
and writes it as Markdown, the comparison as one JSON object, and a plot of load time against
point count.
"""

import argparse
import json
import sys
import textwrap
from pathlib import Path

UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def benchmark_seconds(paths):
    """run name -> seconds per iteration: the median of the repetitions when there are some,
    else the mean of the plain runs."""
    medians, plain = {}, {}
    for path in paths:
        for b in json.loads(Path(path).read_text())["benchmarks"]:
            if b.get("error_occurred"):
                sys.exit(f"{path}: {b['name']} failed: {b.get('error_message')}")
            # "Name/args[/iterations:1][/repeats:3]/real_time" -> "Name/args"
            name = "/".join(part for part in b["run_name"].split("/")
                            if part not in ("real_time", "manual_time")
                            and not part.startswith(("repeats:", "iterations:")))
            seconds = b["real_time"] * UNIT_SECONDS[b["time_unit"]]
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[name] = seconds
            else:
                plain.setdefault(name, []).append(seconds)
    result = {name: sum(v) / len(v) for name, v in plain.items()}
    result.update(medians)
    return result


class Scaled:
    """A figure measured at a smaller count and scaled linearly to n; the cost per point of
    these peers does not depend on the count."""

    def __init__(self, by_count, n):
        counts = sorted(int(c) for c in by_count)
        if not counts:
            self.seconds, self.measured = None, None
            return
        measured = max([c for c in counts if c <= n] or counts)
        self.seconds = by_count[measured] * n / measured
        self.measured = measured


def figure_at(seconds, name, n, smaller=None):
    """The figure of name/n, or the largest smaller count's scaled to n when allowed."""
    if f"{name}/{n}" in seconds:
        return seconds[f"{name}/{n}"], n
    if smaller:
        prefix = name + "/"
        by_count = {int(k[len(prefix):]): v for k, v in seconds.items()
                    if k.startswith(prefix) and k[len(prefix):].isdigit()}
        scaled = Scaled(by_count, n)
        if scaled.seconds is not None:
            return scaled.seconds, scaled.measured
    sys.exit(f"no result for {name}/{n}")


MIB = 2**20


def target_list(c):
    """Every big-figure target, in the table's order: (what, the figures it needs, its value
    from them, its limit, unit, whether the value must stay below the limit)."""
    n = c.get("n_big") or 0

    def ratio(a, b):
        return lambda: c[a] / c[b]

    def value(a):
        return lambda: c[a]

    def above(a, base):
        return lambda: (c[a] - c[base]) / MIB

    open_rss = ("peak_rss_open_big", "window_base_rss", "n_big")
    undo_rss = ("peak_rss_undo_big", "window_base_rss", "n_big")
    return [
        ("open_big / convert_big", ("open_big", "convert_big"), ratio("open_big", "convert_big"),
         1.2, "", False),
        ("open_big / open_floor_big", ("open_big", "open_floor_big"),
         ratio("open_big", "open_floor_big"), 1.05, "", False),
        # The first open of a file writes its figure into new pages, as the floor does.
        ("open_fresh_big / open_floor_big", ("open_fresh_big", "open_floor_big"),
         ratio("open_fresh_big", "open_floor_big"), 1.05, "", False),
        ("open_big", ("open_big",), value("open_big"), 2.0, "s", True),
        ("open_big_overlapping / open_big", ("open_big_overlapping", "open_big"),
         ratio("open_big_overlapping", "open_big"), 2.0, "", False),
        ("load / load_parallel_from_chars", ("load", "load_parallel_from_chars"),
         ratio("load", "load_parallel_from_chars"), 1.0, "", False),
        ("load_big / load_parallel_from_chars_big", ("load_big", "load_parallel_from_chars_big"),
         ratio("load_big", "load_parallel_from_chars_big"), 1.0, "", False),
        ("transform_draw_big", ("transform_draw_big",), value("transform_draw_big"), 0.3, "s",
         False),
        ("transform_draw_big_inside", ("transform_draw_big_inside",),
         value("transform_draw_big_inside"), 1.5, "s", False),
        # A view's redraw does no more work than a transform's; the fit finds the box kept with
        # the figure instead of a pass over it.
        ("zoom_big / transform_draw_big", ("zoom_big", "transform_draw_big"),
         ratio("zoom_big", "transform_draw_big"), 1.0, "", False),
        ("fit_big / transform_draw_big", ("fit_big", "transform_draw_big"),
         ratio("fit_big", "transform_draw_big"), 1.5, "", False),
        ("cancel_big", ("cancel_big",), value("cancel_big"), 0.2, "s", False),
        ("save_big / open_big", ("save_big", "open_big"), ratio("save_big", "open_big"), 1.5, "",
         False),
        ("save_big / save_floor_big", ("save_big", "save_floor_big"),
         ratio("save_big", "save_floor_big"), 1.1, "", False),
        # The engine's save alone, without the window's job around it.
        ("save_file_big / save_floor_big", ("save_file_big", "save_floor_big"),
         ratio("save_file_big", "save_floor_big"), 1.1, "", False),
        ("cancel_save_big", ("cancel_save_big",), value("cancel_save_big"), 0.2, "s", False),
        # Our shortest digits are kept where they take at most 1 / 1.2 of the best library's
        # time (std::to_chars, {fmt}) on the same numbers; the file's own text beside to_chars'
        # digits with the reader's check that the file needs.
        ("digits_figure / digits_figure_library", ("digits_figure", "digits_figure_library"),
         ratio("digits_figure", "digits_figure_library"), 1 / 1.2, "", False),
        ("digits_random / digits_random_library", ("digits_random", "digits_random_library"),
         ratio("digits_random", "digits_random_library"), 1 / 1.2, "", False),
        ("exact_figure / exact_figure_checked", ("exact_figure", "exact_figure_checked"),
         ratio("exact_figure", "exact_figure_checked"), 1 / 1.2, "", False),
        ("exact_random / exact_random_checked", ("exact_random", "exact_random_checked"),
         ratio("exact_random", "exact_random_checked"), 1 / 1.2, "", False),
        ("window_open_big / open_big", ("window_open_big", "open_big"),
         ratio("window_open_big", "open_big"), 1.25, "", False),
        # The window's open is a first one: held also to the offscreen open into new pages.
        ("window_open_big / open_fresh_big", ("window_open_big", "open_fresh_big"),
         ratio("window_open_big", "open_fresh_big"), 1.25, "", False),
        ("window_first_transform_big / transform_draw_big",
         ("window_first_transform_big", "transform_draw_big"),
         ratio("window_first_transform_big", "transform_draw_big"), 1.5, "", False),
        # The first transform's new figure is new memory (the second's reuses freed pages): held
        # to the rotation plus writing 16 bytes a point into new pages on the same threads.
        ("window_first_transform_big / (transform_draw_big + first_touch_big)",
         ("window_first_transform_big", "transform_draw_big", "first_touch_big"),
         lambda: c["window_first_transform_big"] / (c["transform_draw_big"] + c["first_touch_big"]),
         1.5, "", False),
        ("window_undo_big", ("window_undo_big",), value("window_undo_big"), 0.3, "s", False),
        ("peak_rss_open_big - window_base_rss", open_rss,
         above("peak_rss_open_big", "window_base_rss"), (24 * n + 256 * MIB) / MIB, "MiB", False),
        ("peak_rss_undo_big - window_base_rss", undo_rss,
         above("peak_rss_undo_big", "window_base_rss"), (48 * n + 256 * MIB) / MIB, "MiB", False),
        # What the window counts a figure at before it opens one.
        ("peak_rss_undo_big - window_base_rss, within the admission", undo_rss,
         above("peak_rss_undo_big", "window_base_rss"), 80 * n / MIB, "MiB", False),
    ]


def has(c, key):
    return c.get(key) is not None and (key != "n_big" or c[key] > 0)


def big_targets(c):
    """The big figure's targets: (what, value, limit, unit, met) for each one whose figures the
    comparison holds."""
    rows = []
    for what, keys, value, limit, unit, strict in target_list(c):
        if all(has(c, k) for k in keys):
            v = value()
            rows.append((what, v, limit, unit, v < limit if strict else v <= limit))
    return rows


def big_not_run(c):
    """The targets that could not be measured, and why: (what, limit, unit, reason) for each one
    missing a figure whose measurement said why it did not run. A target whose figures are
    simply absent (a run without the big rows) is left out."""
    reasons = c.get("not_run") or {}
    rows = []
    for what, keys, _, limit, unit, _ in target_list(c):
        missing = [k for k in keys if not has(c, k)]
        reason = next((reasons[k] for k in missing if k in reasons), None)
        if missing and reason:
            rows.append((what, limit, unit, reason))
    return rows


def big_table(c):
    """The Markdown lines of the big figure's targets."""
    lines = [f"| at {c['n_big']:,} points (curve file; inside where said) | value | target | met |",
             "|---|---:|---:|:---:|"]

    def shown(v, unit):
        return f"{v:.1f} MiB" if unit == "MiB" else f"{v:.4f} {unit}".strip()

    def bound(limit, unit, strict):
        sign = "<" if strict else "<="
        return f"{sign} {limit:.1f} MiB" if unit == "MiB" else f"{sign} {limit:.2f} {unit}".strip()

    met = {row[0]: row for row in big_targets(c)}
    not_run = {row[0]: row for row in big_not_run(c)}
    for what, _, _, limit, unit, strict in target_list(c):
        if what in met:
            lines.append(f"| {what} | {shown(met[what][1], unit)} | {bound(limit, unit, strict)} "
                         f"| {'met' if met[what][4] else 'NO'} |")
        elif what in not_run:
            lines.append(f"| {what} | not run: {not_run[what][3]} | {bound(limit, unit, strict)} "
                         f"| - |")
    # Beside the open's targets, what converting the numbers comes to against reading the
    # bytes; and the redo, which has no target of its own.
    if c.get("convert_big") is not None and c.get("read_count_big") is not None:
        floor = c["convert_big"] / c["read_count_big"]
        lines.append(f"| convert_big / read_count_big (the numbers converted, nothing stored) "
                     f"| {floor:.4f} | no target | - |")
    if c.get("window_redo_big") is not None:
        lines.append(f"| window_redo_big | {c['window_redo_big']:.4f} s | no target | - |")
    for key, what in (("open_big_overlapping", "the open command, square spiral file"),
                      ("draw_big_overlapping", "the engine's redraw, square spiral file")):
        if c.get(key) is not None:
            lines.append(f"| {key} ({what}) | {c[key]:.4f} s | no target | - |")
    return lines


WINDOW_ROWS = ("window_open_big", "window_first_transform_big", "window_undo_big",
               "window_redo_big", "window_base_rss", "peak_rss_open_big", "peak_rss_undo_big")


def window_rows(path, n_big):
    """The window's rows from window_bench.py's JSON, and "not_run" with why for the ones it
    could not measure (all of them when it wrote nothing)."""
    if not Path(path).is_file():
        return {"not_run": {k: f"the window's measurement wrote no {path}" for k in WINDOW_ROWS}}
    window = json.loads(Path(path).read_text())
    if window.get("points") != n_big:
        sys.exit(f"{path}: the window opened {window.get('points')} points, expected {n_big}")
    rows = {k: window[k] for k in WINDOW_ROWS if k in window}
    if window.get("not_run"):
        rows["not_run"] = window["not_run"]
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--n", type=int, default=10_000_000)
    parser.add_argument("--engine", required=True)
    parser.add_argument("--ui", required=True)
    parser.add_argument("--peers", required=True)
    parser.add_argument("--rss_base", required=True)
    parser.add_argument("--rss_figure", required=True)
    parser.add_argument("--n_big", type=int, default=0,
                        help="the big figure's point count; 0: the run has no big rows")
    parser.add_argument("--window", help="window_bench.py's measurements of the big figure")
    parser.add_argument("--machine", default="")
    parser.add_argument("--json_out", required=True)
    parser.add_argument("--table_out", required=True)
    parser.add_argument("--plot_out", required=True)
    args = parser.parse_args()
    n = args.n

    ours = benchmark_seconds([args.engine, args.ui])
    peers = json.loads(Path(args.peers).read_text())
    peers = {k: {int(c): s for c, s in v.items()} for k, v in peers.items()}
    base = json.loads(Path(args.rss_base).read_text())
    figure = json.loads(Path(args.rss_figure).read_text())
    if figure["points"] != n:
        sys.exit(f"peak_rss loaded {figure['points']} points, expected {n}")

    notes = {}

    def peer(key):
        if n in peers[key]:
            return peers[key][n]
        scaled = Scaled(peers[key], n)
        if scaled.seconds is None:
            sys.exit(f"no result for {key}")
        notes[key] = scaled.measured
        return scaled.seconds

    def our(key, name, smaller=False):
        seconds, measured = figure_at(ours, name, n, smaller)
        if measured != n:
            notes[key] = measured
        return seconds

    compare = {
        "n": n,
        "load": our("load", "LoadFromFile/mixed"),
        "load_from_chars": our("load_from_chars", "LoadFromChars/mixed"),
        "save": our("save", "SavePointFile/mixed"),
        "svg_big": our("svg_big", "SaveSvgPicture/mixed"),
        # The save runs on one thread; so does the load it is held to, where the run has it.
        "load_one_thread": (our("load_one_thread", "LoadFromFile/mixed_one_thread")
                            if f"LoadFromFile/mixed_one_thread/{n}" in ours
                            else our("load_one_thread", "LoadFromFile/mixed")),
        "load_numpy": peer("load_numpy"),
        "load_pandas": peer("load_pandas"),
        "transform": our("transform", "Rotate"),
        "transform_plain_ld": our("transform_plain_ld", "PlainLongDouble"),
        "transform_numpy": peer("transform_numpy"),
        "draw_inside": our("draw_inside", "Draw/inside"),
        "draw_qpainter": our("draw_qpainter", "QPainterPolyline/inside", smaller=True),
        "draw_pillow": peer("draw_pillow"),
        "draw_spread": our("draw_spread", "Draw/spread"),
        "draw_spread_qpainter": our("draw_spread_qpainter", "QPainterPolyline/spread"),
        "rebuild": our("rebuild", "FormCreate/mixed"),
        "undo": ours.get(f"Undo/{n}"),
        "redo": ours.get(f"Redo/{n}"),
        "peak_rss": figure["vm_hwm"],
        "reopen_peak_rss": figure.get("reopen_vm_hwm"),
        "base_rss": base["vm_hwm"],
        "load_parallel_from_chars": our("load_parallel_from_chars", "LoadParallelFromChars/mixed"),
    }
    for kind in ("figure", "random"):
        libraries = [ours.get(f"ShortestDigits/{lib}/{kind}") for lib in ("to_chars", "fmt")]
        if ours.get(f"ShortestDigits/ours/{kind}") and all(libraries):
            compare[f"digits_{kind}"] = ours[f"ShortestDigits/ours/{kind}"]
            compare[f"digits_{kind}_library"] = min(libraries)
        if ours.get(f"ExactDigits/ours/{kind}") and ours.get(f"ExactDigits/to_chars_checked/{kind}"):
            compare[f"exact_{kind}"] = ours[f"ExactDigits/ours/{kind}"]
            compare[f"exact_{kind}_checked"] = ours[f"ExactDigits/to_chars_checked/{kind}"]
    n_big = args.n_big
    if n_big:
        def big(name):
            key = f"{name}/{n_big}"
            if key not in ours:
                sys.exit(f"no result for {key}")
            return ours[key]

        compare.update({
            "n_big": n_big,
            "open_big": big("OpenCommand/curve"),
            "open_fresh_big": big("OpenFresh/curve"),
            "read_count_big": big("ReadAndCountLinesParallel/curve"),
            "convert_big": big("ConvertLinesParallel/curve"),
            "load_big": big("LoadFromFile/curve"),
            "load_parallel_from_chars_big": big("LoadParallelFromChars/curve"),
            "transform_draw_big": big("RotateDraw/curve"),
            "transform_draw_big_inside": big("RotateDraw/inside"),
            "zoom_big": big("ZoomDraw/curve"),
            "fit_big": big("FitDraw/curve"),
            "cancel_big": big("CancelOpen/curve"),
            "open_floor_big": big("OpenFloor/curve"),
            "first_touch_big": big("FirstTouch/curve"),
            "save_big": big("SaveCommand/curve"),
            # The save overlaps its digits and its disk: its floor is the slower of the two.
            "save_floor_big": max(big("FormatLines/curve"), big("WriteSync/curve")),
            "save_format_big": big("FormatLines/curve"),
            "save_write_sync_big": big("WriteSync/curve"),
            # The digits again with the disk writing beside them: what the disk's traffic costs
            # them on this machine, beyond any overlap.
            "save_format_beside_write_big": big("FormatLinesBesideWrite/curve"),
            "cancel_save_big": big("CancelSave/curve"),
            "save_file_big": ours.get(f"SavePointFile/curve/{n_big}"),
            "open_big_overlapping": big("OpenCommand/square_spiral"),
            "draw_big_overlapping": big("Draw/square_spiral"),
        })
        if args.window:
            compare.update(window_rows(args.window, n_big))
    Path(args.json_out).write_text(json.dumps(compare, indent=1) + "\n")

    # The lines of the table: ours, the peer, and the target on ours / peer where the issue
    # sets one.
    c = compare
    rows = [
        ("load", "load_from_chars", 0.7),
        ("load", "load_numpy", 0.4),
        ("load", "load_pandas", 1 / 3),
        ("save", "load_one_thread", 1.0),
        ("svg_big", "save", 1.5),
        ("transform", "transform_plain_ld", 1.25),
        ("transform", "transform_numpy", 0.5),
        ("draw_inside", "draw_qpainter", 0.1),
        ("draw_inside", "draw_pillow", 1.0),
        ("draw_spread", "draw_spread_qpainter", 0.5),
    ]
    lines = []

    def label(key):
        return key + (f" (scaled from {notes[key]:,})" if key in notes else "")

    header = ("| ours | s | ns a point | peer | s | ns a point | ours / peer | target | met |\n"
              "|---|---:|---:|---|---:|---:|---:|---:|:---:|")
    lines.append(header)
    for mine, theirs, target in rows:
        ratio = c[mine] / c[theirs]
        lines.append(
            f"| {label(mine)} | {c[mine]:.4f} | {c[mine] / n * 1e9:.2f} | {label(theirs)} "
            f"| {c[theirs]:.4f} | {c[theirs] / n * 1e9:.2f} | {ratio:.2f} | <= {target:.2f} "
            f"| {'yes' if ratio <= target else 'NO'} |")

    per_point = (c["peak_rss"] - c["base_rss"]) / n
    lines.append("")
    lines.append("| more, ours | s | ns each | each | what |")
    lines.append("|---|---:|---:|---|---|")

    def more(name, what, per=n, each="point"):
        if name in ours:
            s = ours[name]
            lines.append(f"| {name} | {s:.6f} | {s / per * 1e9:.2f} | {each} | {what} |")

    more(f"StrToFloat/mixed/{n}", "number reader", 2 * n, "number")
    more(f"StrToFloat/comma/{n}", "number reader, decimal comma under the C locale", 2 * n,
         "number")
    more(f"LoadFromFile/comma/{n}", "decimal-comma file under the C locale (rewritten fields)")
    more(f"LoadFromFile/comma_ru_RU/{n}", "decimal-comma file under ru_RU")
    more(f"LoadFromFile/spread/{n}", "coordinates within +-1e6")
    more(f"ReadAndCountLines/mixed/{n}", "reading the file and counting its lines")
    for t in ("Translate", "Scale", "Reflect"):
        more(f"{t}/{n}", "with the overflow check")
    more(f"Project/inside/{n}", "projection alone")
    more(f"OpenCommand/mixed/{n}", "open command: load, snapshot, rebuild")
    more(f"FormCreate/inside/{n}", "view rebuild, figure inside the surface")
    for name, what in (("RotateAndRecord", "rotate, its step recorded, redraw"),
                       ("Undo", "undo: the step's figure shared, and a redraw"),
                       ("Redo", "redo: the step's figure shared, and a redraw")):
        more(f"{name}/{n}", what)
    more(f"PointListRowText/{n}", "one row's text of the point list", 1, "row")
    for size in sorted({int(k.split("/")[-1]) for k in ours if k.startswith("PointListPopupOpen/")}):
        more(f"PointListPopupOpen/{size}", f"point-list popup, first opening at {size:,} rows", 1,
             "opening")
    for size in sorted({int(k.split("/")[-1]) for k in ours if k.startswith("PointListRefill/")}):
        more(f"PointListRefill/{size}", f"point-list refill, {size:,} points", 1, "refill")
    lines.append("")
    lines.append(f"Peak resident memory at {n:,} points: {c['peak_rss'] / 2**20:.1f} MiB, "
                 f"with no figure {c['base_rss'] / 2**20:.1f} MiB: {per_point:.1f} bytes a point "
                 f"above it (target <= 50: {'yes' if per_point <= 50 else 'NO'}).")
    if c.get("reopen_peak_rss"):
        lines.append(f"Re-opening the same file over it peaks at {c['reopen_peak_rss'] / 2**20:.1f} "
                     f"MiB (the first open: {c['peak_rss'] / 2**20:.1f} MiB).")
    refills = sorted((int(k.split("/")[-1]), v) for k, v in ours.items()
                     if k.startswith("PointListRefill/"))
    if len(refills) > 1:
        ratio = refills[-1][1] / refills[0][1]
        lines.append(f"Point-list refill at {refills[-1][0]:,} points / at {refills[0][0]:,}: "
                     f"{ratio:.2f} (independent of N: {'yes' if ratio < 2 else 'NO'}).")
    if n_big:
        lines.append("")
        lines.extend(big_table(c))
        lines.append("")
    if args.machine:
        lines.append(f"Machine: {args.machine}.")
    table = "\n".join(lines) + "\n"
    Path(args.table_out).write_text(table)
    print(table)

    plot(ours, peers, args.plot_out, args.machine)


def plot(ours, peers, path, machine):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    def series(prefix):
        points = sorted((int(k[len(prefix):]), v) for k, v in ours.items()
                        if k.startswith(prefix) and k[len(prefix):].isdigit())
        return [p[0] for p in points], [p[1] for p in points]

    fig, ax = plt.subplots(figsize=(7, 4.5), dpi=110)
    for label, (xs, ys), style in [
        ("Affine2D LoadFromFile", series("LoadFromFile/mixed/"), "o-"),
        ("std::from_chars reference", series("LoadFromChars/mixed/"), "s--"),
        ("std::from_chars reference, load's threads", series("LoadParallelFromChars/mixed/"),
         "d-."),
        ("read + count lines", series("ReadAndCountLines/mixed/"), ":"),
    ]:
        if xs:
            ax.plot(xs, ys, style, label=label)
    for key, label, style in [("load_numpy", "numpy.loadtxt", "^-"),
                              ("load_pandas", "pandas.read_csv (C engine)", "v-")]:
        xs = sorted(peers[key])
        ax.plot(xs, [peers[key][x] for x in xs], style, label=label)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("points in the file")
    ax.set_ylabel("load time, s (median, warm page cache)")
    # The machine line can be long; wrap it rather than let it run off the figure.
    wrapped = "\n".join(textwrap.wrap(machine, 80)) if machine else ""
    ax.set_title("Loading a point file" + (f"\n{wrapped}" if wrapped else ""), fontsize=10)
    ax.grid(True, which="both", alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(path)


if __name__ == "__main__":
    main()
