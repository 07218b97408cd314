#!/usr/bin/env python3
"""The Windows program with the modes together, under wine: bursts, live
frames (FRAME=1024) and the printer's roll (POS=ESCPOS) on COM3, a port that
stays and one unplugged and plugged in again, saving every picture or not;
and live frames saved into a path that cannot be written. The caption is the program's only voice; pictures
are checked in screenshots, saved files against serialdots-render built for
this machine. One cell per run, inside the environment of wine-env.sh:
  matrix_test.py SERIALDOTS.EXE SERIALDOTS-RENDER CELL
  matrix_test.py --list"""

import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))
from harness import Failure, check, geometry_pixels  # noqa: E402
from matrix_system import (BURSTS, FRAMES, ROLL, FrameSender, check_pairs, check_saved_frames,  # noqa: E402
                           check_saved_receipts, pattern, read, read_png, receipt, saved)
from xwatch import CaptionWatch, XClient  # noqa: E402

from system_test import SerialLink, expected_picture, running, shown_surface  # noqa: E402
import system_test  # noqa: E402

TITLE = "Graphic serial data test"
BASE = TITLE + " - Port: COM3 , Baudrate: 115200"
LOST = BASE + "  (port lost, waiting for it)"
RATE = re.compile(re.escape(BASE) + r"  \(1024 bytes, (\d+) frames/s\)")
NOT_SAVED = re.compile(re.escape(BASE) + r"  \(1024 bytes, (\d+) frames/s\)  \(not saved: .+\)")
CREAM, BLUE = bytes((255, 250, 205)), bytes((0, 0, 255))
SURFACE_W, SURFACE_H = 600, 480
TICK = 0.250
BACK_LIMIT = 2.0  # a port that is back is found on the next tick
FPS = 20
WAIT = 20.0  # for anything wine has to start


class Cell:
    def __init__(self, mode, port, saving):
        self.mode, self.port, self.saving = mode, port, saving
        self.name = f"{mode.name}.{port}.{'saved' if saving else 'unsaved'}"


CELLS = {cell.name: cell for cell in (
    Cell(mode, port, saving) for mode in (BURSTS, FRAMES, ROLL) for port in ("steady", "lost_and_back")
    for saving in (False, True))}


def screen_surface(origin):
    """The 600 x 480 surface from a screenshot of the screen, as R, G, B bytes."""
    ppm = subprocess.run(["/usr/bin/import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True,
                         check=True, timeout=30).stdout
    fields, at = [], 0
    while len(fields) < 4:  # P6, width, height, maxval
        while ppm[at:at + 1].isspace():
            at += 1
        start = at
        while not ppm[at:at + 1].isspace():
            at += 1
        fields.append(ppm[start:at])
    width = int(fields[1])
    pixels = ppm[at + 1:]
    ox, oy = origin
    return b"".join(pixels[((oy + y) * width + ox) * 3:((oy + y) * width + ox + SURFACE_W) * 3]
                    for y in range(SURFACE_H))


def surface_of(blue):
    surface = bytearray(CREAM * (SURFACE_W * SURFACE_H))
    for x, y in blue:
        surface[(y * SURFACE_W + x) * 3:(y * SURFACE_W + x) * 3 + 3] = BLUE
    return bytes(surface)


def differences(got, want):
    wrong = [i // 3 for i in range(0, len(want), 3) if got[i:i + 3] != want[i:i + 3]]
    return f"{len(wrong)} surface pixels wrong, first (x, y) {[(i % SURFACE_W, i // SURFACE_W) for i in wrong[:3]]}"


def frame_on_surface(surface):
    """The frame's bytes read back from the surface, one pixel per dot."""
    width = FRAMES.words["WIDTH"]
    data = bytearray(FRAMES.frame_bytes)
    for i in range(len(data)):
        x, band = i % width, i // width
        for bit in range(8):
            at = ((4 * (band * 8 + bit) + 1) * SURFACE_W + 4 * x + 1) * 3
            if surface[at:at + 3] == BLUE:
                data[i] |= 1 << bit
    return bytes(data)


def blue_of(mode, data):
    return geometry_pixels(data, mode.words) if mode.frame_bytes else expected_picture(data, True)


class Window:
    """The program under wine, its caption followed through the X server."""

    def __init__(self, run, words, mode):
        self.run, self.mode = run, mode
        self.printed = b""  # the printer's roll: everything sent so far
        self.program = system_test.Program(run.exe, words)
        self.captions = CaptionWatch(run.xclient, int(self.program.window))
        self.origin = None

    def caption_until(self, test, limit, what):
        until = time.monotonic() + limit
        while not test(self.captions.caption):
            check(self.program.process.poll() is None, f"the program ended: exit code {self.program.process.returncode}")
            left = until - time.monotonic()
            check(left > 0, f"caption {self.captions.caption!r}; waited {limit} s for {what}")
            self.captions.next(min(0.5, left))
        return self.captions.caption

    def shown_rate(self, pattern_=RATE):
        found = pattern_.fullmatch(self.captions.caption)
        return int(found.group(1)) if found else None

    def wait_open(self):
        # Live frames add the rate to the caption from the first tick on.
        self.caption_until(lambda c: c == BASE or (self.mode.frame_bytes and RATE.fullmatch(c)), WAIT,
                           repr(BASE))
        # The blank surface, found before anything is drawn on it.
        self.origin = shown_surface()
        check(self.origin is not None, "no 600 x 480 surface in the background colour on the screen")

    def picture_stays(self, data, limit=5.0):
        want = self.roll_surface() if self.mode.roll else surface_of(blue_of(self.mode, data))
        until = time.monotonic() + limit
        while (got := screen_surface(self.origin)) != want:
            check(time.monotonic() < until, f"the picture of {len(data)} bytes: {differences(got, want)}")
            time.sleep(0.1)

    def burst_arrived(self, data):
        counted = f"{BASE}  ({len(data)} bytes)"
        self.caption_until(lambda c: c == counted, 5, repr(counted))
        if self.mode.roll:
            self.printed += data
        self.picture_stays(data)

    def roll_surface(self):
        """What serialdots-render draws of everything printed so far, at the
        surface's top left, the background around it."""
        width, height, rows = read_png(self.run.rendered_bytes(self.printed, self.mode.render_flags))
        across = min(width, SURFACE_W)
        return b"".join(bytes(rows[y][:3 * across]) + CREAM * (SURFACE_W - across) if y < height
                        else CREAM * SURFACE_W for y in range(SURFACE_H))

    def wait_lost(self):
        self.caption_until(lambda c: c == LOST, 5, repr(LOST))
        changes = self.captions.quiet(3 * TICK)
        check(not changes, f"the caption changed while the port was away: {changes}")

    def wait_back(self):
        self.caption_until(lambda c: c == BASE, BACK_LIMIT, repr(BASE))

    def frames_come(self, sender, rate=RATE):
        """The rate above 0, and one of the frames sent on the screen, whole."""
        self.caption_until(lambda c: (self.shown_rate(rate) or 0) > 0, 10, "a rate above 0 frames/s")
        surface = screen_surface(self.origin)
        shown = frame_on_surface(surface)
        check(shown in sender.frames(), "the screen shows no frame that was sent (a cut, shifted or torn frame)")
        want = surface_of(geometry_pixels(shown, FRAMES.words))
        check(surface == want, f"the frame on the screen: {differences(surface, want)}")

    def frames_stopped(self, last):
        self.caption_until(lambda c: self.shown_rate() == 0, 5, "the rate to fall to 0 frames/s")
        self.picture_stays(last)

    def end(self):
        code = self.program.close()
        check(code == 0, f"exit code {code} after Alt+F4")


class Run:
    def __init__(self, exe, render):
        self.exe, self.render = exe, render
        self.prefix = os.environ["WINEPREFIX"]
        self.xclient = XClient(os.environ["DISPLAY"])
        self.links = []
        # The program upper-cases its words, and a path in them must hold no
        # keyword: a folder named by the process number.
        self.scratch = "/tmp/SDMATRIX%d" % os.getpid()
        os.mkdir(self.scratch, 0o700)

    def link(self):
        self.links.append(SerialLink(self.prefix, 3))
        return self.links[-1]

    def unplug(self, link):
        self.links.remove(link)
        link.close()

    def windows_path(self, path):
        return "Z:" + path.replace("/", "\\")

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

    def close(self):
        while running:
            running.pop().kill()
        for link in self.links:
            link.close()
        self.xclient.close()
        shutil.rmtree(self.scratch, ignore_errors=True)


def unplug_and_plug_in(run, window, link, shown):
    """COM3's far end and link go, then come back as a new terminal; `shown`,
    the last data drawn, stays on the screen meanwhile."""
    run.unplug(link)
    window.wait_lost()
    window.picture_stays(shown)
    link = run.link()
    window.wait_back()
    return link


def run_cell(run, cell):
    link = run.link()
    folder = os.path.join(run.scratch, "SHOTS") if cell.saving else None
    words = ["PORT=COM3", *cell.mode.program_words(), *([f"SAVE={run.windows_path(folder)}"] if folder else [])]
    window = Window(run, words, cell.mode)
    window.wait_open()
    lost = cell.port == "lost_and_back"
    if cell.mode is not FRAMES:
        # Wine reports at most 4095 bytes waiting: smaller bursts arrive whole.
        sent = [receipt(1), receipt(2)] if cell.mode.roll else [pattern(3000, 1), pattern(777, 2)]
        for count, data in enumerate(sent, start=1):
            if count == 2 and lost:
                link = unplug_and_plug_in(run, window, link, sent[0])
            link.send(data)
            window.burst_arrived(data)
    else:
        sent = []
        for phase in range(2 if lost else 1):
            if phase:
                link = unplug_and_plug_in(run, window, link, sent[-1])
            with FrameSender(link, first=1000 * phase, fps=FPS) as sender:
                window.frames_come(sender)
                if folder:
                    # Two saves show their spacing; after a return, one of the new frames.
                    need = 1 if lost else 2
                    limit = time.monotonic() + 10
                    while sum(read(png[:-4] + ".bin") in sender.frames()
                              for png in saved(folder, "png") if os.path.exists(png[:-4] + ".bin")) < need:
                        check(time.monotonic() < limit, f"no {need} frame(s) of this run saved in {folder}")
                        time.sleep(0.1)
                frames = sender.stop()
            sent += frames
            window.picture_stays(frames[-1])
        window.frames_stopped(sent[-1])
    window.end()
    # The files once the program has ended, so that none is still being written.
    if folder:
        if cell.mode is BURSTS:
            pngs = check_pairs(folder)
            check(len(pngs) == len(sent), f"{len(pngs)} pictures saved for {len(sent)} bursts")
            for png, data in zip(pngs, sent):
                check(read(png[:-4] + ".bin") == data, f"{os.path.basename(png)[:-4]}.bin does not hold its burst")
                check(read(png) == run.rendered(png[:-4] + ".bin", BURSTS.render_flags),
                      f"{os.path.basename(png)} differs from serialdots-render's picture of its bytes")
        elif cell.mode is ROLL:
            check_saved_receipts(run, folder, sent)
        else:
            check_saved_frames(run, folder, sent)


def case_frames_unwritable_folder(run):
    """Frames saved into a path that has become a file since the start
    (one that is a file at start is refused then): the caption keeps the
    rate and adds why nothing is saved; the frames are drawn all the same."""
    blocked = os.path.join(run.scratch, "FILE")
    link = run.link()
    window = Window(run, ["PORT=COM3", *FRAMES.program_words(), f"SAVE={run.windows_path(blocked)}"], FRAMES)
    window.wait_open()
    check(os.path.isdir(blocked) and not os.listdir(blocked), "the folder made at start, and left empty")
    os.rmdir(blocked)
    with open(blocked, "w") as f:
        f.write("not a folder")
    with FrameSender(link, first=0, fps=FPS) as sender:
        window.frames_come(sender, rate=NOT_SAVED)
        sender.stop()
    window.end()
    check(read(blocked) == b"not a folder", "the file given as the folder was changed")


CASES = {**{name: (lambda run, cell=cell: run_cell(run, cell)) for name, cell in CELLS.items()},
         "frames.unwritable_folder": case_frames_unwritable_folder}


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(CASES))
        return 0
    if len(sys.argv) != 4 or sys.argv[3] not in CASES or not os.environ.get("SERIALDOTS_WINE_ENV"):
        print(__doc__ + "\ncells: " + " ".join(CASES), file=sys.stderr)
        return 2
    if not os.path.exists(sys.argv[2]):
        print(f"no serialdots-render at {sys.argv[2]}: build it with "
              "cmake --preset linux && cmake --build --preset linux --target serialdots-render", file=sys.stderr)
        return 2
    run = Run(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    try:
        CASES[sys.argv[3]](run)
    except (Failure, TimeoutError) as failure:
        print(f"FAIL {sys.argv[3]}: {failure}", file=sys.stderr)
        return 1
    finally:
        run.close()
    print(f"ok {sys.argv[3]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
