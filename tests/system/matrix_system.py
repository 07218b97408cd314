#!/usr/bin/env python3
"""The modes together, end to end: bursts, live frames (FRAME=1024) and the
receipt printer's roll (POS=ESCPOS), in a window and without a display, on a
port that stays and on one that is unplugged and plugged in again, saving
every picture or not. One cell of the table per run, plus live frames on a
speed the adapter refuses.
Usage: matrix_system.py SERIALDOTS SERIALDOTS-RENDER CELL
       matrix_system.py --list"""

import datetime
import fcntl
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools"))
from toolsupport import read_png  # noqa: E402
from harness import (BACKGROUND, DOT, TITLE, Display, Failure, Program, Pty, check, check_window_picture,
                     close_by_window_manager, geometry_pixels, run_case, terminals_held, wait_for, wait_picture)
from xwatch import CaptionWatch, XClient, find_lasting_window

TICK = 0.250
BACK_LIMIT = 2.0  # a port that is back is found on the next tick


class Mode:
    def __init__(self, name, words, render_flags, frame_bytes=0, roll=False):
        self.name, self.words, self.render_flags, self.frame_bytes = name, words, render_flags, frame_bytes
        # The printer's roll: the window shows everything printed so far, and
        # each receipt is saved when it is cut.
        self.roll = roll

    def program_words(self):
        words = [f"{k}={v}" for k, v in self.words.items()]
        return words + ([f"FRAME={self.frame_bytes}"] if self.frame_bytes else [])


BURSTS = Mode("bursts", {"POS": "HORZ"}, ["--layout", "HORZ"])
# A 128 x 64 OLED page buffer, each dot 4 x 4 pixels.
FRAMES = Mode("frames", {"POS": "HORZ", "WIDTH": 128, "SCALE": 4},
              ["--layout", "HORZ", "--width", "128", "--scale", "4"], frame_bytes=1024)
FPS = 25
ROLL = Mode("roll", {"POS": "ESCPOS"}, ["--layout", "ESCPOS"], roll=True)


def receipt(number):
    """A receipt of its own: the printer reset, a title, lines whose text
    moves with `number`, a raster image, and the cut."""
    esc, gs = b"\x1b", b"\x1d"
    lines = b"".join(b"receipt %d, line %d\n" % (number, line) for line in range(3))
    raster = gs + b"v0\x00" + bytes([4, 0, 16, 0]) + pattern(64, number)
    return esc + b"@" + esc + b"!\x30" + b"No %d\n" % number + esc + b"!\x00" + lines + raster + b"\n" + gs + b"V\x00"


class Cell:
    def __init__(self, mode, output, port, saving):
        self.mode, self.output, self.port, self.saving = mode, output, port, saving
        self.name = f"{mode.name}.{output}.{port}.{'saved' if saving else 'unsaved'}"


# Headless exists only to save: it is always saving.
CELLS = {cell.name: cell for cell in (
    Cell(mode, output, port, saving)
    for mode in (BURSTS, FRAMES, ROLL)
    for output in ("window", "headless")
    for port in ("steady", "lost_and_back")
    for saving in ((False, True) if output == "window" else (True,)))}


def good_caption(port, baud=115200):
    return f"{TITLE} - Port: {port} , Baudrate: {baud}"


def failed_caption(port):
    return f"{TITLE} - Unable to open Comport: {port}"


def gone_line(port):
    return f"serialdots: {port}: gone, waiting for it to come back"


def back_line(port):
    return f"serialdots: {port}: back"


SUMMARY = re.compile(r"serialdots: (\d+) frames drawn, (\d+) skipped for newer ones, (\d+) cut short"
                     r"(?:, (\d+) complete but not drawn before the end)?")


def pattern(count, seed):
    # Every byte value, in an order that shows a shifted or dropped byte.
    return bytes((i * 37 + i // 256 + seed) & 0xFF for i in range(count))


def frame(number):
    """Frame `number`: its number in the first two bytes, a pattern that moves with it."""
    data = bytearray(pattern(FRAMES.frame_bytes, 7 * number))
    data[0:2] = number.to_bytes(2, "little")
    return bytes(data)


class Lines:
    """One of the program's output pipes, read as it comes without blocking;
    whole lines only."""

    def __init__(self, stream):
        self.fd = stream.fileno()
        fcntl.fcntl(self.fd, fcntl.F_SETFL, fcntl.fcntl(self.fd, fcntl.F_GETFL) | os.O_NONBLOCK)
        self.data = b""

    def lines(self):
        while True:
            try:
                chunk = os.read(self.fd, 65536)
            except BlockingIOError:
                break
            if not chunk:
                break
            self.data += chunk
        return self.data.decode(errors="replace").split("\n")[:-1]


class FrameSender:
    """Frames written back to back at `fps` a second, each in one piece, on
    a thread of its own, until stopped; `port` is anything with send()."""

    def __init__(self, port, first, fps=FPS):
        self.port, self.first, self.fps = port, first, fps
        self.sent = []
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.error = None
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        start = time.monotonic()
        number = self.first
        try:
            while not self.stopping.is_set():
                data = frame(number)
                self.port.send(data)
                with self.lock:
                    self.sent.append(data)
                number += 1
                self.stopping.wait(max(0.0, start + (number - self.first) / self.fps - time.monotonic()))
        except OSError as error:
            self.error = error

    def frames(self):
        with self.lock:
            return list(self.sent)

    def stop(self):
        """Stops the writer; the frames it wrote, in order."""
        self.stopping.set()
        self.thread.join(5)
        check(not self.thread.is_alive(), "the frames could not be written: the program stopped reading its port")
        check(self.error is None, f"writing the frames failed: {self.error}")
        check(self.sent, "no frame was written")
        return self.frames()

    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        # A cell that failed meanwhile keeps its own failure.
        self.stopping.set()
        self.thread.join(5)


# --- the two outputs: a window, or stdout and files without a display --------

class Output:
    """What both outputs share: the program's process, its stderr, and
    waiting on it while it runs."""

    def __init__(self, run, process):
        self.process = process
        self.errors = Lines(process.stderr)
        run.outputs.append(self)

    def until(self, test, limit, what):
        def holds():
            check(self.process.poll() is None, f"the program ended: exit code {self.process.returncode}")
            return test()
        return wait_for(holds, limit, what=what)

    def wait_error(self, line, limit):
        self.until(lambda: line in self.errors.lines(), limit, what=f"the stderr line {line!r}")


class Window(Output):
    """The program in a window: the caption and the picture say what happened."""

    def __init__(self, run, words, base, mode, folder=None, launcher=()):
        self.run, self.base, self.mode = run, base, mode
        self.program = Program(run.binary, run.display(), words, launcher)
        super().__init__(run, self.program.process)
        self.opening = []
        self.printed = b""
        self.rate = re.compile(re.escape(base) + r"  \(%d bytes, (\d+) frames/s\)" % mode.frame_bytes)
        window, _, _ = find_lasting_window(run.xclient, self.process, lambda name: name is not None)
        self.program.window = str(window)
        self.captions = CaptionWatch(run.xclient, window)

    def caption_until(self, test, limit, what):
        """Follows each change of the caption until one passes `test`."""
        until = time.monotonic() + limit
        while not test(self.captions.caption):
            check(self.program.alive(), f"the program ended: exit code {self.process.returncode}")
            left = until - time.monotonic()
            check(left > 0, f"caption {self.captions.caption!r}; waited {limit} s for {what}")
            self.captions.next(min(0.5, left))
        return self.captions.caption

    def shown_rate(self):
        found = self.rate.fullmatch(self.captions.caption)
        return int(found.group(1)) if found else None

    def wait_open(self):
        # Live frames add the rate to the caption from the first tick on.
        if self.mode.frame_bytes:
            self.caption_until(lambda c: c == self.base or self.rate.fullmatch(c), 5,
                               f"{self.base!r}, with or without a rate")
        else:
            self.caption_until(lambda c: c == self.base, 5, repr(self.base))

    def burst_arrived(self, data):
        counted = f"{self.base}  ({len(data)} bytes)"
        self.caption_until(lambda c: c == counted, 3, repr(counted))
        if self.mode.roll:
            self.printed += data
            self.roll_shown()
        else:
            wait_picture(self.program, data, self.mode.words["POS"])

    def picture_stays(self, data):
        if self.mode.roll:
            self.roll_shown()
        elif self.mode.frame_bytes:
            wait_picture(self.program, None, None, blue=geometry_pixels(data, self.mode.words))
        else:
            wait_picture(self.program, data, self.mode.words["POS"])

    def roll_shown(self):
        """The window shows what serialdots-render draws of everything
        printed so far: its pixels at the raster's top left, background
        around them."""
        width, height, rows = read_png(self.run.rendered_bytes(self.printed, self.mode.render_flags))
        last = []

        def same():
            shot = self.program.screenshot()
            wrong = [(x, y) for y in range(480) for x in range(600)
                     if shot[y + 10][x + 10] != (tuple(rows[y][3 * x:3 * x + 3]) if x < width and y < height
                                                 else BACKGROUND)]
            last[:] = [f"{len(wrong)} pixels differ, first {wrong[:3]}"]
            return not wrong
        try:
            wait_for(same, 5, step=0.1, what="the roll in the window")
        except Failure:
            raise Failure(last[0]) from None

    def wait_lost(self, port):
        lost = f"{self.base}  (port lost, waiting for it)"
        self.caption_until(lambda c: c == lost, 3, repr(lost))
        self.wait_error(gone_line(port), 3)
        changes = self.captions.quiet(3 * TICK)
        check(not changes, f"the caption changed while the port was away: {changes}")

    def wait_back(self, port):
        self.caption_until(lambda c: c == self.base, BACK_LIMIT, repr(self.base))
        self.wait_error(back_line(port), 1)

    def frames_come(self, sender):
        """The rate above 0, and the window showing one of the frames sent, whole."""
        self.caption_until(lambda c: (self.shown_rate() or 0) > 0, 5, "a rate above 0 frames/s")
        rows = self.program.screenshot()
        shown = frame_on_screen(rows)
        check(shown in sender.frames(), "the window shows no frame that was sent (a cut, shifted or torn frame)")
        check_window_picture(rows, None, None, geometry_pixels(shown, self.mode.words))

    def frames_stopped(self, last):
        self.caption_until(lambda c: self.shown_rate() == 0, 3, "the rate to fall to 0 frames/s")
        self.picture_stays(last)

    def end(self):
        """Closed as the window manager does; what it said on stderr."""
        close_by_window_manager(self.run.display(), self.program.window)
        code = self.program.wait_exit(5)
        check(code == 0, f"exit code {code} after closing the window")
        return self.errors.lines()


class Headless(Output):
    """The program without a display: stdout and the saved files say what happened."""

    def __init__(self, run, words, base, mode, folder):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        super().__init__(run, subprocess.Popen([run.binary, *words], env=env, stdin=subprocess.DEVNULL,
                                               stdout=subprocess.PIPE, stderr=subprocess.PIPE))
        self.out = Lines(self.process.stdout)
        self.opening = ["serialdots: no display: neither DISPLAY nor WAYLAND_DISPLAY is set",
                        f"serialdots: capturing into {folder} without a window{base[len(TITLE):]}"]

    def wait_open(self):
        # Bytes sent before the port is set up would meet a terminal's line editing.
        said = self.until(lambda: (lambda lines: lines if len(lines) >= 2 else None)(self.errors.lines()), 5,
                          what="the program to say it is capturing")
        check(said[:2] == self.opening, f"stderr {said}, expected {self.opening} first")

    def burst_arrived(self, data):
        before = len(self.out.lines())
        line = self.until(lambda: self.out.lines()[before:], 3, what=f"a stdout line for {len(data)} bytes")[0]
        told = told_saved(line)
        check(told and told[1] == len(data), f"stdout line {line!r} for a burst of {len(data)} bytes")

    def picture_stays(self, data):
        pass  # no picture to look at

    def wait_lost(self, port):
        self.wait_error(gone_line(port), 3)

    def wait_back(self, port):
        self.wait_error(back_line(port), BACK_LIMIT)

    def frames_come(self, sender):
        pass  # the saved frames are all there is to see: the cell waits for them

    def frames_stopped(self, last):
        pass

    def end(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            code = self.process.wait(5)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within 5 s of SIGTERM") from None
        check(code == 0, f"exit code {code} after SIGTERM")
        return self.errors.lines()


def frame_on_screen(rows):
    """The frame's bytes read back from a screenshot, one pixel per dot: the
    OLED geometry's dot (x, y) is the 4 x 4 square at (10 + 4x, 10 + 4y)."""
    width = FRAMES.words["WIDTH"]
    data = bytearray(FRAMES.frame_bytes)
    for i in range(len(data)):
        x, band = i % width, i // width
        for bit in range(8):
            if rows[10 + 4 * (band * 8 + bit) + 1][10 + 4 * x + 1] == DOT:
                data[i] |= 1 << bit
    return bytes(data)


# --- saved files -------------------------------------------------------------

STEM = re.compile(r"serialdots-(\d{8}-\d{6})-(\d{3})(-\d+)?$")
TOLD = re.compile(r"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})  (\d+) bytes  (\S+\.png)")


def told_saved(line):
    """(time, bytes, PNG path) of a headless stdout line, or None."""
    found = TOLD.fullmatch(line)
    return (found.group(1), int(found.group(2)), found.group(3)) if found else None


def saved(folder, extension):
    return sorted(glob.glob(os.path.join(glob.escape(folder), "*." + extension)))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def stem_time(path):
    found = STEM.fullmatch(os.path.splitext(os.path.basename(path))[0])
    check(found, f"file name {os.path.basename(path)}")
    return datetime.datetime.strptime(found.group(1) + found.group(2), "%Y%m%d-%H%M%S%f")


def check_pairs(folder):
    """The saved PNGs, each with its .bin beside it and nothing else in the folder."""
    pngs = saved(folder, "png")
    stems = sorted(os.path.splitext(p)[0] for p in pngs)
    check(sorted(os.path.splitext(b)[0] for b in saved(folder, "bin")) == stems
          and len(os.listdir(folder)) == 2 * len(pngs), f"files: {sorted(os.listdir(folder))}")
    for png in pngs:
        stem_time(png)
    return pngs


def check_rendered(run, mode, png):
    """The PNG byte for byte what serialdots-render makes of the .bin beside it."""
    check(read(png) == run.rendered(png[:-4] + ".bin", mode.render_flags),
          f"{os.path.basename(png)} differs from serialdots-render's picture of its bytes")


def check_saved_bursts(run, folder, bursts):
    """Each burst's bytes and picture, in the order they came."""
    pngs = check_pairs(folder)
    check(len(pngs) == len(bursts), f"{len(pngs)} pictures saved for {len(bursts)} bursts")
    for png, data in zip(pngs, bursts):
        check(read(png[:-4] + ".bin") == data, f"{os.path.basename(png)[:-4]}.bin does not hold its burst")
        check_rendered(run, BURSTS, png)


def check_saved_receipts(run, folder, sent):
    """Each receipt's bytes and picture, in the order they were cut: the
    picture serialdots-render draws of that receipt in the whole stream."""
    pngs = check_pairs(folder)
    check(len(pngs) == len(sent), f"{len(pngs)} receipts saved for {len(sent)} sent")
    everything = os.path.join(run.scratch, "receipts.bin")
    with open(everything, "wb") as f:
        f.write(b"".join(sent))
    out = os.path.join(run.scratch, "receipt.png")
    subprocess.run([run.render, *ROLL.render_flags, "--receipts", everything, "-o", out], check=True, timeout=30,
                   capture_output=True)
    for number, (png, data) in enumerate(zip(pngs, sent), start=1):
        check(read(png[:-4] + ".bin") == data, f"{os.path.basename(png)[:-4]}.bin does not hold receipt {number}")
        check(read(png) == read(os.path.join(run.scratch, "receipt-%06d.png" % number)),
              f"{os.path.basename(png)} differs from serialdots-render's receipt {number}")


def check_saved_frames(run, folder, sent):
    """Whole frames that were sent, each with its picture, at most one a second."""
    pngs = check_pairs(folder)
    check(pngs, "no frame was saved")
    for png in pngs:
        data = read(png[:-4] + ".bin")
        check(data in sent, f"{os.path.basename(png)[:-4]}.bin ({len(data)} bytes) is not a frame that was sent")
        check_rendered(run, FRAMES, png)
    # A name keeps the millisecond its save began, so two names may lie up
    # to 2 ms closer together than the saves.
    times = [stem_time(png) for png in pngs]
    for earlier, later in zip(times, times[1:]):
        check(later - earlier >= datetime.timedelta(milliseconds=998),
              f"two frames saved {(later - earlier).total_seconds() * 1000:.0f} ms apart: {times}")


def wait_saved_frames(output, folder, sent_by, count, limit=5.0):
    """Waits, while frames come, for `count` saved frames out of the frames
    `sent_by` the sender; the PNG is written after the .bin."""
    def enough():
        frames = sent_by.frames()
        found = [png for png in saved(folder, "png") if os.path.exists(png[:-4] + ".bin")
                 and read(png[:-4] + ".bin") in frames]
        return len(found) >= count
    output.until(enough, limit, what=f"{count} frame(s) of {folder} saved")


# --- the cells -----------------------------------------------------------------

class Run:
    """Everything one cell starts and makes, undone on the way out."""

    def __init__(self, binary, render):
        self.binary, self.render = binary, render
        self._display, self.xclient = None, None
        self.outputs, self.ptys = [], []
        # An ordinary temporary folder: its random name may hold any keyword,
        # and this prefix holds several on purpose.
        self.scratch = tempfile.mkdtemp(prefix="sd-gap-pos-port-baud-")
        self.folders = [self.scratch]

    def display(self):
        if self._display is None:
            self._display = Display()
            self.xclient = XClient(self._display.name)
        return self._display

    def link(self):
        """Where the unplugged port's link lives: a path that holds no keyword,
        so that its PORT= word tells nothing but the port."""
        folder = os.path.join(tempfile.gettempdir(), "sd-%d-%d" % (os.getpid(), time.monotonic_ns()))
        os.mkdir(folder, 0o700)
        self.folders.append(folder)
        return os.path.join(folder, "ttyUSB0")

    def pty(self, link=None):
        self.ptys.append(Pty(link))
        return self.ptys[-1]

    def rendered(self, source, flags):
        target = os.path.join(self.scratch, "rendered.png")
        subprocess.run([self.render, *flags, source, "-o", target], check=True, timeout=30)
        return read(target)

    def rendered_bytes(self, data, flags):
        """serialdots-render's picture of `data`: the path of its PNG."""
        source, target = os.path.join(self.scratch, "drawn.bin"), os.path.join(self.scratch, "drawn.png")
        with open(source, "wb") as f:
            f.write(data)
        subprocess.run([self.render, *flags, source, "-o", target], check=True, timeout=30)
        return target

    def report(self):
        """What the programs said, for a failed cell."""
        for output in self.outputs:
            if output.process.poll() is None:
                output.process.kill()
                output.process.wait()
            said = output.errors.lines()
            if said:
                print(f"--- {' '.join(output.process.args)} said on stderr:", *said, sep="\n", file=sys.stderr)

    def close(self):
        for output in self.outputs:
            if output.process.poll() is None:
                output.process.kill()
                output.process.wait()
        for pty in self.ptys:
            pty.close()
        if self.xclient:
            self.xclient.close()
        if self._display:
            self._display.close()
        for folder in self.folders:
            shutil.rmtree(folder, ignore_errors=True)


def unplug_and_plug_in(run, output, pty, link, shown):
    """The adapter pulled out (the link goes, then the terminal) and plugged
    in again as a new terminal behind the same link; `shown`, the last data
    drawn, stays on screen meanwhile."""
    pid = output.process.pid
    pty.close()
    output.wait_lost(link)
    check(not terminals_held(pid), f"the lost port is still open: {terminals_held(pid)}")
    output.picture_stays(shown)
    pty = run.pty(link)
    output.wait_back(link)
    check(terminals_held(pid) == [pty.path], f"terminals held once the port is back: {terminals_held(pid)}")
    return pty


def run_cell(run, cell):
    link = run.link() if cell.port == "lost_and_back" else None
    pty = run.pty(link)
    port = link or pty.path
    folder = os.path.join(run.scratch, "frames") if cell.saving else None
    words = [f"PORT={port}", *cell.mode.program_words(), *([f"SAVE={folder}"] if folder else [])]
    output = (Window if cell.output == "window" else Headless)(run, words, good_caption(port), cell.mode, folder)
    output.wait_open()
    # A port that is lost and back is unplugged between two bursts, or
    # between two runs of frames.
    if cell.mode is not FRAMES:
        sent = [receipt(1), receipt(2)] if cell.mode.roll else [pattern(4500, 1), pattern(777, 2)]
        for count, data in enumerate(sent, start=1):
            if count == 2 and link:
                pty = unplug_and_plug_in(run, output, pty, link, sent[0])
            pty.send(data)
            output.burst_arrived(data)
            if folder:
                # The .png is written after the .bin: both are there.
                output.until(lambda: len(saved(folder, "png")) >= count, 5, what=f"{count} saved bursts in {folder}")
    else:
        sent = []
        for phase in range(2 if link else 1):
            if phase:
                pty = unplug_and_plug_in(run, output, pty, link, sent[-1])
            with FrameSender(pty, first=1000 * phase) as sender:
                output.frames_come(sender)
                if folder:
                    # Two saves show their spacing; after a return, one of the new frames.
                    wait_saved_frames(output, folder, sender, 1 if link else 2)
                frames = sender.stop()
            sent += frames
            # The last frame stays: while the port is away, and once frames stop.
            output.picture_stays(frames[-1])
        output.frames_stopped(sent[-1])
    said = output.end()
    expected = output.opening + ([gone_line(port), back_line(port)] if link else [])
    if cell.mode is FRAMES:
        check(said[:-1] == expected and said and SUMMARY.fullmatch(said[-1]),
              f"stderr {said}, expected {expected} and then the frame counts")
        drawn, skipped, _, waiting = (int(n or 0) for n in SUMMARY.fullmatch(said[-1]).groups())
        check(drawn >= 1 and drawn + skipped + waiting <= len(sent), f"{said[-1]!r} after {len(sent)} frames sent")
    else:
        check(said == expected, f"stderr {said}, expected {expected}")
    # The files once the program has ended, so that none is still being written.
    if folder:
        if cell.mode is BURSTS:
            check_saved_bursts(run, folder, sent)
        elif cell.mode is ROLL:
            check_saved_receipts(run, folder, sent)
        else:
            check_saved_frames(run, folder, sent)
    if cell.output == "headless":
        check_told_lines(output, folder)


def check_told_lines(output, folder):
    """One stdout line for each picture saved, naming it, at the time in its name."""
    lines = output.out.lines()
    pngs = saved(folder, "png")
    told = [told_saved(line) for line in lines]
    check(all(told) and sorted(t[2] for t in told) == pngs, f"stdout {lines}, saved {pngs}")
    for when, count, png in told:
        check(os.path.dirname(png) == folder, f"{png} is not in {folder}")
        check(when == stem_time(png).strftime("%Y-%m-%d %H:%M:%S.%f")[:-3], f"{when} for {os.path.basename(png)}")
        check(count == len(read(png[:-4] + ".bin")), f"{count} bytes told for {os.path.basename(png)}")


def case_frames_on_a_refused_speed(run):
    """FRAME=1024 on an adapter that cannot make the speed asked for: the
    failure caption and the reason, and the frames drawn all the same."""
    shim = os.environ.get("SERIALDOTS_SPEED_SHIM")
    check(shim and os.path.exists(shim), "SERIALDOTS_SPEED_SHIM names no speed_limit_shim")
    pty = run.pty()
    base = failed_caption(pty.path)
    output = Window(run, [f"PORT={pty.path}", "BAUD=1234567", *FRAMES.program_words()], base, FRAMES,
                    folder=None, launcher=("env", f"LD_PRELOAD={shim}"))
    output.wait_open()
    reason = f"serialdots: {pty.path}: cannot set 1234567 baud: the adapter cannot make it; "
    output.until(lambda: any(line.startswith(reason) for line in output.errors.lines()), 3,
                 what=f"the stderr line {reason!r}...")
    with FrameSender(pty, first=0) as sender:
        output.frames_come(sender)
        sent = sender.stop()
    output.frames_stopped(sent[-1])
    said = output.end()
    check(len(said) == 2 and said[0].startswith(reason) and SUMMARY.fullmatch(said[1])
          and int(SUMMARY.fullmatch(said[1]).group(1)) >= 1, f"stderr {said}")


CASES = {**{name: (lambda run, cell=cell: run_cell(run, cell)) for name, cell in CELLS.items()},
         "frames.refused_speed": case_frames_on_a_refused_speed}


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(CASES))
        return 0
    binary, render, name = sys.argv[1:] if len(sys.argv) == 4 else ("", "", "")
    return run_case(__doc__, CASES, name, lambda: Run(os.path.abspath(binary), os.path.abspath(render)))


if __name__ == "__main__":
    sys.exit(main())
