"""Shared helpers of the tools' system tests: the programs under test, a PNG
reader (stdlib zlib), the dot layouts written out independently of the C++
code, and a reader on the far side of a pseudo-terminal."""
import os
import random
import select
import struct
import subprocess
import time
import zlib

SEND = os.environ.get("SERIALDOTS_SEND", "")
RENDER = os.environ.get("SERIALDOTS_RENDER", "")
PROGRAM = os.environ.get("SERIALDOTS_PROGRAM", "")
SOURCE_DIR = os.environ.get("SERIALDOTS_SOURCE_DIR", "")

BACKGROUND = (0xFF, 0xFA, 0xCD)  # the surface's cream, as R, G, B
BLUE = (0x00, 0x00, 0xFF)
WIDTH, HEIGHT = 600, 480
DOT_COLUMNS, DOT_ROWS = 300, 120


def run(args, **kwargs):
    kwargs.setdefault("capture_output", True)
    kwargs.setdefault("timeout", 30)
    return subprocess.run(args, **kwargs)


def check_refusals(test, cases, png):
    """Each (flags, message): both tools refuse the flags with exit code 2 and
    the message on stderr (`png` is where serialdots-render would write)."""
    for flags, message in cases:
        for tool, extra in ((RENDER, ["-", "-o", png]), (SEND, ["--out", "-"])):
            with test.subTest(tool=os.path.basename(tool), flags=flags):
                result = run([tool, *flags, *extra], input=b"")
                test.assertEqual(result.returncode, 2)
                test.assertIn(message, result.stderr.decode())


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    """(width, height, rows): rows of R, G, B bytes. 8-bit RGB or RGBA only."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour = header[:4]
    assert depth == 8 and colour in (2, 6), f"unexpected PNG format {header}"
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            predictor = (0, left, up, (left + up) // 2, _paeth(left, up, corner))[kind]
            line[i] = (line[i] + predictor) & 0xFF
        previous = line
        rows.append(bytes(line) if channels == 3 else bytes(b for i, b in enumerate(line) if i % 4 != 3))
    return width, height, rows


def pixel(rows, x, y):
    return tuple(rows[y][3 * x:3 * x + 3])


def dot_cells(dots):
    """The blue pixels that a set of dots (x, y) must give: 2 x 2 each, with
    dot row y at pixel rows 4y and 4y+1."""
    pixels = set()
    for x, y in dots:
        for dx in (0, 1):
            for dy in (0, 1):
                pixels.add((2 * x + dx, 4 * y + dy))
    return pixels


def compare_raster(rows, dots, left=0, top=0):
    """Mismatches between a 600 x 480 area of a picture and the given dots."""
    blue = dot_cells(dots)
    wrong = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            want = BLUE if (x, y) in blue else BACKGROUND
            got = pixel(rows, left + x, top + y)
            if got != want:
                wrong.append(((x, y), got, want))
    return wrong


def byte_of_dot(x, y, layout):
    if layout == "HORZ":
        return (y // 8) * 300 + x, y % 8
    return x * 30 + y // 8, y % 8


def encode(picture, layout):
    """picture: list of rows of 0/1; the shortest burst that holds it."""
    height, width = len(picture), len(picture[0])
    burst = bytearray(byte_of_dot(width - 1, height - 1, layout)[0] + 1)
    for y, row in enumerate(picture):
        for x, on in enumerate(row):
            if on:
                index, bit = byte_of_dot(x, y, layout)
                burst[index] |= 1 << bit
    return bytes(burst)


def dots_of_burst(burst, layout):
    dots = set()
    for index, value in enumerate(burst):
        for bit in range(8):
            if value >> bit & 1:
                if layout == "HORZ":
                    x, y = index % 300, index // 300 * 8 + bit
                else:
                    x, y = index // 30, index % 30 * 8 + bit
                if x < DOT_COLUMNS and y < DOT_ROWS:
                    dots.add((x, y))
    return dots


def random_picture(width, height, seed):
    rng = random.Random(seed)
    return [[rng.randint(0, 1) for _ in range(width)] for _ in range(height)]


def picture_dots(picture):
    return {(x, y) for y, row in enumerate(picture) for x, on in enumerate(row) if on}


def pbm_p4(picture):
    height, width = len(picture), len(picture[0])
    body = bytearray()
    for row in picture:
        padded = list(row) + [0] * (-width % 8)
        for i in range(0, len(padded), 8):
            body.append(sum(bit << (7 - j) for j, bit in enumerate(padded[i:i + 8])))
    return b"P4\n%d %d\n" % (width, height) + bytes(body)


def read_first_line(proc, timeout=10):
    """The first stdout line of a running process, without blocking forever."""
    deadline = time.monotonic() + timeout
    line = b""
    fd = proc.stdout.fileno()
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise AssertionError("no first line from %s" % proc.args)
        chunk = os.read(fd, 1)
        if not chunk:
            raise AssertionError("%s ended before its first line" % proc.args)
        line += chunk
    return line.decode().strip()


def read_bytes(fd, want, timeout=10):
    """Reads from fd until `want` bytes came or `timeout` ran out."""
    deadline = time.monotonic() + timeout
    got = bytearray()
    while len(got) < want:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            break
        got += os.read(fd, 65536)
    return bytes(got)


def quiet_for(fd, seconds):
    """True when nothing arrives on fd for the given time."""
    return not select.select([fd], [], [], seconds)[0]
