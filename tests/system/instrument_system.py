#!/usr/bin/env python3
"""The window as an instrument, end to end: the real program under Xvfb,
driven with xdotool as a user would, the picture checked pixel for pixel
in screenshots and the inspector's and the history's words in the caption.
Usage: instrument_system.py BINARY CASE"""

import os
import sys

from harness import (TITLE, Display, Program, Pty, cases_of, check, expected_dots, geometry_pixels, run_case,
                     wait_picture)

SURFACE = (10, 10)  # the surface's top-left pixel in the window


def base(port):
    return f"{TITLE} - Port: {port} , Baudrate: 115200"


def pattern(count, seed=0):
    return bytes((i * 37 + i // 256 + seed) & 0xFF for i in range(count))


def zoomed(blue, left, top, zoom):
    """The blue raster pixels of a picture whose blue pixels are `blue`,
    shown from picture pixel (left, top) at `zoom`."""
    return {(x, y) for y in range(480) for x in range(600) if (left + x // zoom, top + y // zoom) in blue}


class Case:
    def __init__(self, binary):
        self.display = Display()
        self.pty = Pty()
        self.binary = binary
        self.program = None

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

    def close(self):
        if self.program:
            self.program.kill()
        self.pty.close()
        self.display.close()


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


CASES = cases_of(globals())


def main():
    binary, name = sys.argv[1:] if len(sys.argv) == 3 else ("", "")
    return run_case(__doc__, CASES, name, lambda: Case(os.path.abspath(binary)))


if __name__ == "__main__":
    sys.exit(main())
