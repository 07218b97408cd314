#!/usr/bin/env python3
"""Drives Debian's luma.oled and luma.lcd drivers into packet streams.

For each case of the table below, a driver is given a recording serial
interface (its command() and data() calls become 'C' and 'D' packets) and
then a full frame, a partial update, hide(), show() and contrast(), and for
some the commands that move the picture, sent through the driver's own
command(). Each
step's packets are written with the canvas the driver was given and whether
the panel should be lit, for the panel tests to hold the picture against:

  OUT/manifest.txt   name panel rotate format width height xoff yoff file
  OUT/<name>.steps   per step: u32 length, packets, u8 lit, u32 w, u32 h, RGB canvas

Usage: luma_cases.py OUT
"""
import os
import random
import struct
import sys

from PIL import Image, ImageChops, ImageDraw

import luma.oled.device as oled
import luma.lcd.device as lcd


class Recorder:
    """A luma serial interface that writes what the driver sends as packets."""

    def __init__(self):
        self.out = bytearray()

    def _packets(self, tag, payload):
        payload = bytes(payload)
        for at in range(0, len(payload), 65535):
            chunk = payload[at:at + 65535]
            self.out += tag + struct.pack('<H', len(chunk)) + chunk

    def command(self, *cmd):
        self._packets(b'C', cmd)

    def data(self, data):
        self._packets(b'D', data)

    def cleanup(self):
        pass

    def take(self):
        out, self.out = bytes(self.out), bytearray()
        return out


class NoGpio:
    """The backlight's pins, for the luma.lcd drivers, going nowhere."""
    OUT, IN, HIGH, LOW, BCM = 0, 1, 1, 0, 11

    def setup(self, *args, **kwargs):
        pass

    def output(self, *args, **kwargs):
        pass

    def setmode(self, *args, **kwargs):
        pass

    def setwarnings(self, *args, **kwargs):
        pass

    def cleanup(self, *args, **kwargs):
        pass


# name, panel, driver, its arguments, the PIXEL format its canvas is held in,
# XOFF, YOFF (-1: the panel's own), HEIGHT (0: the panel's own).
DRIVERS = [
    ('ssd1306', 'SSD1306', oled.ssd1306, {}, 'MONO', -1, -1, 0),
    ('ssd1306_32', 'SSD1306', oled.ssd1306, {'height': 32}, 'MONO', -1, -1, 32),
    ('ssd1309', 'SSD1309', oled.ssd1309, {}, 'MONO', -1, -1, 0),
    ('sh1106', 'SH1106', oled.sh1106, {}, 'MONO', -1, -1, 0),
    ('st7567', 'ST7567', lcd.st7567, {}, 'MONO', -1, -1, 0),
    ('uc1701x', 'UC1701X', lcd.uc1701x, {}, 'MONO', -1, -1, 0),
    ('pcd8544', 'PCD8544', lcd.pcd8544, {}, 'MONO', -1, -1, 0),
    ('ssd1322', 'SSD1322', oled.ssd1322, {}, 'GRAY4', -1, -1, 0),
    ('ssd1325', 'SSD1325', oled.ssd1325, {}, 'GRAY4', -1, -1, 0),
    ('ssd1327', 'SSD1327', oled.ssd1327, {}, 'GRAY4', -1, -1, 0),
    ('ssd1362', 'SSD1362', oled.ssd1362, {}, 'GRAY4', -1, -1, 0),
    ('ssd1331', 'SSD1331', oled.ssd1331, {}, 'RGB565', -1, -1, 0),
    ('ssd1351', 'SSD1351', oled.ssd1351, {}, 'RGB565', -1, -1, 0),
    ('st7735', 'ST7735', lcd.st7735, {}, 'RGB666', -1, -1, 0),
    ('st7735_128', 'ST7735', lcd.st7735, {'width': 128, 'height': 128, 'h_offset': 2, 'v_offset': 3},
     'RGB666', 2, 3, 128),
    ('st7789', 'ST7789', lcd.st7789, {}, 'RGB666', -1, -1, 0),
    ('ili9341', 'ILI9341', lcd.ili9341, {}, 'RGB666', -1, -1, 0),
    ('ili9486', 'ILI9486', lcd.ili9486, {}, 'RGB666', -1, -1, 0),
]


# luma's sh1106, st7567 and uc1701x build their pages from the rotated
# canvas's width (self.width), not the glass's, so at rotate=1 and 3 they send
# pages of the wrong length: nothing a panel could show as the canvas.
ROTATIONS = {'sh1106': (0, 2), 'st7567': (0, 2), 'uc1701x': (0, 2)}


# Commands that move the picture, sent with the driver's command() at
# rotate=0, and how the canvas moves on the glass (wrapping), as the
# datasheets say: the SSD1306's start line shows RAM row n at the top; the
# ILI9341's vertical scrolling (VSCRDEF: no fixed lines, all 320 scrolled;
# VSCRSADD 40) runs along its memory's rows, which its driver's MADCTL 0x28
# lays across the glass, so the picture moves left; NORON ends it.
MOVES = {
    'ssd1306': [([(0x40 | 16,)], 0, -16), ([(0x40 | 63,)], 0, -63), ([(0x40,)], 0, 0)],
    'ssd1309': [([(0x40 | 5,)], 0, -5), ([(0x40,)], 0, 0)],
    'sh1106': [([(0x40 | 9,)], 0, -9), ([(0x40,)], 0, 0)],
    'ili9341': [([(0x33, 0, 0, 0x01, 0x40, 0, 0), (0x37, 0, 40)], -40, 0), ([(0x13,)], 0, 0)],
}


def picture(size, mode, rng):
    """Noise under shapes: every bit of every pixel matters somewhere."""
    w, h = size
    if mode == '1':
        image = Image.frombytes('L', size, rng.randbytes(w * h)).point(lambda v: 255 if v > 127 else 0).convert('1')
    else:
        image = Image.frombytes('RGB', size, rng.randbytes(w * h * 3))
    draw = ImageDraw.Draw(image)
    draw.rectangle((1, 1, w // 3, h // 3), fill='white' if mode == '1' else (255, 255, 255))
    draw.rectangle((w // 2, h // 2, w - 2, h - 2), fill='black' if mode == '1' else (0, 0, 0))
    draw.text((2, h // 2), 'Ab1', fill='white' if mode == '1' else (255, 0, 0))
    return image


def partial(image, rng):
    """A small change in one corner: luma's framebuffer sends only its tiles."""
    changed = image.copy()
    w, h = changed.size
    draw = ImageDraw.Draw(changed)
    x, y = rng.randrange(0, max(1, w - 9)), rng.randrange(0, max(1, h - 9))
    fill = 'white' if changed.mode == '1' else (rng.randrange(256), rng.randrange(256), rng.randrange(256))
    draw.rectangle((x, y, x + 6, y + 5), fill=fill)
    draw.point((w - 1, h - 1), fill=fill)
    return changed


def step(out, packets, lit, canvas):
    rgb = canvas.convert('RGB')
    out.write(struct.pack('<I', len(packets)) + packets)
    out.write(struct.pack('<BII', 1 if lit else 0, rgb.width, rgb.height))
    out.write(rgb.tobytes())


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    lines = []
    for name, panel, driver, kwargs, fmt, xoff, yoff, height in DRIVERS:
        for rotate in ROTATIONS.get(name, range(4)):
            rng = random.Random(f'{name}-{rotate}')
            serial = Recorder()
            extra = {'gpio': NoGpio()} if driver.__module__ == lcd.__name__ else {}
            device = driver(serial, rotate=rotate, **kwargs, **extra)
            device.persist = True  # no clearing at exit
            file = f'{name}_r{rotate}.steps'
            with open(os.path.join(folder, file), 'wb') as out:
                canvas = picture(device.size, device.mode, rng)
                device.display(canvas)
                step(out, serial.take(), True, canvas)
                for _ in range(3):
                    canvas = partial(canvas, rng)
                    device.display(canvas)
                    step(out, serial.take(), True, canvas)
                device.hide()
                step(out, serial.take(), False, canvas)
                device.show()
                step(out, serial.take(), True, canvas)
                device.contrast(0x40)
                step(out, serial.take(), True, canvas)
                for commands, dx, dy in (MOVES.get(name, []) if rotate == 0 else []):
                    for command in commands:
                        device.command(*command)
                    step(out, serial.take(), True, ImageChops.offset(canvas, dx, dy))
            width = kwargs.get('width', 0)
            lines.append(f'{name}_r{rotate} {panel} {rotate * 90} {fmt} {width} {height} {xoff} {yoff} {file}')
    with open(os.path.join(folder, 'manifest.txt'), 'w') as manifest:
        manifest.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
