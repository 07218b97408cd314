#!/usr/bin/env python3
"""Makes the printer screenshot of docs/printer-streams.md: the real program
with POS=ESCPOS under Xvfb, a receipt as a POS library sends it (a logo as
GS v 0, a title in double size, accented letters and the euro through code
pages, an EAN-13 barcode, a QR code drawn by the printer, 2 x 2 text and a
cut) down a pseudo-terminal in two bursts, and the window saved as PNG.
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
    """Two bursts, as a slow link cuts them: the roll carries on."""
    qr = b"https://example.org/receipt/42"
    s = ESC + b"@" + ESC + b"a\x01" + logo() + b"\n" + ESC + b"!\x38" + b"SERIALDOTS CAFE\n" + ESC + b"!\x00"
    s += b"12 Harbour Road\n" + ESC + b"a\x00" + ESC + b"t\x00"
    s += b"------------------------------------------------\n"
    for item, price in ((b"2 x Cr\x8ame br\x96l\x82e", b"9.00"), (b"1 x Caf\x82 cr\x8ame", b"2.20")):
        s += item + b" " * (48 - len(item) - len(price)) + price + b"\n"
    s += ESC + b"t\x13" + ESC + b"E\x01" + b"TOTAL" + b" " * 36 + b"\xd5 11.20\n" + ESC + b"E\x00"
    first = s
    s = ESC + b"a\x01" + GS + b"h\x40" + GS + b"w\x02" + GS + b"H\x02" + GS + b"k\x02" + b"4006381333931\x00"
    s += GS + b"(k\x03\x001C\x04" + GS + b"(k" + bytes([len(qr) + 3, 0]) + b"1P0" + qr + GS + b"(k\x03\x001Q0"
    s += GS + b"!\x11" + b"THANK YOU\n" + GS + b"!\x00" + ESC + b"d\x02" + GS + b"VA\x03"
    return first, s


def main():
    binary, out = sys.argv[1], sys.argv[2]
    display, pty = Display(), Pty()
    program = Program(binary, display, [f"PORT={pty.path}", "BAUD=921600", "POS=ESCPOS"])
    try:
        program.find_window()
        first, second = receipt()
        pty.send(first)
        program.wait_caption_ending(f"  ({len(first)} bytes)")
        pty.send(second)
        program.wait_caption_ending(f"  ({len(second)} bytes)")
        # The caption is written before the picture; the roll is longer than
        # the window, which shows its newest rows: wait for the cut's dashes.
        wait_for(lambda: program.screenshot()[10 + 479][10 + 2] == DOT, what="the printed roll")
        subprocess.run([IMPORT, "-window", program.window, out], env=display.env, check=True)
    finally:
        program.kill()
        pty.close()
        display.close()


if __name__ == "__main__":
    main()
