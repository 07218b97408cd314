#!/usr/bin/env python3
"""Makes the printer screenshot of docs/printer-streams.md: the real program
with POS=ESCPOS under Xvfb, a receipt as firmware sends it (a logo as GS v 0,
centred and left-aligned text, an ESC * 24-dot band, feeds and a cut) down a
pseudo-terminal, and the window saved as PNG.
Usage: escpos_screenshot.py BINARY OUT.png"""

import subprocess
import sys

from harness import DOT, IMPORT, Display, Program, Pty, wait_for

ESC, GS = b"\x1b", b"\x1d"
BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def logo(width=256, height=120):
    """A shaded disc with a ring, ordered-dithered as a driver prints a photo."""
    per_row = width // 8
    data = bytearray()
    for y in range(height):
        for i in range(per_row):
            byte = 0
            for k in range(8):
                x = 8 * i + k
                dx, dy = (x - width / 2) / (width / 2), (y - height / 2) / (height / 2)
                r = (dx * dx + dy * dy) ** 0.5
                level = 0 if r > 1 else 16 if r > 0.9 else int(15 * (1 - r) * (0.6 + 0.4 * dx))
                if level > BAYER[y % 4][x % 4]:
                    byte |= 0x80 >> k
            data.append(byte)
    return GS + b"v0\x00" + bytes([per_row, 0, height, 0]) + bytes(data)


def receipt():
    s = ESC + b"@" + ESC + b"a\x01" + logo() + b"\n"
    s += b"SERIALDOTS CAFE\n12 Harbour Road\n" + ESC + b"a\x00"
    s += b"--------------------------------------------\n"
    for item, price in (("2 x Espresso", "4.80"), ("1 x Croissant", "2.20")):
        s += item.encode() + b" " * (44 - len(item) - len(price)) + price.encode() + b"\n"
    s += b"TOTAL" + b" " * 35 + b"7.00\n" + ESC + b"3\x18" + ESC + b"a\x01"
    bars = bytes(b for x in range(200) for b in ((0xFF,) * 3 if x % 7 in (0, 1, 4) else (0,) * 3))
    s += ESC + b"*\x21" + bytes([200, 0]) + bars + b"\n" + ESC + b"2" + ESC + b"d\x04" + GS + b"VB\x00"
    return s


def main():
    binary, out = sys.argv[1], sys.argv[2]
    display, pty = Display(), Pty()
    program = Program(binary, display, [f"PORT={pty.path}", "BAUD=921600", "POS=ESCPOS"])
    try:
        program.find_window()
        data = receipt()
        pty.send(data)
        program.wait_caption_ending(f"  ({len(data)} bytes)")
        # The caption is written before the picture: wait for the logo's ring.
        wait_for(lambda: program.screenshot()[10 + 60][10 + 160 + 2] == DOT, what="the printed page")
        subprocess.run([IMPORT, "-window", program.window, out], env=display.env, check=True)
    finally:
        program.kill()
        pty.close()
        display.close()


if __name__ == "__main__":
    main()
