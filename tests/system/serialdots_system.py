#!/usr/bin/env python3
"""System tests of serialdots on Linux: the real binary under Xvfb, a
pseudo-terminal as its port. Usage: serialdots_system.py BINARY CASE
A binary for another CPU runs through the emulator named in the environment
variable SERIALDOTS_EMULATOR (for example /usr/bin/qemu-aarch64-static)."""

import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from xwatch import DamageWatch
from harness import (BACKGROUND, DOT, TITLE, Display, Failure, Program, Pty, cases_of, check, close_by_window_manager,
                     colour_raster, expected_pixel, geometry_pixels, held_port, port_folder, rgb565_frame, run_case,
                     terminals_held, wait_colour_picture, wait_for, wait_picture)

# The tools' PNG reader, for saved pictures.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools"))
from toolsupport import read_png  # noqa: E402


def good_caption(port, baud):
    return f"{TITLE} - Port: {port} , Baudrate: {baud}"


def failed_caption(port):
    return f"{TITLE} - Unable to open Comport: {port}"


class Run:
    """One program on its own display; everything is ended on the way out."""

    def __init__(self, binary):
        self.binary = binary
        emulator = os.environ.get("SERIALDOTS_EMULATOR", "")
        self.launcher = (emulator,) if emulator else ()
        self.display = Display()
        self.programs = []
        self.ptys = []

    def pty(self, link=None):
        self.ptys.append(Pty(link))
        return self.ptys[-1]

    def start(self, *words):
        program = Program(self.binary, self.display, words, self.launcher)
        self.programs.append(program)
        program.find_window()
        return program

    def report(self):
        """What the programs said, for a failed case."""
        for program in self.programs:
            program.kill()
            said = program.stderr().strip()
            if said:
                print(f"--- serialdots {program.process.args[1:]} said:\n{said}", file=sys.stderr)

    def close(self):
        for program in self.programs:
            program.kill()
        for pty in self.ptys:
            pty.close()
        self.display.close()


def burst_pattern(count):
    # Every byte value, the line-discipline specials 00 0A 0D 11 13 7F FF
    # among them, in an order that shows a shifted or dropped byte.
    return bytes((i * 37 + i // 256) & 0xFF for i in range(count))


# --- cases -------------------------------------------------------------------

def case_caption_after_good_open(run):
    pty = run.pty()
    program = run.start(f"PORT={pty.path}", "BAUD=921600", "POS=HORZ")
    program.wait_caption(good_caption(pty.path, 921600))


def case_caption_after_failed_open(run):
    """Names that lead to no usable port: the caption says so and the
    program stays up; a regular file is opened, recognised and left as it was."""
    with port_folder() as scratch:
        picture = os.path.join(scratch, "picture.bin")
        with open(picture, "wb") as f:
            f.write(b"keep me")
        before = os.stat(picture)
        # The UTF-8 name also checks that caption bytes reach the title unchanged.
        names = [os.path.join(scratch, "ttyNONE"), picture, scratch, "/dev/ttyS*", "/dev/tty?",
                 os.path.join(scratch, "p\u00f6rt\u00e9")]
        for name in names:
            program = run.start(f"PORT={name}")
            program.wait_caption(failed_caption(name))
            check(program.alive(), f"the program ended after failing to open {name}")
            program.process.terminate()
            code = program.wait_exit()
            check(code == 0, f"exit code {code} after failing to open {name}")
        after = os.stat(picture)
        check((after.st_size, after.st_mtime_ns) == (before.st_size, before.st_mtime_ns),
              "the regular file named as the port was changed")
        check(not os.path.exists(names[0]), "a missing port was created")


def case_burst_of_100_read_on_second_tick(run):
    pty = run.pty()
    program = run.start(f"PORT={pty.path}", "BAUD=115200")
    base = good_caption(pty.path, 115200)
    program.wait_caption(base)
    data = burst_pattern(100)
    sent = time.monotonic()
    pty.send(data)
    program.wait_caption(f"{base}  (100 bytes)", limit=3)
    # The first tick after the burst only records the count; the burst is
    # taken on the tick after, a whole period later.
    # (A small margin below the period allows for when the test saw it.)
    check(time.monotonic() - sent >= 0.2, "the burst was taken on the first tick that saw it")
    wait_picture(program, data, "VERT")


def case_burst_of_9000_is_one_picture(run):
    pty = run.pty()
    program = run.start(f"PORT={pty.path}", "BAUD=921600")
    base = good_caption(pty.path, 921600)
    program.wait_caption(base)
    data = burst_pattern(9000)
    pty.send(data)
    # Cut into pieces by a 4 KiB kernel buffer, the caption would show a
    # smaller count and the picture only the last piece.
    program.wait_caption(f"{base}  (9000 bytes)", limit=5)
    wait_picture(program, data, "VERT")


def case_burst_over_20000_keeps_the_first_20000(run):
    pty = run.pty()
    program = run.start(f"PORT={pty.path}", "BAUD=921600", "POS=HORZ")
    base = good_caption(pty.path, 921600)
    program.wait_caption(base)
    data = burst_pattern(25000)
    pty.send(data)
    program.wait_caption(f"{base}  (20000 bytes)", limit=5)
    wait_picture(program, data[:20000], "HORZ")


def case_failed_setting_still_receives(run):
    """A FIFO opens but takes no line settings: the caption reports the
    failure, and bursts are still read, counted and drawn."""
    with port_folder() as scratch:
        fifo = os.path.join(scratch, "line")
        os.mkfifo(fifo)
        program = run.start(f"PORT={fifo}")
        program.wait_caption(failed_caption(fifo))
        writer = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        try:
            data = bytes([0x00, 0x0A, 0x0D, 0x11, 0x13, 0x7F, 0xFF]) * 5
            os.write(writer, data)
            program.wait_caption(f"{failed_caption(fifo)}  ({len(data)} bytes)", limit=3)
            wait_picture(program, data, "VERT")
        finally:
            os.close(writer)


def case_pixels_of_both_layouts(run):
    """Every pixel of the client area: grey margin, border, background, dots;
    a second burst replaces the first completely."""
    for layout, size in (("HORZ", 4700), ("VERT", 1234)):
        pty = run.pty()
        program = run.start(f"PORT={pty.path}", f"POS={layout}")
        base = good_caption(pty.path, 115200)
        program.wait_caption(base)
        wait_picture(program, b"", layout)
        for data in (burst_pattern(size), bytes([0x01, 0x80, 0xFF, 0x00, 0x55]) * 7):
            pty.send(data)
            program.wait_caption(f"{base}  ({len(data)} bytes)", limit=3)
            wait_picture(program, data, layout)
        program.process.terminate()
        check(program.wait_exit() == 0, "exit code after SIGTERM")


def case_two_bursts_in_one_period_are_one(run):
    pty = run.pty()
    program = run.start(f"PORT={pty.path}", "POS=HORZ")
    base = good_caption(pty.path, 115200)
    program.wait_caption(base)
    first, second = burst_pattern(40), bytes([0xFF]) * 60
    pty.send(first)
    time.sleep(0.05)
    pty.send(second)
    program.wait_caption(f"{base}  (100 bytes)", limit=3)
    wait_picture(program, first + second, "HORZ")


def case_port_held_by_another_process(run):
    pty = run.pty()
    with held_port(pty.path):
        program = run.start(f"PORT={pty.path}")
        program.wait_caption(failed_caption(pty.path))
    # A second serialdots on the port that the first one holds.
    first = run.start(f"PORT={pty.path}", "POS=HORZ")
    first.wait_caption(good_caption(pty.path, 115200))
    second = run.start(f"PORT={pty.path}")
    second.wait_caption(failed_caption(pty.path))
    # Only the first receives.
    pty.send(b"\x0F" * 20)
    first.wait_caption(good_caption(pty.path, 115200) + "  (20 bytes)", limit=3)


def receipt():
    """A receipt-shaped printer stream larger than 20000 bytes, and the blue
    pixels of the window's raster that its images give (worked out here from
    the commands), with the rectangle its one text line may draw in."""
    blue = set()
    stream = b"\x1b@"
    # A raster of 576 x 300 dots, 72 bytes a row, most significant bit left.
    stream += b"\x1dv0\x00" + bytes([72, 0, 44, 1])
    for y in range(300):
        row = bytes(((x * 7 + y * 3) ^ y) & 0xFF for x in range(72))
        stream += row
        blue |= {(8 * i + k, y) for i, byte in enumerate(row) for k in range(8) if byte << k & 0x80}
    # A 24-dot column band of 300 columns below it, fed by exactly 24.
    stream += b"\x1b3\x18\x1b*\x21" + bytes([44, 1])
    for x in range(300):
        column = bytes([x & 0xFF, 0x81, 0xFF - (x & 0xFF)])
        stream += column
        blue |= {(x, 300 + 8 * i + k) for i, byte in enumerate(column) for k in range(8) if byte << k & 0x80}
    stream += b"\n\x1b2TOTAL 12.50\n"
    text = (0, 324, 11 * 12, 24)
    # Centred, double width and height: 64 dots become 128 x 2 each.
    stream += b"\x1ba\x01\x1dv0\x03" + bytes([8, 0, 30, 0])
    for y in range(30):
        row = bytes([0xF0, 0x0F] * 4)
        stream += row
        for i, byte in enumerate(row):
            for k in range(8):
                if byte << k & 0x80:
                    x = 224 + 2 * (8 * i + k)
                    blue |= {(x + dx, 354 + 2 * y + dy) for dx in (0, 1) for dy in (0, 1)}
    stream += b"\x1bd\x0a\x1dVB\x00"
    # Ten lines of 30 fed after it, then a partial cut: a dotted row at 714.
    # The roll is 715 rows long; the window shows its newest 480.
    blue |= {(x, 714) for x in range(576) if x % 8 < 2}
    top = 715 - 480
    blue = {(x, y - top) for x, y in blue if y >= top}
    text = (text[0], text[1] - top, text[2], text[3])
    return stream, blue, text


def case_printer_stream_page(run):
    """POS=ESCPOS: a receipt larger than the usual queue arrives whole and,
    longer than the window, the window shows the newest rows of its roll."""
    pty = run.pty()
    program = run.start(f"PORT={pty.path}", "POS=ESCPOS")
    base = good_caption(pty.path, 115200)
    program.wait_caption(base)
    stream, blue, (tx, ty, tw, th) = receipt()
    check(len(stream) > 20000, "the receipt does not need the larger queue")
    pty.send(stream)
    program.wait_caption(f"{base}  ({len(stream)} bytes)", limit=5)
    last = []

    def shows():
        rows = program.screenshot()
        wrong, text = [], 0
        for y, row in enumerate(rows):
            for x, pixel in enumerate(row):
                in_text = tx <= x - 10 < tx + tw and ty <= y - 10 < ty + th
                if in_text and pixel in (DOT, BACKGROUND):
                    text += pixel == DOT
                elif pixel != expected_pixel(x, y, blue):
                    wrong.append((x, y, pixel))
        last[:] = [f"{len(wrong)} pixels differ, first {wrong[:5]}; {text} text pixels"]
        return not wrong and text > 100
    try:
        wait_for(shows, 5, step=0.1, what="the printed page")
    except Failure:
        raise Failure(last[0]) from None


def start_and_settle(run):
    """A program on a fresh pty, with the port open."""
    pty = run.pty()
    program = run.start(f"PORT={pty.path}")
    program.wait_caption(good_caption(pty.path, 115200))
    return pty, program


def case_close_by_window_manager(run):
    # Several times: a window destroyed too early let an X error end the
    # program with code 1 now and then.
    for _ in range(3):
        _, program = start_and_settle(run)
        close_by_window_manager(run.display, program.window)
        code = program.wait_exit()
        check(code == 0, f"exit code {code} after the window manager's close request")


def case_close_by_signals(run):
    for sig in (signal.SIGTERM, signal.SIGINT):
        _, program = start_and_settle(run)
        program.process.send_signal(sig)
        code = program.wait_exit()
        check(code == 0, f"exit code {code} after {sig.name}")


def case_esc_and_enter_end_nothing(run):
    pty, program = start_and_settle(run)
    program.xdotool("windowfocus", "--sync", program.window)
    program.xdotool("key", "--window", program.window, "Escape", "Return", "KP_Enter")
    program.xdotool("key", "Escape", "Return")
    # Still running and still receiving after the keys.
    pty.send(b"\x81" * 5)
    program.wait_caption(good_caption(pty.path, 115200) + "  (5 bytes)", limit=3)
    check(program.alive(), "the program ended on Esc or Enter")
    program.xdotool("key", "alt+F4")
    check(program.wait_exit() == 0, "exit code after Alt+F4")


def case_hang_up_keeps_the_program_up(run):
    # The port behind a link that goes before the terminal does (see Pty).
    with port_folder() as scratch:
        link = os.path.join(scratch, "port")
        pty = run.pty(link)
        program = run.start(f"PORT={link}")
        program.wait_caption(good_caption(link, 115200))
        pty.send(b"\x01" * 10)
        program.wait_caption(good_caption(link, 115200) + "  (10 bytes)", limit=3)
        pty.close()
        # The program must stay up, say that the port is lost, keep its last
        # picture and close normally.
        program.wait_caption(good_caption(link, 115200) + "  (port lost, waiting for it)", limit=3)
        check(program.alive(), "the program ended when its port hung up")
        wait_picture(program, b"\x01" * 10, "VERT")
        close_by_window_manager(run.display, program.window)
        code = program.wait_exit()
        check(code == 0, f"exit code {code} after closing")


def case_a_lost_pseudo_terminal_number_is_not_taken(run):
    """A port named by its /dev/pts number hangs up: the caption says it is
    lost, and the next terminal given that number, a stranger's (here the
    test's own), is left alone."""
    pty = run.pty()
    name = pty.path
    program = run.start(f"PORT={name}")
    base = good_caption(name, 115200)
    program.wait_caption(base)
    pty.close()
    program.wait_caption(base + "  (port lost)", limit=3)
    pid = program.process.pid
    wait_for(lambda: not terminals_held(pid), 3, what="the lost terminal to be closed")
    # The kernel hands out the lowest free number: new terminals until one
    # has it, unless another program beside this test gets it first.
    for _ in range(256):
        if run.pty().path == name:
            break
    else:
        print(f"note: {name} went to another program; the look at it is checked all the same", file=sys.stderr)
    until = time.monotonic() + 4 * 0.25
    while time.monotonic() < until:
        check(not terminals_held(pid), f"the program took the new {name}: {terminals_held(pid)}")
        check(program.caption() == base + "  (port lost)", f"caption {program.caption()!r}")
    close_by_window_manager(run.display, program.window)
    check(program.wait_exit() == 0, "exit code after closing")
    said = [line for line in program.stderr().splitlines() if line.startswith("serialdots: ")]
    check(said == [f"serialdots: {name}: gone; not looked for: a pseudo-terminal's number goes to the next terminal "
                   "opened (a link to it is looked for)"], f"stderr {said}")


def case_one_burst_and_close(run):
    """The whole way once: start, caption, one burst drawn to the pixel,
    closed by the window manager with exit code 0 (the ARM builds under qemu)."""
    pty = run.pty()
    program = run.start(f"PORT={pty.path}", "BAUD=921600", "POS=HORZ")
    base = good_caption(pty.path, 921600)
    program.wait_caption(base)
    data = burst_pattern(4500)
    pty.send(data)
    program.wait_caption(f"{base}  (4500 bytes)", limit=10)
    wait_picture(program, data, "HORZ", limit=10)
    close_by_window_manager(run.display, program.window)
    code = program.wait_exit(10)
    check(code == 0, f"exit code {code} after the window manager's close request")


def case_no_display_is_refused(run):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    for label, extra in (("no display at all", {}), ("an X display nobody serves", {"DISPLAY": ":3999"})):
        done = subprocess.run([run.binary, "PORT=/dev/null"], env={**env, **extra}, capture_output=True,
                              text=True, timeout=20)
        check(done.returncode != 0, f"exit code 0 with {label}")
        check("serialdots:" in done.stderr, f"nothing said on stderr with {label}: {done.stderr!r}")


def case_a_lost_display_ends_the_program(run):
    """The X server goes away under a window streaming live frames: the
    program ends, with a failure, instead of waiting on a dead connection."""
    pty = run.pty()
    program = run.start(f"PORT={pty.path}", "FRAME=16")
    pty.send(bytes(range(16)) * 4)
    run.display.server.kill()
    run.display.server.wait()
    code = program.wait_exit(5)
    check(code != 0, f"exit code {code} after the display went away")


# Device recipes: (words, burst). Each burst is what the device sends.
DEVICE_RECIPES = [
    ({"POS": "HORZ", "WIDTH": 128, "SCALE": 4}, burst_pattern(1024)),            # 128 x 64 OLED pages
    ({"POS": "VERT", "HEIGHT": 24, "BITS": "MSB"}, burst_pattern(3 * 200)),      # 24-dot printer columns
    ({"POS": "ROWS", "WIDTH": 250, "INVERT": 1}, burst_pattern(32 * 100)),       # e-paper frame
    ({"POS": "ROWS", "WIDTH": 400, "BITS": "LSB", "INVERT": 1, "SCALE": 1},      # memory LCD
     burst_pattern(50 * 240)),
    # A receipt raster after its 8-byte header, larger than the default queue.
    ({"POS": "ROWS", "WIDTH": 576, "SCALE": 1, "SKIP": 8, "QUEUE": 65536}, bytes(8) + burst_pattern(72 * 500)),
]


def case_device_recipes(run):
    """Each recipe's burst drawn in the window pixel for pixel; the caption
    counts every byte, a SKIP header included."""
    for words, data in DEVICE_RECIPES:
        pty = run.pty()
        program = run.start(f"PORT={pty.path}", "BAUD=921600", *(f"{k}={v}" for k, v in words.items()))
        base = good_caption(pty.path, 921600)
        program.wait_caption(base)
        pty.send(data)
        program.wait_caption(f"{base}  ({len(data)} bytes)", limit=5)
        try:
            wait_picture(program, data, None, blue=geometry_pixels(data, words))
        except Failure as failure:
            raise Failure(f"{words}: {failure}") from None
        program.process.terminate()
        check(program.wait_exit() == 0, f"exit code after SIGTERM with {words}")


def case_unusable_values_are_refused(run):
    """A value that cannot be used: a message naming the word and what it
    allows, no window, exit code 2."""
    cases = [
        ("WIDTH=0", "WIDTH=0: WIDTH takes a whole number of dots from 1 to 16384"),
        ("HEIGHT=20", "HEIGHT=20: HEIGHT takes a multiple of 8 from 8 to 4096"),
        ("SCALE=40", "SCALE=40: SCALE takes a whole number from 1 to 16"),
        ("bits=middle", "BITS=MIDDLE: BITS takes LSB or MSB"),
        ("QUEUE=-1", "QUEUE=-1: QUEUE takes a whole number of bytes from 1 to 16777216"),
        ("INVERT=yes", "INVERT=YES: INVERT takes 1 (or 0)"),
    ]
    for word, message in cases:
        done = subprocess.run([run.binary, "PORT=/dev/null", word], env=run.display.env, capture_output=True,
                              text=True, timeout=20)
        check(done.returncode == 2, f"exit code {done.returncode} for {word}, expected 2")
        check(f"serialdots: {message}" in done.stderr, f"{word}: stderr {done.stderr!r}")
        windows = subprocess.run(["xdotool", "search", "--name", TITLE], env=run.display.env, capture_output=True,
                                 text=True).stdout.split()
        check(not windows, f"a window appeared for {word}")


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise Failure("no VmRSS")


def case_large_queue(run):
    """QUEUE=16777216 costs no memory until bytes arrive, and a frame larger
    than the default queue then arrives whole."""
    sizes = {}
    for words in ((), ("QUEUE=16777216",)):
        pty = run.pty()
        program = run.start(f"PORT={pty.path}", "BAUD=921600", *words)
        program.wait_caption(good_caption(pty.path, 921600))
        sizes[words] = (pty, program, resident_kib(program.process.pid))
    pty, program, big = sizes[("QUEUE=16777216",)]
    small = sizes[()][2]
    check(big < small + 2048, f"resident {big} KiB with a 16 MiB queue, {small} KiB with the default")
    data = burst_pattern(60000)
    pty.send(data)
    base = good_caption(pty.path, 921600)
    program.wait_caption(f"{base}  (60000 bytes)", limit=10)
    wait_picture(program, data, "VERT")


def case_a_burst_is_presented_once_as_its_picture(run):
    # Each present sends the raster's 600 x 480 pixels to the X server, which
    # reports them as damage; a blank raster presented before the picture
    # would report them twice.
    pty = run.pty()
    program = run.start(f"PORT={pty.path}", "POS=HORZ")
    base = good_caption(pty.path, 115200)
    program.wait_caption(base)
    watch = DamageWatch(run.display.name, program.window)
    try:
        while watch.reports(wait=0.3):  # the first paints, until the window is quiet
            pass
        data = burst_pattern(4500)
        pty.send(data)
        program.wait_caption(f"{base}  (4500 bytes)", limit=3)
        wait_picture(program, data, "HORZ")
        reports = []
        while seen := watch.reports(wait=0.3):
            reports += seen
        inside = sum(w * h for _, (x, y, w, h) in reports if 10 <= x and x + w <= 610 and 10 <= y and y + h <= 490)
        check(inside == 600 * 480, f"{inside} raster pixels reached the server for one burst, "
                                   f"{inside / (600 * 480):.2f} pictures: {reports[:6]}")
    finally:
        watch.close()


def case_colour_frames_in_the_window(run):
    """A colour TFT's frame buffer as live frames: 40 x 30 RGB565 rows, each
    after 2 address bytes; each frame is drawn in its colours, 15 x 15
    pixels a pixel (as large as fits), and replaces the one before. SAVE
    keeps the first frame's picture (and others, a second apart), the same
    as the window's."""
    pty = run.pty()
    with tempfile.TemporaryDirectory() as folder:
        program = run.start(f"PORT={pty.path}", "POS=ROWS", "PIXEL=RGB565", "WIDTH=40", "HEAD=2", "FRAME=2460",
                            f"SAVE={folder}")
        base = good_caption(pty.path, 115200)
        program.wait_caption(f"{base}  (2460 bytes, 0 frames/s)")
        frames = [rgb565_frame(40, 30, 2, seed) for seed in (1, 2)]
        for frame, colours in frames:
            pty.send(frame)
            wait_colour_picture(program, colour_raster(colours, 15))
        program.process.terminate()
        check(program.wait_exit() == 0, "exit code after SIGTERM")
        check("2 frames drawn, 0 skipped for newer ones, 0 cut short" in program.stderr(), "the frame counts")
        pngs = sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".png"))
        check(pngs, f"nothing saved: {os.listdir(folder)}")
        for png in pngs:
            with open(png[:-len(".png")] + ".bin", "rb") as f:
                data = f.read()
            shown = [colours for frame, colours in frames if frame == data]
            check(shown, f"{png}: its bytes are no frame sent")
            width, height, rows = read_png(png)
            raster = colour_raster(shown[0], 15)
            wrong = sum(tuple(rows[y][3 * x:3 * x + 3]) != raster(x, y) for y in range(height) for x in range(width))
            check((width, height) == (600, 480) and not wrong, f"{png}: {width} x {height}, {wrong} pixels differ")
        with open(pngs[0][:-len(".png")] + ".bin", "rb") as f:
            check(f.read() == frames[0][0], "the first frame is saved")


def panel_packets(tag, payload):
    out = b""
    for at in range(0, len(payload), 65535):
        chunk = payload[at:at + 65535]
        out += tag + len(chunk).to_bytes(2, "little") + chunk
    return out


def case_a_panel_in_the_window(run):
    """PANEL=SSD1306: an SSD1306 driver's setup and a frame in packets, the
    window shows the 128 x 64 glass 4 x 4 pixels a pixel, lit pixels dots;
    then a partial update of one page of 8 columns, its window command split
    across two writes, and A7 (inverse display); the caption counts the
    bytes and the updates, and a stray byte is a framing error said once.
    SAVE keeps a burst at a time, once the line is quiet: its packets and
    the picture at its end."""
    pty = run.pty()
    folder = tempfile.mkdtemp()
    program = run.start(f"PORT={pty.path}", "PANEL=SSD1306", "SCALE=4", f"SAVE={folder}")

    def saved(count, data):
        """Waits for the count-th burst saved; checks its packets."""
        bins = lambda: sorted(name for name in os.listdir(folder) if name.endswith(".bin"))
        wait_for(lambda: len(bins()) >= count, what=f"burst {count} saved")
        check(len(bins()) == count, f"{len(bins())} bursts saved, {count} sent")
        with open(os.path.join(folder, bins()[-1]), "rb") as f:
            check(f.read() == data, f"burst {count}: its packets")
    base = good_caption(pty.path, 115200)
    program.wait_caption(f"{base}  (0 bytes, 0 updates/s)")
    rng = random.Random(38)
    ram = bytearray(rng.randrange(256) for _ in range(1024))
    setup = panel_packets(b"C", bytes([0xAE, 0xA8, 0x3F, 0xD3, 0x00, 0x40, 0xA1, 0xC8, 0x20, 0x00, 0xAF]))
    frame = panel_packets(b"C", bytes([0x21, 0, 127, 0x22, 0, 7])) + panel_packets(b"D", bytes(ram))

    def lit(inverse=False):
        on = {(x, y): DOT for x in range(128) for y in range(64) if (ram[(y // 8) * 128 + x] >> (y % 8) & 1) != inverse}
        return colour_raster({**{(x, y): BACKGROUND for x in range(128) for y in range(64)}, **on}, 4)
    pty.send(setup + frame)
    wait_colour_picture(program, lit())
    saved(1, setup + frame)
    window = panel_packets(b"C", bytes([0x21, 16, 23, 0x22, 3, 3]))
    pty.send(window[:4])
    time.sleep(0.3)
    update = bytes(rng.randrange(256) for _ in range(8))
    pty.send(window[4:] + panel_packets(b"D", update))
    ram[3 * 128 + 16:3 * 128 + 24] = update
    wait_colour_picture(program, lit())
    saved(2, window + panel_packets(b"D", update))
    # The inspector on glass pixel (16, 24): the update's first data byte
    # and the last command before it (the window's pages).
    at_window = len(setup + frame)
    said = f"[byte {at_window + len(window) + 3}: 0x{update[0]:02X}, PAGEADDR at {at_window + 3 + 3}]"
    program.xdotool("mousemove", "--window", program.window, str(10 + 16 * 4 + 1), str(10 + 24 * 4 + 1))
    program.xdotool("windowfocus", "--sync", program.window)
    program.xdotool("key", "i")
    sent = len(setup + frame + window) + 3 + 8
    program.wait_caption(f"{base}  ({sent} bytes, 0 updates/s)  {said}", limit=5)
    program.xdotool("key", "i")
    pty.send(panel_packets(b"C", bytes([0xA7])))
    wait_colour_picture(program, lit(inverse=True))
    saved(3, panel_packets(b"C", bytes([0xA7])))
    sent += 4
    program.wait_caption(f"{base}  ({sent} bytes, 0 updates/s)", limit=5)
    pty.send(b"Z")
    program.wait_caption(f"{base}  ({sent + 1} bytes, 0 updates/s)  (framing error at byte {sent} (0x5A))", limit=5)
    program.process.terminate()
    check(program.wait_exit() == 0, "exit code after SIGTERM")
    said = program.stderr()
    check(said.count("framing error at byte") == 1, f"the framing error said once: {said}")
    shutil.rmtree(folder)


CASES = cases_of(globals())


def main():
    binary, name = sys.argv[1:] if len(sys.argv) == 3 else ("", "")
    return run_case(__doc__, CASES, name, lambda: Run(os.path.abspath(binary)))


if __name__ == "__main__":
    sys.exit(main())
