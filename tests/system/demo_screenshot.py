#!/usr/bin/env python3
"""Makes the README's screenshot: the real program under Xvfb, a burst that
encodes a picture sent down a pseudo-terminal, and the window saved as PNG.
Usage: demo_screenshot.py BINARY OUT.png"""

import subprocess
import sys

from harness import IMPORT, Display, Program, Pty, wait_picture

# 5 x 7 letters, one string per row, '#' is a dot.
FONT = {
    "S": [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
    "E": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    "R": ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    "I": [" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "A": [" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    "L": ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    "D": ["#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "],
    "O": [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "T": ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    " ": ["     "] * 7,
}

COLUMNS, ROWS = 300, 120  # the dot grid of the horizontal layout


def dot_grid():
    grid = [[False] * COLUMNS for _ in range(ROWS)]
    for x in range(COLUMNS):  # a frame
        grid[0][x] = grid[ROWS - 1][x] = True
    for y in range(ROWS):
        grid[y][0] = grid[y][COLUMNS - 1] = True
    scale, text = 4, "SERIAL DOTS"
    left = (COLUMNS - len(text) * 6 * scale) // 2
    top = (ROWS - 7 * scale) // 2
    for n, letter in enumerate(text):
        for row, line in enumerate(FONT[letter]):
            for col, mark in enumerate(line):
                if mark != "#":
                    continue
                for dy in range(scale):
                    for dx in range(scale):
                        grid[top + row * scale + dy][left + (n * 6 + col) * scale + dx] = True
    return grid


def horizontal_burst(grid):
    """Byte i is dot column i mod 300 of band i div 300, bit b its row b."""
    data = bytearray()
    for band in range(ROWS // 8):
        for x in range(COLUMNS):
            data.append(sum(1 << b for b in range(8) if grid[band * 8 + b][x]))
    return bytes(data)


def main():
    binary, out = sys.argv[1], sys.argv[2]
    display, pty = Display(), Pty()
    program = Program(binary, display, [f"PORT={pty.path}", "BAUD=921600", "POS=HORZ"])
    try:
        program.find_window()
        data = horizontal_burst(dot_grid())
        pty.send(data)
        program.wait_caption_ending(f"  ({len(data)} bytes)")
        wait_picture(program, data, "HORZ")
        subprocess.run([IMPORT, "-window", program.window, out], env=display.env, check=True)
    finally:
        program.kill()
        pty.close()
        display.close()


if __name__ == "__main__":
    main()
