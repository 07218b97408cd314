"""Real frame buffers for the guesser's table, made by real clients: luma's
panel drivers (the bytes each sends as display data, which is the panel's
memory), PIL's 1-bit e-paper and printer rasters, and colour frames in every
PIXEL format from serialdots-send. Run with a Python that has luma and PIL
(Debian's python3-luma.oled, python3-luma.lcd, python3-pil):

    guess_buffers.py SEND FOLDER

writes FOLDER/NAME.bin for every buffer and FOLDER/table.json: the buffers'
names with the words that draw them as their client meant."""
import json
import math
import os
import subprocess
import sys

from PIL import Image, ImageDraw, ImageFont


class Capture:
    """A serial interface that keeps the display data and drops the commands."""

    def __init__(self):
        self.bytes = bytearray()

    def command(self, *cmd):
        pass

    def data(self, data):
        if len(data) > 16:  # a command's parameters are not the picture
            self.bytes += bytes(data)

    def cleanup(self):
        pass


def font(size):
    for path in ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                 "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"):
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    return ImageFont.load_default()


def mono_scene(width, height, seed):
    """What a panel shows: a frame, text, a circle, a bar, as an app draws them."""
    image = Image.new("1", (width, height), 0)
    draw = ImageDraw.Draw(image)
    draw.rectangle((0, 0, width - 1, height - 1), outline=1)
    size = max(8, height // 5)
    draw.text((3 + seed % 5, 2), "%02d:%02d" % (10 + seed, 37 + seed), font=font(size), fill=1)
    draw.text((3, 2 + size + 2), "Temp %d.%dC" % (20 + seed, seed), font=font(max(8, size * 2 // 3)), fill=1)
    r = min(width, height) // 5
    cx, cy = width - r - 4, height - r - 4
    draw.ellipse((cx - r, cy - r, cx + r, cy + r), outline=1, fill=seed % 2)
    draw.rectangle((3, height - 7, 3 + (width // 2) * (seed + 3) // 8, height - 4), fill=1)
    return image


def colour_scene(width, height, seed):
    """A colour screen: a gradient sky, a sun, a rectangle, text."""
    image = Image.new("RGB", (width, height))
    pixels = image.load()
    for y in range(height):
        for x in range(width):
            pixels[x, y] = (int(40 + 150 * y / height), int(90 + 100 * x / width), int(220 - 120 * y / height))
    draw = ImageDraw.Draw(image)
    r = min(width, height) // 6
    draw.ellipse((width - 3 * r, r // 2, width - r, 2 * r + r // 2), fill=(255, 210, 40))
    draw.rectangle((width // 10, height * 2 // 3, width // 2, height - 4), fill=(30, 120 + seed * 20, 40))
    draw.text((4, 4), "%d.%d V" % (3 + seed, 3 * seed), font=font(max(10, height // 8)), fill=(255, 255, 255))
    return image


def luma_buffers(out):
    from luma.core.framebuffer import full_frame
    from luma.lcd import device as lcd
    from luma.oled import device as oled
    cases = [
        ("luma-ssd1306-128x64", lambda s: oled.ssd1306(s, width=128, height=64), "POS=HORZ WIDTH=128"),
        ("luma-ssd1306-128x32", lambda s: oled.ssd1306(s, width=128, height=32), "POS=HORZ WIDTH=128"),
        ("luma-ssd1306-64x48", lambda s: oled.ssd1306(s, width=64, height=48), "POS=HORZ WIDTH=64"),
        ("luma-sh1106-128x64", lambda s: oled.sh1106(s, width=128, height=64), "POS=HORZ WIDTH=128"),
        ("luma-pcd8544-84x48", lambda s: lcd.pcd8544(s, gpio=Noop()), "POS=HORZ WIDTH=84"),
        ("luma-st7567-128x64", lambda s: lcd.st7567(s, gpio=Noop()), "POS=HORZ WIDTH=128"),
        ("luma-ssd1331-96x64", lambda s: oled.ssd1331(s, framebuffer=full_frame()), "POS=ROWS WIDTH=96 PIXEL=RGB565"),
        ("luma-ssd1351-128x128", lambda s: oled.ssd1351(s, framebuffer=full_frame()),
         "POS=ROWS WIDTH=128 PIXEL=RGB565"),
        ("luma-ssd1322-256x64", lambda s: oled.ssd1322(s, framebuffer=full_frame()), "POS=ROWS WIDTH=256 PIXEL=GRAY4"),
        ("luma-ssd1327-128x128", lambda s: oled.ssd1327(s, framebuffer=full_frame()),
         "POS=ROWS WIDTH=128 PIXEL=GRAY4LE"),
        ("luma-st7735-160x128", lambda s: lcd.st7735(s, gpio=Noop(), framebuffer=full_frame()),
         "POS=ROWS WIDTH=160 PIXEL=RGB888"),
        ("luma-ili9341-320x240", lambda s: lcd.ili9341(s, gpio=Noop(), framebuffer=full_frame()),
         "POS=ROWS WIDTH=320 PIXEL=RGB888"),
    ]
    table = []
    for seed, (name, make, words) in enumerate(cases):
        serial = Capture()
        device = make(serial)
        serial.bytes = bytearray()  # the start-up clear is not the picture
        if device.mode == "1":
            image = mono_scene(device.width, device.height, seed)
        else:
            image = colour_scene(device.width, device.height, seed).convert(device.mode)
        device.display(image)
        write(out, name, serial.bytes)
        table.append({"name": name, "words": words})
    return table


class Noop:
    """The GPIO the LCD drivers drive their backlight and reset pins with."""

    def __getattr__(self, attr):
        return lambda *args, **kwargs: None


def pil_buffers(out):
    table = []
    # E-paper: PIL's 1-bit raster as the panels take it, white a set bit.
    for seed, (width, height) in enumerate(((250, 122), (296, 128), (200, 200), (400, 300))):
        image = Image.new("1", (width, height), 1)
        scene = mono_scene(width, height, seed)
        image.paste(0, mask=scene)
        name = "pil-epaper-%dx%d" % (width, height)
        write(out, name, image.tobytes())
        table.append({"name": name, "words": "POS=ROWS WIDTH=%d INVERT=1" % width})
    # Printer rasters: black a set bit, as a receipt printer takes a line.
    for seed, (width, height) in enumerate(((384, 1000), (576, 600))):
        image = Image.new("L", (width, height), 255)
        draw = ImageDraw.Draw(image)
        y = 10
        for line in ("RECEIPT %d" % seed, "Coffee      2.50", "Cake        3.10", "TOTAL       5.60"):
            draw.text((10, y), line, font=font(32), fill=0)
            y += 44
        draw.rectangle((10, y, width - 10, y + 6), fill=0)
        for x in range(10, width - 10, 6):  # a barcode-like strip
            draw.rectangle((x, y + 20, x + 1 + (x // 6) % 3, y + 120), fill=0)
        draw.ellipse((width // 2 - 80, y + 150, width // 2 + 80, y + 310), outline=0, width=5)
        for k in range(height - y - 330):  # a grey ramp, dithered by PIL
            draw.line((10, y + 330 + k, width - 10, y + 330 + k), fill=int(255 * k / max(1, height - y - 330)))
        raster = image.convert("1").point(lambda v: 255 - v).convert("1")
        name = "pil-printer-%dx%d" % (width, height)
        write(out, name, raster.tobytes())
        table.append({"name": name, "words": "POS=ROWS WIDTH=%d" % width})
    return table


FORMATS = ["GRAY2", "GRAY2LE", "GRAY4", "GRAY4LE", "GRAY8", "RGB332", "RGB565", "RGB565LE", "BGR565", "BGR565LE",
           "RGB666", "RGB888", "BGR888"]
SIZES = [(320, 240), (240, 240), (160, 128), (240, 135), (128, 160), (480, 320), (128, 128)]


def sender_buffers(send, out):
    table = []
    for k, pixel in enumerate(FORMATS):
        width, height = SIZES[k % len(SIZES)]
        png = os.path.join(out, "scene-%d.png" % k)
        colour_scene(width, height, k % 4).save(png)
        name = "send-%s-%dx%d" % (pixel.lower(), width, height)
        subprocess.run([send, "--layout", "ROWS", "--pixel", pixel, "--width", str(width), png, "--out",
                        os.path.join(out, name + ".bin")], check=True, stdout=subprocess.DEVNULL)
        os.remove(png)
        table.append({"name": name, "words": "POS=ROWS WIDTH=%d PIXEL=%s" % (width, pixel)})
    return table


def write(out, name, data):
    with open(os.path.join(out, name + ".bin"), "wb") as f:
        f.write(bytes(data))


def main():
    send, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    table = luma_buffers(out) + pil_buffers(out) + sender_buffers(send, out)
    with open(os.path.join(out, "table.json"), "w") as f:
        json.dump(table, f, indent=1)


if __name__ == "__main__":
    main()
