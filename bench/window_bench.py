"""The big figure in the real window, measured from outside the program.

Starts a private Xvfb display, whose screen it reads straight from Xvfb's framebuffer file, and in
it the program itself (ui/affine2d, no command-line file, the xcb platform), a new one for each
repetition. It drives the program with xdotool as a user would: Ctrl+O, the file's path typed into
the open dialog and Return; «Поворот»; Ctrl+Z; Ctrl+Shift+Z. Each step is timed from the moment
its key or click has been sent until the drawing area shows its final picture: the picture that
then stays, with the program idle (a progress dialog over the drawing area, or a picture still
being painted, is not the end). The peak resident memory (VmHWM) is read from /proc with no
figure, after the open and after the redo.

Writes one JSON object: the times in seconds, medians over the repetitions (window_open_big,
window_first_transform_big, window_undo_big, window_redo_big); the peaks in bytes, the largest
over them (window_base_rss, peak_rss_open_big, peak_rss_undo_big); and under "not_run" each row
that could not be measured, with why. It never waits on the program for ever: every step has
a timeout, a box the program shows ends the run, and each program run is killed at its end.
"""

import argparse
import json
import mmap
import os
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

TIMES = ("window_open_big", "window_first_transform_big", "window_undo_big", "window_redo_big")
PEAKS = ("window_base_rss", "peak_rss_open_big", "peak_rss_undo_big")

# The window's layout at scale 1 (ui/form1_layout.cpp): the client area below the menu bar, the
# drawing area in it and the centre of «Поворот». The drawing area is read without its last 16
# pixels each way, where the scroll bars lie over it.
CLIENT_WIDTH, CLIENT_HEIGHT = 670, 458
AREA = (8, 8, 425 - 16, 415 - 16)
ROTATE_BUTTON = (456 + 16 + 169 // 2, 272 + 8 + 25 // 2)

# A picture is final once it has stayed this long with the program idle: no more than this
# share of one CPU used meanwhile (a text caret's blinking costs next to nothing).
QUIET_SECONDS = 0.5
IDLE_SHARE = 0.1
POLL_SECONDS = 0.001
TICK_SECONDS = 1 / os.sysconf("SC_CLK_TCK")
# The window admits a figure at 80 bytes a point, and keeps a margin of the memory free.
ADMITTED_BYTES_A_POINT = 80
MARGIN_BYTES = 1 << 30


class NotRun(Exception):
    """Why the rows could not be measured."""


def run_quietly(*command, timeout=10):
    """A short helper program's output; NotRun when it fails or hangs."""
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=timeout)
    except (OSError, subprocess.TimeoutExpired) as e:
        raise NotRun(f"{command[0]}: {e}") from None
    if done.returncode != 0:
        raise NotRun(f"{' '.join(command)} failed: {done.stderr.strip()}")
    return done.stdout


class Screen:
    """A private Xvfb display on the first free number, its framebuffer mapped from the file
    Xvfb keeps it in (XWD layout: a header, the colour map, then the rows of pixels)."""

    def __init__(self, folder):
        if not shutil.which("Xvfb"):
            raise NotRun("no Xvfb (apt-get install xvfb)")
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "-fbdir", str(folder), "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.frame = None
        try:
            try:
                self.display = f":{self._display_number(read_end)}"
            finally:
                os.close(read_end)
            with open(Path(folder) / "Xvfb_screen0", "rb") as f:
                self.frame = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
            header = struct.unpack(">25I", self.frame[:100])
            header_size, bits_per_pixel, self.bytes_per_line, colours = (
                header[0], header[11], header[12], header[19])
            if bits_per_pixel != 32:
                raise NotRun(f"Xvfb's framebuffer has {bits_per_pixel} bits a pixel, not 32")
            self.pixels_at = header_size + 12 * colours
        except BaseException:
            self.close()
            raise

    def _display_number(self, read_end, timeout=10):
        """The number Xvfb writes to the pipe, a line, once it is ready for clients."""
        deadline = time.monotonic() + timeout
        text = b""
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or self.process.poll() is not None:
                raise NotRun("Xvfb did not start")
            if select.select([read_end], [], [], min(left, 0.1))[0]:
                text += os.read(read_end, 16)
        return int(text)

    def area(self, x, y, width, height):
        """The bytes of a rectangle of the screen, row after row."""
        start = self.pixels_at + y * self.bytes_per_line + 4 * x
        return b"".join(self.frame[start + row * self.bytes_per_line:
                                   start + row * self.bytes_per_line + 4 * width]
                        for row in range(height))

    def close(self):
        if self.frame is not None:
            self.frame.close()
            self.frame = None
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


class Program:
    """One run of the program on the screen, driven by xdotool."""

    def __init__(self, screen, program, cpus, log, timeout, trace=False):
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")
        self.screen = screen
        self.timeout = timeout
        self.trace = trace
        pin = (lambda: os.sched_setaffinity(0, cpus)) if cpus else None
        try:
            self.process = subprocess.Popen([program], env=env, cwd=tempfile.gettempdir(),
                                            stdout=log, stderr=log, preexec_fn=pin)
        except OSError as e:
            raise NotRun(f"the program did not start: {e}") from None
        try:
            self._find_window()
        except BaseException:
            self.close()
            raise

    def _find_window(self):
        self.window = self._main_window()
        geometry = dict(line.split("=") for line in
                        run_quietly("xdotool", "getwindowgeometry", "--shell", self.window).split())
        x, y, width, height = (int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        if width != CLIENT_WIDTH or height <= CLIENT_HEIGHT:
            raise NotRun(f"the window is {width}x{height}, not the layout at scale 1 that this "
                         f"harness clicks in")
        self.client = (x, y + height - CLIENT_HEIGHT)
        run_quietly("xdotool", "mousemove", "1020", "760")  # the pointer is painted into the screen

    def visible_windows(self):
        """The names of the program's windows on the screen, by id."""
        try:
            ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                  str(self.process.pid)], capture_output=True, text=True,
                                 timeout=10).stdout.split()  # status 1: none found
        except subprocess.TimeoutExpired:
            raise NotRun("xdotool search hung") from None
        return {window: run_quietly("xdotool", "getwindowname", window).strip()
                for window in ids}

    def _main_window(self):
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            self.check_running()
            for window, name in self.visible_windows().items():
                if name == "Form1":
                    return window
            time.sleep(0.05)
        raise NotRun("the program's window did not show")

    def check_running(self):
        if self.process.poll() is not None:
            raise NotRun(f"the program ended with status {self.process.returncode}")

    def no_other_window(self):
        """NotRun when anything but the main window shows: a box would wait for a user."""
        others = [name for window, name in self.visible_windows().items()
                  if window != self.window]
        if others:
            raise NotRun(f"the program showed {', '.join(repr(n) for n in others)}")

    def other_window(self):
        """The id of a window of the program's other than the main one, once one shows."""
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            self.check_running()
            for window in self.visible_windows():
                if window != self.window:
                    return window
            time.sleep(0.02)
        raise NotRun("the open dialog did not show")

    def send(self, *args):
        """Sends keys or a click to the main window; the moment after they are sent."""
        run_quietly("xdotool", "windowfocus", "--sync", self.window)
        run_quietly("xdotool", *args)
        return time.monotonic()

    def drawing_area(self):
        x, y = self.client
        return self.screen.area(x + AREA[0], y + AREA[1], AREA[2], AREA[3])

    def status_bytes(self, key):
        for line in Path(f"/proc/{self.process.pid}/status").read_text().splitlines():
            if line.startswith(key + ":"):
                return int(line.split()[1]) * 1024
        raise NotRun(f"no {key} in /proc/{self.process.pid}/status")

    def cpu_seconds(self):
        fields = Path(f"/proc/{self.process.pid}/stat").read_text().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * TICK_SECONDS  # utime, stime

    def settle(self, sent, before, what):
        """Seconds from sent until the drawing area showed the picture it settles on, and that
        picture, which must differ from before (None: any picture will do)."""
        deadline = sent + self.timeout
        last = self.drawing_area()
        changed = time.monotonic()
        cpu = [(changed, self.cpu_seconds())]  # (when, CPU seconds), over the last quiet spell
        while True:
            now = time.monotonic()
            if now > deadline:
                self.no_other_window()  # a box off the drawing area is why, if there is one
                raise NotRun(f"{what}: the picture did not settle in {self.timeout:.0f} s")
            picture = self.drawing_area()
            if picture != last:
                last, changed = picture, now
                if self.trace:
                    print(f"  {what}: the picture changed at {now - sent:.3f} s", file=sys.stderr)
            if now - cpu[-1][0] >= 0.05:
                self.check_running()
                cpu.append((now, self.cpu_seconds()))
                while len(cpu) > 2 and now - cpu[1][0] >= QUIET_SECONDS:
                    cpu.pop(0)
                spell = now - cpu[0][0]
                idle = cpu[-1][1] - cpu[0][1] <= IDLE_SHARE * spell + TICK_SECONDS
                if ((before is None or last != before) and now - changed >= QUIET_SECONDS
                        and spell >= QUIET_SECONDS and idle):
                    self.no_other_window()
                    return max(changed - sent, 0.0), last
            time.sleep(POLL_SECONDS)

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
        self.process.wait()


def one_run(screen, args, log):
    """One repetition in a new program: {row: value}."""
    program = Program(screen, args.program, args.cpus, log, args.timeout, args.trace)
    try:
        # The empty window once it is up and idle: its picture and its memory.
        _, empty = program.settle(time.monotonic(), None, "the start")
        result = {"window_base_rss": program.status_bytes("VmHWM")}

        program.send("key", "--delay", "0", "ctrl+o")
        dialog = program.other_window()
        run_quietly("xdotool", "windowfocus", "--sync", dialog)
        run_quietly("xdotool", "type", "--delay", "1", str(args.file))
        time.sleep(0.3)
        run_quietly("xdotool", "key", "--delay", "0", "Return")
        sent = time.monotonic()
        result["window_open_big"], opened = program.settle(sent, empty, "the open")
        result["peak_rss_open_big"] = program.status_bytes("VmHWM")

        x, y = program.client
        run_quietly("xdotool", "mousemove", str(x + ROTATE_BUTTON[0]), str(y + ROTATE_BUTTON[1]))
        time.sleep(0.2)
        sent = program.send("click", "--delay", "0", "1")
        result["window_first_transform_big"], rotated = program.settle(sent, opened, "«Поворот»")
        run_quietly("xdotool", "mousemove", "1020", "760")

        sent = program.send("key", "--delay", "0", "ctrl+z")
        result["window_undo_big"], undone = program.settle(sent, rotated, "the undo")
        if undone != opened:
            raise NotRun("the undo did not bring back the picture of the open")
        sent = program.send("key", "--delay", "0", "ctrl+shift+z")
        result["window_redo_big"], redone = program.settle(sent, undone, "the redo")
        if redone != rotated:
            raise NotRun("the redo did not bring back the picture of the rotation")
        result["peak_rss_undo_big"] = program.status_bytes("VmHWM")
        return result
    finally:
        program.close()


def warm(path):
    with open(path, "rb") as f:
        while f.read(1 << 24):
            pass


def available_bytes():
    for line in Path("/proc/meminfo").read_text().splitlines():
        if line.startswith("MemAvailable:"):
            return int(line.split()[1]) * 1024
    return 0


def measure(args):
    """The rows, or NotRun."""
    for tool in ("xdotool",):
        if not shutil.which(tool):
            raise NotRun(f"no {tool} (apt-get install {tool})")
    if not args.program.is_file():
        raise NotRun(f"no program at {args.program}")
    needed = ADMITTED_BYTES_A_POINT * args.points + MARGIN_BYTES
    if available_bytes() < needed:
        raise NotRun(f"short of memory: the window admits {args.points:,} points with "
                     f"{needed / 2**20:,.0f} MiB available, {available_bytes() / 2**20:,.0f} MiB are")
    warm(args.file)
    # Xvfb, xdotool and this poller keep off the program's CPUs where there are others.
    others = os.sched_getaffinity(0) - args.cpus
    if args.cpus and others:
        os.sched_setaffinity(0, others)
    runs = []
    with tempfile.TemporaryDirectory(prefix="affine2d-window-") as folder, \
            open(args.log, "w") as log:
        screen = Screen(folder)
        # Every program started from here on, xdotool and the program, draws on it.
        os.environ["DISPLAY"] = screen.display
        try:
            for repetition in range(args.repetitions):
                runs.append(one_run(screen, args, log))
                print(f"window: repetition {repetition + 1} of {args.repetitions}: "
                      + ", ".join(f"{k} {v:.3f} s" for k, v in runs[-1].items() if k in TIMES),
                      file=sys.stderr)
        finally:
            screen.close()
    result = {key: statistics.median(r[key] for r in runs) for key in TIMES}
    result.update({key: max(r[key] for r in runs) for key in PEAKS})
    result["repetitions"] = runs
    return result


def cpu_set(text):
    """The CPUs of a list as taskset -c takes it: "7,9" or "7-14"."""
    cpus = set()
    for part in filter(None, text.split(",")):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True, help="the built ui/affine2d")
    parser.add_argument("--file", required=True, help="the big curve's point file")
    parser.add_argument("--points", type=int, required=True, help="its point count")
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--timeout", type=float, default=120,
                        help="seconds any one step may take before the run is given up")
    parser.add_argument("--cpus", default="",
                        help="the CPUs to pin the program to, as 7,8,9 (default: not pinned)")
    parser.add_argument("--log", default=os.devnull, help="the program's own output")
    parser.add_argument("--trace", action="store_true",
                        help="print each change of the drawing area as it is seen")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    args.cpus = cpu_set(args.cpus)
    # The program runs in a folder of its own; the paths stay what they were here.
    args.program, args.file = Path(args.program).resolve(), Path(args.file).resolve()
    try:
        result = measure(args)
    except NotRun as e:
        print(f"window rows not run: {e}", file=sys.stderr)
        result = {"not_run": {key: str(e) for key in TIMES + PEAKS}}
    result["points"] = args.points
    Path(args.out).write_text(json.dumps(result, indent=1) + "\n")


if __name__ == "__main__":
    main()
