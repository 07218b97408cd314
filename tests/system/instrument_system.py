#!/usr/bin/env python3
"""The window as an instrument, end to end: the real program under Xvfb,
driven with xdotool as a user would, the picture checked pixel for pixel
in screenshots (a printer's roll against serialdots-render's picture of it)
and the inspector's and the history's words in the caption.
Usage: instrument_system.py BINARY RENDER CASE"""

import os
import subprocess
import sys
import tempfile

from harness import (BACKGROUND, TITLE, Display, Failure, Program, Pty, cases_of, check, expected_dots,
                     geometry_pixels, parse_ppm, run_case, wait_for, wait_picture)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools"))
from toolsupport import read_first_line, read_png  # noqa: E402

SURFACE = (10, 10)  # the surface's top-left pixel in the window


def base(port):
    return f"{TITLE} - Port: {port} , Baudrate: 115200"


def pattern(count, seed=0):
    return bytes((i * 37 + i // 256 + seed) & 0xFF for i in range(count))


def zoomed(blue, left, top, zoom):
    """The blue raster pixels of a picture whose blue pixels are `blue`,
    shown from picture pixel (left, top) at `zoom`."""
    return {(x, y) for y in range(480) for x in range(600) if (left + x // zoom, top + y // zoom) in blue}


def receipt_part(part, rows=400):
    """Lines of text and a 576-dot raster whose rows all differ."""
    text = b"".join(b"part %d, line %d\n" % (part, line) for line in range(10))
    raster = bytes((row * 7 + b * 13 + part * 31) & 0xFF for row in range(rows) for b in range(72))
    return text + b"\x1dv0\x00" + bytes([72, 0, rows % 256, rows // 256]) + raster


class Case:
    def __init__(self, binary, render):
        self.display = Display()
        self.pty = Pty()
        self.binary, self.render = binary, render
        self.program = None
        self.scratch = tempfile.TemporaryDirectory()

    def start(self, *words):
        self.program = Program(self.binary, self.display, [f"PORT={self.pty.path}", *words])
        self.program.find_window()
        self.program.wait_caption(base(self.pty.path))
        return self.program

    def burst(self, data):
        self.pty.send(data)
        self.program.wait_caption_ending(f"({len(data)} bytes)", limit=3)

    def point(self, x, y):
        """The pointer to pixel (x, y) of the surface."""
        self.program.xdotool("mousemove", "--window", self.program.window, str(SURFACE[0] + x), str(SURFACE[1] + y))

    def keys(self, *names):
        self.program.xdotool("windowfocus", "--sync", self.program.window)
        for name in names:
            self.program.xdotool("key", name)

    def report(self):
        """What the program said, for a failed case."""
        if self.program:
            self.program.kill()
            print(self.program.stderr(), file=sys.stderr)

    def roll(self, data):
        """serialdots-render's picture of the whole roll the bytes print:
        (width, height, rows of R, G, B bytes)."""
        png = os.path.join(self.scratch.name, "roll.png")
        subprocess.run([self.render, "--layout", "ESCPOS", "-", "-o", png], input=data, check=True, timeout=30,
                       capture_output=True)
        return read_png(png)

    def shows_rows(self, roll, top, what):
        """The raster shows the roll's picture from pixel row `top`, and
        background beyond it."""
        width, height, rows = roll
        last = []

        def same():
            shot = self.program.screenshot()
            wrong = []
            for y in range(480):
                for x in range(600):
                    inside = x < width and top + y < height
                    want = tuple(rows[top + y][3 * x:3 * x + 3]) if inside else BACKGROUND
                    if shot[SURFACE[1] + y][SURFACE[0] + x] != want:
                        wrong.append((x, y, shot[SURFACE[1] + y][SURFACE[0] + x], want))
            last[:] = [f"{what}: {len(wrong)} pixels differ, first (x, y, got, want) {wrong[:3]}"]
            return not wrong
        try:
            wait_for(same, 5, step=0.1, what=what)
        except Failure:
            raise Failure(last[0]) from None

    def rendered(self, data, words, exact=False):
        """serialdots-render's picture of the bytes in these words."""
        flags = []
        for word in words:
            key, value = word.split("=", 1)
            flags += ["--layout", value] if key == "POS" else (["--invert"] if key == "INVERT" else
                                                                ["--" + key.lower(), value])
        png = os.path.join(self.scratch.name, "rendered.png")
        subprocess.run([self.render, *flags, *(["--exact"] if exact else []), "-", "-o", png], input=data,
                       check=True, timeout=30, capture_output=True)
        return read_png(png)

    def close(self):
        if self.program:
            self.program.kill()
        self.pty.close()
        self.display.close()
        self.scratch.cleanup()


def case_zoom_and_back(case):
    program = case.start("POS=HORZ")
    data = pattern(4500)
    case.burst(data)
    blue = expected_dots(data, "HORZ")
    wait_picture(program, data, "HORZ")
    case.point(100, 80)
    case.keys("plus")  # zoom 2: the picture pixel under the pointer stays under it
    wait_picture(program, data, "HORZ", blue=zoomed(blue, 100 - 100 // 2, 80 - 80 // 2, 2))
    # Ctrl and the wheel up: one step a notch, 2 -> 3; (50, 40) + (100 // 2, 80 // 2) stays under the pointer.
    program.xdotool("keydown", "ctrl")
    program.xdotool("click", "4")
    program.xdotool("keyup", "ctrl")
    wait_picture(program, data, "HORZ", blue=zoomed(blue, 100 - 100 // 3, 80 - 80 // 3, 3))
    case.keys("0")
    wait_picture(program, data, "HORZ")
    check(program.caption() == base(case.pty.path) + "  (4500 bytes)", f"caption {program.caption()!r}")


def case_inspector_names_the_byte_under_the_pointer(case):
    # Known dots in three layouts: (words, burst, surface pixel, caption's words).
    rows = [
        (["POS=VERT"], bytes([0, 0x80]), (0, 4 * 15), "[byte 1, bit 7: 0x80]"),
        (["POS=HORZ"], bytes(300) + bytes([0x04]), (0, 32 + 8), "[byte 300, bit 2: 0x04]"),
        (["POS=ROWS", "WIDTH=16", "SCALE=4"], bytes([0, 0, 0, 0x01]), (4 * 15 + 2, 4 + 1), "[byte 3, bit 0: 0x01]"),
    ]
    for words, data, (x, y), said in rows:
        program = case.start(*words)
        case.burst(data)
        case.point(x, y)
        case.keys("i")
        program.wait_caption(f"{base(case.pty.path)}  ({len(data)} bytes)  {said}")
        case.keys("i")
        program.wait_caption(f"{base(case.pty.path)}  ({len(data)} bytes)")
        program.kill()


def case_history_steps_back_and_to_the_live_picture(case):
    program = case.start("POS=HORZ")
    first, second = pattern(900, 1), pattern(600, 2)
    case.burst(first)
    case.burst(second)
    wait_picture(program, second, "HORZ")
    case.keys("bracketleft")
    program.wait_caption(f"{base(case.pty.path)}  (900 bytes, 1 of 2)")
    wait_picture(program, first, "HORZ")
    third = pattern(300, 3)
    case.pty.send(third)
    program.wait_caption(f"{base(case.pty.path)}  (900 bytes, 1 of 3)")
    wait_picture(program, first, "HORZ")
    case.keys("End")
    program.wait_caption(f"{base(case.pty.path)}  (300 bytes)")
    wait_picture(program, third, "HORZ")


def case_nothing_changes_until_the_user_acts(case):
    program = case.start("POS=ROWS", "WIDTH=128", "SCALE=4")
    data = pattern(1024)
    case.burst(data)
    words = {"POS": "ROWS", "WIDTH": 128, "SCALE": 4}
    wait_picture(program, data, None, blue=geometry_pixels(data, words))
    for x, y in ((5, 5), (300, 200), (599, 479)):
        case.point(x, y)
    check(program.caption() == f"{base(case.pty.path)}  (1024 bytes)", f"caption {program.caption()!r}")
    wait_picture(program, data, None, blue=geometry_pixels(data, words))


def case_a_receipt_taller_than_the_window_scrolls_to_its_top(case):
    program = case.start("POS=ESCPOS")
    first, second = b"\x1b@" + receipt_part(0), receipt_part(1)
    case.burst(first)
    roll = case.roll(first)
    check(roll[1] > 480 + 48, f"the roll is {roll[1]} rows tall")
    case.shows_rows(roll, roll[1] - 480, "untouched: the newest rows")
    case.point(300, 240)
    program.xdotool("click", "4")  # the wheel up, one notch: 48 pixel rows
    case.shows_rows(roll, roll[1] - 480 - 48, "a notch of the wheel up")
    case.keys("Home")
    case.shows_rows(roll, 0, "Home: the first rows")
    # The inspector: the raster's first row (row 300, under ten lines of text)
    # has 0x0D in its second byte: bit 3 (weight 8) is dot 12.
    data = first.index(b"\x1dv0") + 8
    check(first[data + 1] == 0x0D, "the raster's bytes")
    case.point(12, 300)
    case.keys("i")
    program.wait_caption(f"{base(case.pty.path)}  ({len(first)} bytes)  [byte {data + 1}, bit 3: 0x0D]")
    case.keys("i")
    case.burst(second)
    case.shows_rows(roll, 0, "scrolled away: the next burst leaves the view where it is")
    case.keys("End")
    roll = case.roll(first + second)
    case.shows_rows(roll, roll[1] - 480, "End: the newest rows of the longer roll")


def case_a_burst_taller_than_the_window_scrolls(case):
    program = case.start("POS=ROWS", "WIDTH=384", "SCALE=1", "QUEUE=48000")
    data = pattern(48 * 1000)  # a 384 x 1000 printer raster
    case.burst(data)
    whole = case.rendered(data, ["POS=ROWS", "WIDTH=384", "SCALE=1"], exact=True)
    check(whole[1] == 1000, f"the raster is {whole[1]} rows")
    case.shows_rows(whole, 0, "untouched: its top, as always")
    case.keys("Next")
    case.shows_rows(whole, 480, "PgDn: a window lower")
    case.keys("Home")
    case.shows_rows(whole, 0, "Home: its top")
    case.point(300, 240)
    program.xdotool("click", "5")  # the wheel down, one notch: 48 pixel rows
    case.shows_rows(whole, 48, "a notch of the wheel down")
    case.keys("End")
    case.shows_rows(whole, 520, "End: its bottom")


def case_live_words_draw_what_render_draws(case):
    program = case.start("POS=ROWS", "WIDTH=128")
    data = pattern(4096)
    case.burst(data)
    steps = [  # keys typed, and the words serialdots-render draws the same picture in
        (["period"], ["POS=ROWS", "WIDTH=129"]),
        (["greater"], ["POS=ROWS", "WIDTH=137"]),
        (["parenright", "parenright"], ["POS=ROWS", "WIDTH=137", "SKIP=2"]),
        (["b"], ["POS=ROWS", "WIDTH=137", "BITS=LSB", "SKIP=2"]),
        (["n"], ["POS=ROWS", "WIDTH=137", "BITS=LSB", "INVERT=1", "SKIP=2"]),
        (["l"], ["POS=VERT", "WIDTH=137", "INVERT=1", "SKIP=2"]),
        (["s", "s"], ["POS=VERT", "WIDTH=137", "INVERT=1", "SCALE=2", "SKIP=2"]),
        (["p", "p", "p", "p", "p", "p", "p", "p"], ["POS=ROWS", "WIDTH=137", "INVERT=1", "PIXEL=RGB565LE", "SCALE=2", "SKIP=2"]),
    ]
    for keys, words in steps:
        case.keys(*keys)
        program.wait_caption(f"{base(case.pty.path)}  ({len(data)} bytes)  [{' '.join(words)}]")
        case.shows_rows(case.rendered(data, words), 0, f"after {keys}: {words}")
    case.keys("c")
    line = read_first_line(program.process, timeout=5)
    check(line.strip() == f"serialdots PORT={case.pty.path} BAUD=115200 " + " ".join(steps[-1][1]),
          f"the command line {line!r}")


def window_size(program):
    out = program.xdotool("getwindowgeometry", program.window).stdout
    size = [line.split()[-1] for line in out.splitlines() if "Geometry:" in line]
    return tuple(int(n) for n in size[0].split("x")) if size else None


def case_the_status_line_reads_back_from_the_window(case):
    """T: the window grows by the status line, which shows, pixel for pixel
    as the panes' text code draws them, the full speed, the words, the
    burst and the dot under the pointer with the byte the inspector names;
    T again: the window of before, pixel for pixel."""
    case.program = program = Program(case.binary, case.display,
                                     [f"PORT={case.pty.path}", "BAUD=921600", "POS=ROWS", "WIDTH=128"])
    program.find_window()
    program.wait_caption(f"{TITLE} - Port: {case.pty.path} , Baudrate: 921600")
    data = pattern(3000)
    case.pty.send(data)
    program.wait_caption_ending(f"({len(data)} bytes)", limit=3)
    check(window_size(program) == (620, 500), f"the window before T: {window_size(program)}")
    before = program.screenshot()
    case.keys("i")
    case.point(40, 7)
    said = program.wait_caption_ending("]")
    inspected = said[said.rindex("  [") + 3:-1]
    case.keys("t")
    wait_for(lambda: window_size(program) == (620, 580), 5, what="the window grown by the status line")
    pane = (10, 497, 600, 74)
    shows = "dot" if (40, 7) in geometry_pixels(data, {"POS": "ROWS", "WIDTH": 128}) else "paper"
    wanted = []
    for rate in ("0.1", "0.0"):  # the last ten seconds' bursts: the one, or none once ten seconds passed
        lines = [f"BAUD=921600  PORT={case.pty.path}", "POS=ROWS WIDTH=128", f"{len(data)} bytes, {rate} bursts/s",
                 f"(40, 7)  {inspected}  {shows}"]
        ppm = subprocess.run([os.environ["PANE_TEXT_RENDER"], str(pane[2]), str(pane[3]), *lines], check=True,
                             capture_output=True, timeout=10).stdout
        wanted.append(parse_ppm(ppm))
    last = []

    def matches():
        shot = program.screenshot()
        got = [row[pane[0]:pane[0] + pane[2]] for row in shot[pane[1]:pane[1] + pane[3]]]
        last[:] = [sum(a != b for ra, rb in zip(got, wanted[0]) for a, b in zip(ra, rb))]
        return any(got == want for want in wanted)
    try:
        wait_for(matches, 5, step=0.1, what="the status line")
    except Failure:
        raise Failure(f"the status line differs from its lines in {last[0]} pixels") from None
    case.keys("t")
    wait_for(lambda: window_size(program) == (620, 500), 5, what="the window of before")
    case.keys("i")
    program.wait_caption(f"{TITLE} - Port: {case.pty.path} , Baudrate: 921600  ({len(data)} bytes)")
    wait_for(lambda: program.screenshot() == before, 5, step=0.1, what="the window's pixels of before")


def pane_rows(lines, width, height, marks=()):
    """The lines as the panes' text code draws them: rows of (R, G, B)."""
    ppm = subprocess.run([os.environ["PANE_TEXT_RENDER"], str(width), str(height), *lines,
                          *(f"--mark={line},{first},{count}" for line, first, count in marks)],
                         check=True, capture_output=True, timeout=10).stdout
    return parse_ppm(ppm)


def case_the_hex_view_lights_the_byte_chosen(case):
    """H: the window grows by the hex view, the burst's bytes 16 a row as
    the panes' text code draws them; a click on byte 35 marks it there and
    lights its dots (orange) and paper (light orange) in the picture, as the
    words' meaning places its bits; H again: the window of before."""
    # A screen wide enough for the grown window, which an 800 pixel one cuts.
    case.display.close()
    case.display = Display("1280x720x24")
    case.program = program = Program(case.binary, case.display, [f"PORT={case.pty.path}", "POS=ROWS", "WIDTH=128"])
    program.find_window()
    program.wait_caption(base(case.pty.path))
    data = pattern(3000)
    case.burst(data)
    before = program.screenshot()
    case.keys("h")
    wait_for(lambda: window_size(program) == (1142, 500), 5, what="the window grown by the hex view")
    pane = (620, 10, 512, 480)
    chosen, rows = 35, (480 - 3) // 17 - 1
    column = 8 + chosen % 16 * 3
    program.xdotool("mousemove", "--window", program.window, str(pane[0] + 4 + column * 9 + 2),
                    str(pane[1] + 3 + (chosen // 16 + 1) * 17 + 5))
    program.xdotool("click", "1")
    lines = [f"byte {chosen} of {len(data)}: 0x{data[chosen]:02X}"]
    lines += [f"{row * 16:06X} " + "".join(f" {b:02X}" for b in data[row * 16:row * 16 + 16]) for row in range(rows)]
    want_pane = pane_rows(lines, pane[2], pane[3], [(chosen // 16 + 1, column, 2)])
    blue = geometry_pixels(data, {"POS": "ROWS", "WIDTH": 128})
    lit = {((chosen % 16 * 8 + k) * 2 + dx, chosen // 16 * 4 + dy) for k in range(8) for dx in range(2) for dy in range(2)}
    last = []

    def shows():
        shot = program.screenshot()
        got = [row[pane[0]:pane[0] + pane[2]] for row in shot[pane[1]:pane[1] + pane[3]]]
        wrong = []
        for y in range(480):
            for x in range(600):
                on = (x, y) in blue
                want = ((255, 128, 0) if on else (255, 216, 176)) if (x, y) in lit else ((0, 0, 255) if on else BACKGROUND)
                if shot[SURFACE[1] + y][SURFACE[0] + x] != want:
                    wrong.append((x, y))
        last[:] = [f"{len(wrong)} picture pixels wrong, first {wrong[:3]}; the pane "
                   f"{'as drawn' if got == want_pane else 'differs'}"]
        return not wrong and got == want_pane
    try:
        wait_for(shows, 5, step=0.1, what="the hex view and the lit byte")
    except Failure:
        raise Failure(last[0]) from None
    case.keys("h")
    wait_for(lambda: window_size(program) == (620, 500), 5, what="the window of before")
    wait_for(lambda: program.screenshot() == before, 5, step=0.1, what="the window's pixels of before")


def case_the_grow_key_zooms_the_raster_and_the_pointer(case):
    """F: the window holds the raster at zoom 2, each of its pixels 2 x 2
    window pixels of the picture shown at 1, and the inspector names, at a
    zoomed point, the byte it names at the raster's pixel there; F again on
    a screen without room for zoom 3: the window of before, pixel for pixel."""
    case.display.close()
    case.display = Display("1280x1024x24")
    program = case.start("POS=HORZ")
    data = pattern(4500)
    case.burst(data)
    wait_picture(program, data, "HORZ")
    before = program.screenshot()
    # Raster pixels whose captions differ one from the next (the next byte,
    # the next bit, the last band), so that each wait sees its own.
    points = ((37, 41), (38, 41), (37, 42), (5, 100), (599, 41))
    case.keys("i")
    said = []
    for x, y in points:
        case.point(x, y)
        previous = said[-1] if said else None
        said.append(wait_for(lambda: (lambda c: c if c.endswith("]") and c != previous else None)(program.caption()),
                             5, what=f"the inspector at ({x}, {y})"))
    case.keys("i")
    program.wait_caption(base(case.pty.path) + f"  ({len(data)} bytes)")
    check(window_size(program) == (620, 500), f"the window before F: {window_size(program)}")
    case.keys("f")
    wait_for(lambda: window_size(program) == (1220, 980), 5, what="the window at zoom 2")
    last = []

    def zoomed_twice():
        shot = program.screenshot()
        if (len(shot[0]), len(shot)) != (1220, 980):
            last[:] = [f"client area {len(shot[0])} x {len(shot)}"]
            return False
        wrong = [(x, y) for y in range(960) for x in range(1200)
                 if shot[SURFACE[1] + y][SURFACE[0] + x] != before[SURFACE[1] + y // 2][SURFACE[0] + x // 2]]
        last[:] = [f"{len(wrong)} window pixels differ from the raster at zoom 2, first {wrong[:3]}"]
        return not wrong
    try:
        wait_for(zoomed_twice, 5, step=0.2, what="the raster at zoom 2")
    except Failure:
        raise Failure(last[0]) from None
    case.keys("i")
    for dx, dy in ((0, 0), (1, 1), (1, 0)):  # the window pixels of each raster pixel
        for (x, y), caption in zip(points, said):
            case.point(2 * x + dx, 2 * y + dy)
            program.wait_caption(caption)
    case.keys("i")
    program.wait_caption(base(case.pty.path) + f"  ({len(data)} bytes)")
    case.keys("f")  # 1820 pixels for zoom 3: the screen has 1280, so zoom 1
    wait_for(lambda: window_size(program) == (620, 500), 5, what="the window of before")
    wait_for(lambda: program.screenshot() == before, 5, step=0.1, what="the window's pixels of before")


def case_the_hex_view_on_a_grown_window(case):
    """F, then H: the hex view right of the raster at zoom 2, where the
    screen holds both; a click on byte 35 there lights its dots in the
    zoomed picture, each raster pixel 2 x 2; H and F again: the window of
    before, pixel for pixel."""
    case.display.close()
    case.display = Display("1800x1100x24")
    case.program = program = Program(case.binary, case.display, [f"PORT={case.pty.path}", "POS=ROWS", "WIDTH=128"])
    program.find_window()
    program.wait_caption(base(case.pty.path))
    data = pattern(3000)
    case.burst(data)
    before = program.screenshot()
    case.keys("f")
    wait_for(lambda: window_size(program) == (1220, 980), 5, what="the window at zoom 2")
    case.keys("h")
    wait_for(lambda: window_size(program) == (1742, 980), 5, what="the window at zoom 2 with the hex view")
    pane = (1220, 10, 512, 480)  # right of the zoomed raster, 10 pixels apart as at the first size
    chosen, rows = 35, (480 - 3) // 17 - 1
    column = 8 + chosen % 16 * 3
    program.xdotool("mousemove", "--window", program.window, str(pane[0] + 4 + column * 9 + 2),
                    str(pane[1] + 3 + (chosen // 16 + 1) * 17 + 5))
    program.xdotool("click", "1")
    lines = [f"byte {chosen} of {len(data)}: 0x{data[chosen]:02X}"]
    lines += [f"{row * 16:06X} " + "".join(f" {b:02X}" for b in data[row * 16:row * 16 + 16]) for row in range(rows)]
    want_pane = pane_rows(lines, pane[2], pane[3], [(chosen // 16 + 1, column, 2)])
    blue = geometry_pixels(data, {"POS": "ROWS", "WIDTH": 128})
    lit = {((chosen % 16 * 8 + k) * 2 + dx, chosen // 16 * 4 + dy) for k in range(8) for dx in range(2) for dy in range(2)}
    last = []

    def shows():
        shot = program.screenshot()
        got = [row[pane[0]:pane[0] + pane[2]] for row in shot[pane[1]:pane[1] + pane[3]]]
        wrong = []
        for y in range(960):
            for x in range(1200):
                at = (x // 2, y // 2)
                on = at in blue
                want = ((255, 128, 0) if on else (255, 216, 176)) if at in lit else ((0, 0, 255) if on else BACKGROUND)
                if shot[SURFACE[1] + y][SURFACE[0] + x] != want:
                    wrong.append((x, y))
        last[:] = [f"{len(wrong)} window pixels of the zoomed picture wrong, first {wrong[:3]}; the pane "
                   f"{'as drawn' if got == want_pane else 'differs'}"]
        return not wrong and got == want_pane
    try:
        wait_for(shows, 5, step=0.2, what="the hex view and the lit byte at zoom 2")
    except Failure:
        raise Failure(last[0]) from None
    case.keys("h")
    wait_for(lambda: window_size(program) == (1220, 980), 5, what="the window at zoom 2 again")
    case.keys("f")  # zoom 3 needs 1820 pixels: the screen has 1800
    wait_for(lambda: window_size(program) == (620, 500), 5, what="the window of before")
    wait_for(lambda: program.screenshot() == before, 5, step=0.1, what="the window's pixels of before")


CASES = cases_of(globals())


def main():
    binary, render, name = sys.argv[1:] if len(sys.argv) == 4 else ("", "", "")
    return run_case(__doc__, CASES, name, lambda: Case(os.path.abspath(binary), os.path.abspath(render)))


if __name__ == "__main__":
    sys.exit(main())
