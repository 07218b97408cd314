#!/usr/bin/env python3
"""The Windows program end to end under wine.

COM3 is a link in the wine prefix to a pseudo-terminal; the test writes
bursts into the other end, reads the window caption from the X server,
compares every pixel of the surface in a screenshot with the picture the
burst must give, and closes the window with Alt+F4. Run it inside the
environment of wine-env.sh:  system_test.py build/windows/serialdots.exe
"""
import os
import random
import re
import shutil
import subprocess
import sys
import termios
import time
import tty

from wineprefix import PrefixError, com_link_path

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system", "tools"))
from toolsupport import read_png  # noqa: E402

# The geometry model of the Linux system tests: what the words mean, written
# out independently of the program.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))
from harness import geometry_pixels, rgb565_frame  # noqa: E402

TITLE = "Graphic serial data test"
CREAM = (255, 250, 205)  # the background colour 0x00CDFAFF as R, G, B
BLUE = (0, 0, 255)
SURFACE_W, SURFACE_H = 600, 480
WAIT = 20.0  # seconds for anything wine has to do

failures = []
running = []  # programs started, killed if a test gives up on them


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, flush=True)
    return condition


def wait_for(what, probe, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError("timed out waiting for " + what)
        time.sleep(0.05)


def xdotool(*args):
    done = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    return done.stdout.strip() if done.returncode == 0 else ""


def focus(window):
    """Gives the window the keyboard, for keys pressed through the X server's
    test extension. wine names a window's X window before it maps it, and a
    key pressed before it is shown and focused reaches no window."""
    wait_for("window %s on screen" % window,
             lambda: window in xdotool("search", "--onlyvisible", "--name", ".").split())
    xdotool("windowfocus", "--sync", window)
    wait_for("window %s to have the focus" % window, lambda: xdotool("getwindowfocus") == window)


def window_names():
    """The names of the display's windows, to tell what was there instead."""
    names = {xdotool("getwindowname", wid) for wid in xdotool("search", "--name", ".").split()}
    return sorted(name for name in names if name) or "none"


class SerialLink:
    """A pseudo-terminal whose far end wine opens as COMn."""

    def __init__(self, prefix, number):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)  # no byte is translated on the way
        self.link = com_link_path(number, {"WINEPREFIX": prefix})
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(os.ttyname(self.slave), self.link)

    def send(self, data):
        os.write(self.master, data)

    def line_settings(self):
        return termios.tcgetattr(self.slave)

    def close(self):
        os.remove(self.link)
        os.close(self.master)
        os.close(self.slave)


class Program:
    def __init__(self, exe, words, stdout=subprocess.DEVNULL):
        self.process = subprocess.Popen(["wine", exe, *words], stdin=subprocess.DEVNULL,
                                        stdout=stdout, stderr=subprocess.DEVNULL)
        running.append(self)
        try:
            self.window = wait_for("the main window", self.find_window)
        except TimeoutError as error:
            raise TimeoutError("%s (%s; windows with a name: %s)" % (error, self.state(), window_names())) from None

    def state(self):
        code = self.process.poll()
        return "the program is still running" if code is None else "the program ended with %d" % code

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def find_window(self):
        for wid in xdotool("search", "--name", "^" + TITLE).split():
            if xdotool("getwindowname", wid).startswith(TITLE):
                return wid
        return None

    def caption(self):
        return xdotool("getwindowname", self.window)

    def wait_caption(self, expected):
        try:
            return wait_for("caption " + repr(expected), lambda: self.caption() == expected)
        except TimeoutError:
            return check(False, "caption is %r, expected %r" % (self.caption(), expected))

    def close(self):
        """Alt+F4, then the exit code; None if the process did not end.

        The keys go through the X server's test extension to the focused
        window: keys sent to the window as synthetic events reached, in part,
        the next program that wine started."""
        focus(self.window)
        xdotool("key", "alt+F4")
        try:
            code = self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.kill()
            return None
        # The next program must not find this window.
        wait_for("the window to go", lambda: self.window not in xdotool("search", "--name", "^" + TITLE).split())
        return code


def screenshot():
    """The root window as rows of (R, G, B)."""
    ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
    fields, at = [], 0
    while len(fields) < 4:  # P6, width, height, maxval
        while ppm[at:at + 1].isspace():
            at += 1
        start = at
        while not ppm[at:at + 1].isspace():
            at += 1
        fields.append(ppm[start:at])
    width, height = int(fields[1]), int(fields[2])
    pixels = ppm[at + 1:]
    return [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]


def find_surface(image):
    """Top-left corner of the one 600 x 480 cream rectangle on the screen."""
    height, width = len(image), len(image[0])
    for y in range(height - SURFACE_H + 1):
        row = image[y]
        for x in range(width - SURFACE_W + 1):
            if row[x] == CREAM and (x == 0 or row[x - 1] != CREAM) and (y == 0 or image[y - 1][x] != CREAM):
                if row[x + SURFACE_W - 1] == CREAM and image[y + SURFACE_H - 1][x] == CREAM:
                    return x, y
    return None


def shown_surface():
    """The surface's corner once the window shows it (the caption is set before)."""
    try:
        return wait_for("the surface on the screen", lambda: find_surface(screenshot()))
    except TimeoutError:
        return None


def check_placement(window, origin):
    """Centred on the screen (no panels: the work area is the screen), a
    620 x 500 client area inside an even side frame, the surface's client
    area 10 pixels in from the client area's corner (9 of margin, 1 of border)."""
    geometry = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", window).split())
    x, y, width, height = (int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    screen = xdotool("getdisplaygeometry").split()
    screen_w, screen_h = int(screen[0]), int(screen[1])
    check((x, y) == ((screen_w - width) // 2, (screen_h - height) // 2),
          "window at %d,%d, size %dx%d: not centred on %dx%d" % (x, y, width, height, screen_w, screen_h))
    side = (width - 620) // 2
    client_x, client_y = x + side, y + height - side - 500
    check(origin == (client_x + 10, client_y + 10),
          "surface at %s, client area at %d,%d" % (origin, client_x, client_y))


def expected_picture(data, horizontal):
    """The set of surface pixels that the burst turns blue."""
    blue = set()
    for i, byte in enumerate(data):
        x = i % 300 if horizontal else i // 30
        row = (i // 300) * 8 if horizontal else (i % 30) * 8
        for bit in range(8):
            if byte >> bit & 1:
                y = row + bit
                for px in (2 * x, 2 * x + 1):
                    for py in (4 * y, 4 * y + 1):
                        if px < SURFACE_W and py < SURFACE_H:
                            blue.add((px, py))
    return blue


def wrong_pixels(rows, ox, oy, data, horizontal, blue=None):
    """Surface pixels of `rows` (from (ox, oy) on) that differ from the burst's picture."""
    if blue is None:
        blue = expected_picture(data, horizontal)
    wrong = []
    for py in range(SURFACE_H):
        for px in range(SURFACE_W):
            want = BLUE if (px, py) in blue else CREAM
            got = rows[oy + py][ox + px]
            if got != want:
                wrong.append((px, py, got, want))
    return wrong


def check_picture(origin, data, horizontal, label, blue=None):
    """Waits for the picture: the caption is written just before it is drawn."""
    wrong = []

    def shows():
        wrong[:] = wrong_pixels(screenshot(), origin[0], origin[1], data, horizontal, blue)
        return not wrong
    try:
        wait_for("the picture", shows, timeout=5.0)
    except TimeoutError:
        pass
    return check(not wrong, "%s: %d surface pixels wrong, first %s" % (label, len(wrong), wrong[:3]))


def burst(count, seed):
    """Bytes with every bit pattern mixed in, 0x00 and 0xFF among them."""
    return bytes(((i * seed) ^ (i >> 3)) & 0xFF for i in range(count))


def receive_and_draw(program, link, origin, data, horizontal, base):
    link.send(data)
    program.wait_caption("%s  (%d bytes)" % (base, len(data)))
    check_picture(origin, data, horizontal, "burst of %d bytes" % len(data))


def test_defaults_on_com3(exe, prefix):
    link = SerialLink(prefix, 3)
    try:
        program = Program(exe, [])
        base = TITLE + " - Port: COM3 , Baudrate: 115200"
        program.wait_caption(base)
        attrs = link.line_settings()
        check(attrs[5] == termios.B115200, "line speed is not 115200")
        cflag, iflag = attrs[2], attrs[0]
        check(cflag & termios.CSIZE == termios.CS8, "not 8 data bits")
        check(not cflag & (termios.PARENB | termios.CSTOPB | termios.CRTSCTS), "parity, 2 stop bits or RTS/CTS on")
        check(not iflag & (termios.IXON | termios.IXOFF), "XON/XOFF on")
        origin = shown_surface()
        if check(origin is not None, "no 600 x 480 surface in the background colour on the screen"):
            check_placement(program.window, origin)
            # More than 512 bytes: the read takes several device reads.
            receive_and_draw(program, link, origin, burst(1000, 37), False, base)
            receive_and_draw(program, link, origin, burst(90, 101), False, base)
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
    finally:
        link.close()


def test_options_and_horizontal_layout(exe, prefix):
    link = SerialLink(prefix, 3)
    try:
        program = Program(exe, ["port=com3", "baud=2400", "pos=horz"])
        base = TITLE + " - Port: COM3 , Baudrate: 2400"
        program.wait_caption(base)
        check(link.line_settings()[5] == termios.B2400, "line speed is not 2400")
        origin = shown_surface()
        if check(origin is not None, "no surface in the background colour"):
            receive_and_draw(program, link, origin, burst(700, 53), True, base)
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
    finally:
        link.close()


def test_device_namespace_name(exe, prefix):
    link = SerialLink(prefix, 3)
    try:
        # The name goes to the device unchanged; the speed in the radix form.
        program = Program(exe, ["PORT=\\\\.\\COM3", "BAUD=&H2580"])
        program.wait_caption(TITLE + " - Port: \\\\.\\COM3 , Baudrate: 9600")
        check(link.line_settings()[5] == termios.B9600, "line speed is not 9600")
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
    finally:
        link.close()


def test_port_without_device(exe, prefix):
    program = Program(exe, ["PORT=COM9"])
    program.wait_caption(TITLE + " - Unable to open Comport: COM9")
    # Esc and Enter end nothing: the window is still there a while later.
    focus(program.window)
    xdotool("key", "Escape", "Return")
    time.sleep(1.0)
    check(program.process.poll() is None and program.caption().startswith(TITLE), "Esc or Enter closed the window")
    check(program.close() == 0, "exit code after Alt+F4 is not 0")


def test_port_plugged_in_after_start(exe, prefix):
    """A port that is not there at start is tried on every tick: the caption
    says it cannot be opened until COM4's link appears, then it is opened
    with the settings and its bursts are drawn."""
    program = Program(exe, ["PORT=COM4", "BAUD=2400"])
    program.wait_caption(TITLE + " - Unable to open Comport: COM4")
    time.sleep(1.0)  # several ticks without the port
    check(program.caption() == TITLE + " - Unable to open Comport: COM4", "the caption changed without the port")
    link = SerialLink(prefix, 4)
    try:
        base = TITLE + " - Port: COM4 , Baudrate: 2400"
        program.wait_caption(base)
        check(link.line_settings()[5] == termios.B2400, "the port plugged in later is not at 2400")
        origin = shown_surface()
        if check(origin is not None, "no surface in the background colour"):
            receive_and_draw(program, link, origin, burst(350, 17), False, base)
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
    finally:
        link.close()


def test_port_comes_back(exe, prefix):
    """The far end goes and COM3's link with it, twice; each time the link
    comes back to a new terminal, the port is opened again with the same
    settings and the next burst is drawn."""
    link = SerialLink(prefix, 3)
    try:
        program = Program(exe, ["BAUD=2400"])
        base = TITLE + " - Port: COM3 , Baudrate: 2400"
        program.wait_caption(base)
        origin = shown_surface()
        if not check(origin is not None, "no surface in the background colour"):
            return
        receive_and_draw(program, link, origin, burst(300, 29), False, base)
        for round_ in (1, 2):
            link.close()
            link = None
            program.wait_caption(base + "  (port lost, waiting for it)")
            link = SerialLink(prefix, 3)
            program.wait_caption(base)
            check(link.line_settings()[5] == termios.B2400, "round %d: the returned port is not at 2400" % round_)
            receive_and_draw(program, link, origin, burst(400 + round_, 41 + round_), False, base)
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
    finally:
        if link:
            link.close()


def saved_files(folder, extension):
    return sorted(name for name in os.listdir(folder) if name.endswith(extension))


def test_save_each_burst(exe, prefix):
    """SAVE=folder, given as a Windows path: each burst's bytes and picture
    land in it; a folder that has become a file puts the reason into the
    caption."""
    folder = "/tmp/SDSAVE%d" % os.getpid()  # upper case: wine's words are
    blocked = folder + "FILE"
    with open(blocked, "w") as f:
        f.write("not a folder")
    link = SerialLink(prefix, 3)
    try:
        program = Program(exe, ["SAVE=Z:" + folder.replace("/", "\\"), "POS=HORZ"])
        base = TITLE + " - Port: COM3 , Baudrate: 115200"
        program.wait_caption(base)
        origin = shown_surface()
        if not check(origin is not None, "no surface in the background colour"):
            return
        data = burst(1300, 23)
        receive_and_draw(program, link, origin, data, True, base)
        pngs = wait_for("the saved picture", lambda: saved_files(folder, ".png"))
        with open(os.path.join(folder, saved_files(folder, ".bin")[0]), "rb") as f:
            check(f.read() == data, "the saved bytes differ from the burst")
        width, height, rows = read_png(os.path.join(folder, pngs[0]))
        check((width, height) == (SURFACE_W, SURFACE_H), "saved picture is %d x %d" % (width, height))
        rgb = [[tuple(row[3 * x:3 * x + 3]) for x in range(width)] for row in rows]
        wrong = wrong_pixels(rgb, 0, 0, data, True)
        check(not wrong, "saved picture: %d pixels wrong, first %s" % (len(wrong), wrong[:3]))
        # Ctrl+S answers in the caption, the only channel here, for a few seconds.
        focus(program.window)
        xdotool("key", "ctrl+s")
        counted = base + "  (%d bytes)" % len(data)
        wait_for("the saved picture named in the caption",
                 lambda: len(saved_files(folder, ".png")) == 2 and program.caption() == "%s  (saved %s)" % (
                     counted, saved_files(folder, ".png")[-1]))
        wait_for("the caption as before", lambda: program.caption() == counted, 10)
        check(program.close() == 0, "exit code after Alt+F4 is not 0")

        # Writable at start (one that is not is refused then), a file in its place afterwards.
        os.remove(blocked)
        program = Program(exe, ["SAVE=Z:" + blocked.replace("/", "\\")])
        program.wait_caption(base)
        check(os.path.isdir(blocked) and not os.listdir(blocked), "the folder made at start, and left empty")
        os.rmdir(blocked)
        with open(blocked, "w") as f:
            f.write("not a folder")
        link.send(b"\x01\x02")
        wait_for("the reason in the caption",
                 lambda: program.caption().startswith(base + "  (2 bytes)  (not saved: "))
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
    finally:
        link.close()
        shutil.rmtree(folder, ignore_errors=True)
        os.remove(blocked)


def test_device_recipes(exe, prefix):
    """Two recipes in the real window: OLED page buffers and a 24-dot printer
    column image, each drawn by the general drawing."""
    recipes = [({"POS": "HORZ", "WIDTH": 128, "SCALE": 4}, burst(1024, 29)),
               ({"POS": "VERT", "HEIGHT": 24, "BITS": "MSB"}, burst(600, 71))]
    for words, data in recipes:
        link = SerialLink(prefix, 3)
        try:
            program = Program(exe, ["%s=%s" % item for item in words.items()])
            base = TITLE + " - Port: COM3 , Baudrate: 115200"
            program.wait_caption(base)
            origin = shown_surface()
            if check(origin is not None, "no surface in the background colour with %s" % words):
                link.send(data)
                program.wait_caption("%s  (%d bytes)" % (base, len(data)))
                blue = geometry_pixels(data, words)
                try:
                    wait_for("the picture of %s" % words,
                             lambda: not picture_errors(screenshot(), origin, blue), timeout=10)
                except TimeoutError:
                    check_picture(origin, data, False, str(words), blue)
            check(program.close() == 0, "exit code after Alt+F4 is not 0")
        finally:
            link.close()


def picture_errors(image, origin, blue):
    ox, oy = origin
    return [(px, py) for py in range(SURFACE_H) for px in range(SURFACE_W)
            if image[oy + py][ox + px] != (BLUE if (px, py) in blue else CREAM)]


def test_unusable_value_is_refused_in_a_message_box(exe, prefix):
    """WIDTH=0, or a SAVE folder that is a file: a message box, no main
    window, exit code 2 once it is answered."""
    blocked = "/tmp/SDREFUSED%d" % os.getpid()
    with open(blocked, "w") as f:
        f.write("not a folder")
    try:
        for word in ("WIDTH=0", "SAVE=Z:" + blocked.replace("/", "\\")):
            process = subprocess.Popen(["wine", exe, word], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            try:
                box = wait_for("the message box for " + word,
                               lambda: xdotool("search", "--name", "^serialdots$").split())
                check(not xdotool("search", "--name", "^" + TITLE).split(),
                      "the main window opened beside the refusal of " + word)
                focus(box[0])
                xdotool("key", "Return")
                code = process.wait(timeout=WAIT)
                check(code == 2, "%s: exit code %d after the refusal, expected 2" % (word, code))
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
        with open(blocked) as f:
            check(f.read() == "not a folder", "the file given as the folder was changed")
    finally:
        os.remove(blocked)


def test_live_frames(exe, prefix):
    """FRAME=300: frames at 20 a second; the caption shows the rate, the
    window each frame whole, and the last one stays once they stop."""
    link = SerialLink(prefix, 3)
    try:
        program = Program(exe, ["port=com3", "pos=horz", "frame=300"])
        base = TITLE + " - Port: COM3 , Baudrate: 115200"
        program.wait_caption(base + "  (300 bytes, 0 frames/s)")
        origin = shown_surface()
        frames = [burst(300, 2 * k + 3) for k in range(60)]
        start = time.monotonic()
        rates = []
        for k, frame in enumerate(frames):
            while time.monotonic() < start + k / 20:
                time.sleep(0.005)
            link.send(frame)
            if k >= 40:
                rates.append(program.caption())
        shown = [int(c.rsplit(", ", 1)[1].split()[0]) for c in rates if c.startswith(base + "  (300 bytes, ")]
        check(shown and max(shown) >= 15 and max(shown) <= 22, "frame rates in the caption: %r" % shown)
        if check(origin is not None, "no surface in the background colour"):
            check_picture(origin, frames[-1], True, "the last frame")
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
    finally:
        link.close()


def test_text_lines_on_stdout(exe, prefix):
    """TEXT=1: the window program's stdout carries each log line with its
    time, ANSI codes dropped; a prompt without its ending comes out once the
    line is quiet, into the caption too."""
    link = SerialLink(prefix, 3)
    try:
        program = Program(exe, ["PORT=COM3", "PIXEL=JPEG", "TEXT=1"], stdout=subprocess.PIPE)
        program.wait_caption(TITLE + " - Port: COM3 , Baudrate: 115200  (0 frames/s)")
        link.send(b"boot\r\n\x1b[32mready\x1b[0m\r\nlogin as>")
        try:
            wait_for("the prompt in the caption", lambda: program.caption().endswith("  login as>"))
        except TimeoutError:
            check(False, "the caption is %r, not ending with the prompt" % program.caption())
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
        out = program.process.stdout.read().decode(errors="replace")
        shown = [re.match(r"^\d\d:\d\d:\d\d\.\d\d\d (.*)$", line) for line in out.splitlines()]
        check(all(shown) and [m.group(1) for m in shown] == ["boot", "ready", "login as>"],
              "stdout is %r" % out)
    finally:
        link.close()


def test_colour_frames(exe, prefix):
    """A colour TFT's frame buffer as live frames: 40 x 30 RGB565 rows, each
    after 2 address bytes, drawn in their colours 15 x 15 pixels a pixel;
    the second frame replaces the first."""
    link = SerialLink(prefix, 3)
    try:
        program = Program(exe, ["POS=ROWS", "PIXEL=RGB565", "WIDTH=40", "HEAD=2", "FRAME=2460"])
        base = TITLE + " - Port: COM3 , Baudrate: 115200"
        program.wait_caption(base + "  (2460 bytes, 0 frames/s)")
        origin = shown_surface()
        if check(origin is not None, "no surface in the background colour"):
            for seed in (1, 2):
                frame, colours = rgb565_frame(40, 30, 2, seed)
                link.send(frame)
                wrong = []

                def shows():
                    image = screenshot()
                    wrong[:] = [(px, py) for py in range(SURFACE_H) for px in range(SURFACE_W)
                                if image[origin[1] + py][origin[0] + px] != colours.get((px // 15, py // 15), CREAM)]
                    return not wrong
                try:
                    wait_for("colour frame %d" % seed, shows, timeout=10)
                except TimeoutError:
                    pass
                check(not wrong, "colour frame %d: %d surface pixels wrong, first %s" % (seed, len(wrong), wrong[:3]))
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
    finally:
        link.close()


def panel_packets(tag, payload):
    return tag + len(payload).to_bytes(2, "little") + payload


def test_a_panel(exe, prefix):
    """PANEL=SSD1306 SCALE=4: an SSD1306 driver's setup and frame in packets
    over COM3, split inside a packet; the window shows the 128 x 64 glass
    4 x 4 pixels a pixel, lit pixels blue; A7 inverts it."""
    link = SerialLink(prefix, 3)
    try:
        program = Program(exe, ["PANEL=SSD1306", "SCALE=4"])
        base = TITLE + " - Port: COM3 , Baudrate: 115200"
        program.wait_caption(base + "  (0 bytes, 0 updates/s)")
        origin = shown_surface()
        if not check(origin is not None, "no surface in the background colour"):
            return
        rng = random.Random(38)
        ram = bytes(rng.randrange(256) for _ in range(1024))
        stream = (panel_packets(b"C", bytes([0xAE, 0xA8, 0x3F, 0xD3, 0x00, 0x40, 0xA1, 0xC8, 0x20, 0x00, 0xAF])) +
                  panel_packets(b"C", bytes([0x21, 0, 127, 0x22, 0, 7])) + panel_packets(b"D", ram))
        link.send(stream[:20])
        time.sleep(0.3)
        link.send(stream[20:])
        for label, inverse in (("the frame", False), ("inverted", True)):
            if inverse:
                link.send(panel_packets(b"C", bytes([0xA7])))
            wrong = []

            def shows():
                image = screenshot()
                wrong[:] = []
                for py in range(SURFACE_H):
                    for px in range(SURFACE_W):
                        x, y = px // 4, py // 4
                        want = CREAM
                        if x < 128 and y < 64 and (ram[(y // 8) * 128 + x] >> (y % 8) & 1) != inverse:
                            want = BLUE
                        if image[origin[1] + py][origin[0] + px] != want:
                            wrong.append((px, py))
                return not wrong
            try:
                wait_for(label, shows, timeout=10)
            except TimeoutError:
                pass
            check(not wrong, "%s: %d surface pixels wrong, first %s" % (label, len(wrong), wrong[:3]))
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
    finally:
        link.close()


def test_the_window_as_an_instrument(exe, prefix):
    """The same keys as on Linux: + zooms around the pointer and 0 returns to
    the picture as drawn; I names the byte under the pointer; [ steps back
    to the burst before and End returns to the live one."""
    link = SerialLink(prefix, 3)
    try:
        program = Program(exe, ["port=com3", "pos=horz"])
        base = TITLE + " - Port: COM3 , Baudrate: 115200"
        program.wait_caption(base)
        origin = shown_surface()
        if not check(origin is not None, "no surface in the background colour"):
            return
        first, second = burst(900, 5), burst(600, 7)
        receive_and_draw(program, link, origin, first, True, base)
        receive_and_draw(program, link, origin, second, True, base)
        xdotool("mousemove", str(origin[0] + 100), str(origin[1] + 80))
        focus(program.window)
        xdotool("key", "plus")
        blue = expected_picture(second, True)
        zoomed = {(x, y) for y in range(SURFACE_H) for x in range(SURFACE_W) if (50 + x // 2, 40 + y // 2) in blue}
        check_picture(origin, second, True, "zoomed in around the pointer", blue=zoomed)
        xdotool("key", "0")
        check_picture(origin, second, True, "as drawn again")
        # Byte 300 + 50 of the burst is dot column 50 of the second band.
        xdotool("mousemove", str(origin[0] + 100), str(origin[1] + 32))
        xdotool("key", "i")
        program.wait_caption("%s  (600 bytes)  [byte 350, bit 0: 0x%02X]" % (base, second[350]))
        xdotool("key", "i")
        xdotool("key", "bracketleft")
        program.wait_caption(base + "  (900 bytes, 1 of 2)")
        check_picture(origin, first, True, "the burst before")
        xdotool("key", "End")
        program.wait_caption(base + "  (600 bytes)")
        check_picture(origin, second, True, "the live burst again")
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
    finally:
        link.close()


def test_live_words_and_a_tall_burst(exe, prefix):
    """The live words' keys, the same characters as on Linux, reach the run
    through WM_CHAR: each one's words in the caption. A raster 16 dots wide
    and 1000 rows tall shows its top, PgDn the next 480 rows and End its
    bottom."""
    link = SerialLink(prefix, 3)
    try:
        program = Program(exe, ["port=com3", "pos=rows", "width=16", "scale=1"])
        base = TITLE + " - Port: COM3 , Baudrate: 115200"
        program.wait_caption(base)
        origin = shown_surface()
        if not check(origin is not None, "no surface in the background colour"):
            return
        data = burst(2000, 3)
        dots = {(8 * b + k, row) for row in range(1000) for b in range(2) for k in range(8)
                if data[2 * row + b] & 0x80 >> k}

        def rows_from(top):
            return {(x, y - top) for x, y in dots if top <= y < top + SURFACE_H}
        link.send(data)
        program.wait_caption("%s  (2000 bytes)" % base)
        check_picture(origin, b"", False, "untouched: the top", blue=rows_from(0))
        focus(program.window)
        xdotool("key", "Next")
        check_picture(origin, b"", False, "PgDn: a window lower", blue=rows_from(480))
        xdotool("key", "End")
        check_picture(origin, b"", False, "End: the bottom", blue=rows_from(520))
        xdotool("key", "Home")
        check_picture(origin, b"", False, "Home: the top", blue=rows_from(0))
        for key, words in (("period", "POS=ROWS WIDTH=17 SCALE=1"), ("less", "POS=ROWS WIDTH=9 SCALE=1"),
                           ("parenright", "POS=ROWS WIDTH=9 SCALE=1 SKIP=1"),
                           ("b", "POS=ROWS WIDTH=9 BITS=LSB SCALE=1 SKIP=1"),
                           ("l", "POS=VERT WIDTH=9 SCALE=1 SKIP=1"),
                           ("P", "POS=ROWS WIDTH=9 PIXEL=BGR888 SCALE=1 SKIP=1"),
                           ("S", "POS=ROWS WIDTH=9 PIXEL=BGR888 SCALE=1 SKIP=1")):
            xdotool("key", key)
            program.wait_caption("%s  (2000 bytes)  [%s]" % (base, words))
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
    finally:
        link.close()


def pane_picture(lines, width, height):
    """The lines as the panes' text code draws them, by the build machine's
    pane_text_render, as rows of (R, G, B)."""
    tool = os.environ.get("PANE_TEXT_RENDER", "")
    check(os.path.isfile(tool), "pane_text_render not found at %r (build it in the linux preset)" % tool)
    ppm = subprocess.run([tool, str(width), str(height), *lines], capture_output=True, check=True).stdout
    at = 0
    for _ in range(4):  # P6, width, height, maxval
        while ppm[at:at + 1].isspace():
            at += 1
        while not ppm[at:at + 1].isspace():
            at += 1
    pixels = ppm[at + 1:]
    return [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]


def test_the_status_line(exe, prefix):
    """T, the same key as on Linux: the window grows by the status line
    under the raster, which shows the lines the panes' text code draws (the
    pixel under the pointer with the byte the inspector names), the same
    pixels as on Linux; T again: the first window again."""
    link = SerialLink(prefix, 3)
    try:
        program = Program(exe, ["port=com3", "baud=921600", "pos=rows", "width=128"])
        base = TITLE + " - Port: COM3 , Baudrate: 921600"
        program.wait_caption(base)
        origin = shown_surface()
        if not check(origin is not None, "no surface in the background colour"):
            return
        data = burst(3000, 5)
        link.send(data)
        program.wait_caption("%s  (3000 bytes)" % base)

        def size():
            geometry = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", program.window).split())
            return int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        before = size()
        focus(program.window)
        # The pointer on the picture, and the inspector's words for its pixel.
        xdotool("mousemove", str(origin[0] + 40), str(origin[1] + 7))
        xdotool("key", "i")
        said = wait_for("the inspector's words", lambda: (lambda c: c if c.endswith("]") else None)(program.caption()))
        inspected = said[said.rindex("  [") + 3:-1]
        shows = "dot" if screenshot()[origin[1] + 7][origin[0] + 40] == BLUE else "paper"
        xdotool("key", "t")
        wait_for("the window grown by the status line", lambda: size() == (before[0], before[1] + 80))
        # Grown downwards: the surface stays where it was.
        place = (origin[0], origin[1] + 487, 600, 74)
        wanted = [pane_picture(["BAUD=921600  PORT=COM3", "POS=ROWS WIDTH=128", "3000 bytes, %s bursts/s" % rate,
                                "(40, 7)  %s  %s" % (inspected, shows)], place[2], place[3]) for rate in ("0.1", "0.0")]
        last = []

        def shows():
            shot = screenshot()
            got = [row[place[0]:place[0] + place[2]] for row in shot[place[1]:place[1] + place[3]]]
            last[:] = [sum(a != b for ra, rb in zip(got, wanted[0]) for a, b in zip(ra, rb))]
            return any(got == want for want in wanted)
        try:
            wait_for("the status line", shows, timeout=5.0)
        except TimeoutError:
            pass
        check(shows(), "the status line differs from its lines in %s pixels" % last)
        xdotool("key", "t")
        wait_for("the window of before", lambda: size() == before)
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
    finally:
        link.close()


def test_the_hex_view(exe, prefix):
    """H, the same key as on Linux: the window grows by the hex view right
    of the raster, the burst's bytes as the panes' text code draws them; a
    click on byte 35 marks it there and lights its dots (orange) and paper
    (light orange) in the picture, where POS=ROWS WIDTH=128 puts its bits;
    H again: the first window again."""
    link = SerialLink(prefix, 3)
    try:
        program = Program(exe, ["port=com3", "pos=rows", "width=128"])
        base = TITLE + " - Port: COM3 , Baudrate: 115200"
        program.wait_caption(base)
        origin = shown_surface()
        if not check(origin is not None, "no surface in the background colour"):
            return
        data = burst(3000, 7)
        link.send(data)
        program.wait_caption("%s  (3000 bytes)" % base)

        def size():
            geometry = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", program.window).split())
            return int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        before = size()
        focus(program.window)
        xdotool("key", "h")
        wait_for("the window grown by the hex view", lambda: size() == (before[0] + 522, before[1]))
        origin = shown_surface()  # a window grown past the screen's edge may have moved
        place = (origin[0] + 610, origin[1], 512, 480)
        chosen, rows = 35, (480 - 3) // 17 - 1
        column = 8 + chosen % 16 * 3
        xdotool("mousemove", str(place[0] + 4 + column * 9 + 2), str(place[1] + 3 + (chosen // 16 + 1) * 17 + 5))
        xdotool("click", "1")
        lines = ["byte %d of %d: 0x%02X" % (chosen, len(data), data[chosen])]
        lines += ["%06X " % (row * 16) + "".join(" %02X" % b for b in data[row * 16:row * 16 + 16]) for row in range(rows)]
        lines.insert(0, "--mark=%d,%d,2" % (chosen // 16 + 1, column))
        want_pane = pane_picture(lines, place[2], place[3])
        blue = {((i % 16 * 8 + k) * 2 + dx, i // 16 * 4 + dy) for i in range(len(data)) for k in range(8)
                for dx in range(2) for dy in range(2) if data[i] & 0x80 >> k and i // 16 * 4 < SURFACE_H}
        lit = {((chosen % 16 * 8 + k) * 2 + dx, chosen // 16 * 4 + dy) for k in range(8) for dx in range(2)
               for dy in range(2)}
        last = []

        def shows():
            shot = screenshot()
            got = [row[place[0]:place[0] + place[2]] for row in shot[place[1]:place[1] + place[3]]]
            wrong = []
            for y in range(SURFACE_H):
                for x in range(SURFACE_W):
                    on = (x, y) in blue
                    want = ((255, 128, 0) if on else (255, 216, 176)) if (x, y) in lit else (BLUE if on else CREAM)
                    if shot[origin[1] + y][origin[0] + x] != want:
                        wrong.append((x, y))
            last[:] = ["%d picture pixels wrong, first %s; the pane %s" %
                       (len(wrong), wrong[:3], "as drawn" if got == want_pane else "differs")]
            return not wrong and got == want_pane
        try:
            wait_for("the hex view and the lit byte", shows, timeout=5.0)
        except TimeoutError:
            pass
        check(shows(), "the hex view: %s" % last)
        xdotool("key", "h")
        wait_for("the window of before", lambda: size() == before)
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
    finally:
        link.close()


def find_zoomed(image, blue, zoom):
    """Top-left corner of the surface showing the picture of `blue` pixels at
    `zoom`, each raster pixel `zoom` x `zoom` screen pixels; None if none does."""
    height, width = len(image), len(image[0])
    for y in range(1, height - SURFACE_H * zoom + 1):
        for x in range(1, width - SURFACE_W * zoom + 1):
            if image[y][x] != CREAM or image[y - 1][x] == CREAM or image[y][x - 1] == CREAM:
                continue
            if all(image[y + py][x + px] == (BLUE if (px // zoom, py // zoom) in blue else CREAM)
                   for py in range(SURFACE_H * zoom) for px in range(SURFACE_W * zoom)):
                return x, y
    return None


def test_the_grow_key(exe, prefix):
    """F, the same key as on Linux: the window grows to the raster at zoom 2,
    every raster pixel 2 x 2 pixels of the screen, and the inspector names at
    a zoomed point the byte of the raster pixel there; F again (zoom 3 needs
    more than the 1280 x 1024 screen): zoom 1. Started again, the window is
    the first one, placed as always."""
    link = SerialLink(prefix, 3)
    try:
        program = Program(exe, ["port=com3", "pos=horz"])
        base = TITLE + " - Port: COM3 , Baudrate: 115200"
        program.wait_caption(base)
        origin = shown_surface()
        if not check(origin is not None, "no surface in the background colour"):
            return
        data = burst(900, 5)
        receive_and_draw(program, link, origin, data, True, base)
        blue = expected_picture(data, True)
        focus(program.window)
        xdotool("key", "f")
        try:
            at = wait_for("the raster at zoom 2", lambda: find_zoomed(screenshot(), blue, 2), timeout=10.0)
        except TimeoutError:
            return check(False, "F: no raster at zoom 2 on the screen")
        # Byte 300 + 50 is dot column 50 of the second band: raster pixel (100, 32).
        xdotool("key", "i")
        for dx, dy in ((0, 0), (1, 1)):
            xdotool("mousemove", str(at[0] + 2 * 100 + dx), str(at[1] + 2 * 32 + dy))
            program.wait_caption("%s  (900 bytes)  [byte 350, bit 0: 0x%02X]" % (base, data[350]))
            # Raster pixel (102, 36): dot column 51, row 9, the second band's bit 1.
            xdotool("mousemove", str(at[0] + 2 * 102 + dx), str(at[1] + 2 * 36 + dy))
            program.wait_caption("%s  (900 bytes)  [byte 351, bit 1: 0x%02X]" % (base, data[351]))
        xdotool("key", "i")
        program.wait_caption("%s  (900 bytes)" % base)
        xdotool("key", "f")
        try:
            wait_for("the raster at zoom 1", lambda: find_zoomed(screenshot(), blue, 1), timeout=10.0)
        except TimeoutError:
            check(False, "F again: no raster at zoom 1 on the screen")
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
        program = Program(exe, ["port=com3", "pos=horz"])
        program.wait_caption(base)
        origin = shown_surface()
        if check(origin is not None, "started again: no surface in the background colour"):
            check_placement(program.window, origin)
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
    finally:
        link.close()


def raster_rows(rows, seed):
    """A GS v 0 raster 32 dots wide whose rows all differ, and its dots (x, y)."""
    data = bytes(((row * 7 + b * 13) ^ seed) & 0xFF for row in range(rows) for b in range(4))
    dots = {(8 * b + k, row) for row in range(rows) for b in range(4) for k in range(8)
            if data[4 * row + b] & 0x80 >> k}
    return b"\x1dv0\x00" + bytes([4, 0, rows % 256, rows // 256]) + data, dots


def test_a_receipt_scrolls_to_its_top(exe, prefix):
    """POS=ESCPOS: a roll taller than the window, printed in bursts of about
    180 rows, shows its newest rows; Home shows its first rows and stays there
    while more is printed; End follows the newest rows again."""
    link = SerialLink(prefix, 3)
    try:
        program = Program(exe, ["port=com3", "pos=escpos"])
        base = TITLE + " - Port: COM3 , Baudrate: 115200"
        program.wait_caption(base)
        origin = shown_surface()
        if not check(origin is not None, "no surface in the background colour"):
            return
        dots, height = set(), 0

        def rows_from(top):
            return {(x, y - top) for x, y in dots if top <= y < top + SURFACE_H}

        def receive(seed):
            nonlocal height
            rows = 176 + seed  # a new count in the caption for each burst
            data, more = raster_rows(rows, seed)
            dots.update((x, y + height) for x, y in more)
            height += rows
            link.send(data)
            program.wait_caption("%s  (%d bytes)" % (base, len(data)))
        for seed in (1, 2, 3, 4):
            receive(seed)
        check_picture(origin, b"", False, "the newest rows", blue=rows_from(height - SURFACE_H))
        focus(program.window)
        xdotool("key", "Home")
        check_picture(origin, b"", False, "Home: the first rows", blue=rows_from(0))
        receive(5)
        check_picture(origin, b"", False, "scrolled away: the view stays", blue=rows_from(0))
        xdotool("key", "End")
        check_picture(origin, b"", False, "End: the newest rows", blue=rows_from(height - SURFACE_H))
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
    finally:
        link.close()


def main():
    if len(sys.argv) not in (2, 3) or not os.environ.get("SERIALDOTS_WINE_ENV"):
        sys.exit("usage: run inside tests/windows/wine-env.sh: system_test.py serialdots.exe [TEST]")
    exe, prefix = os.path.abspath(sys.argv[1]), os.environ.get("WINEPREFIX", "")
    try:
        com_link_path(3)
    except PrefixError as error:
        sys.exit(str(error))
    for test in (test_defaults_on_com3, test_options_and_horizontal_layout, test_device_namespace_name,
                 test_port_without_device, test_port_plugged_in_after_start, test_port_comes_back,
                 test_save_each_burst, test_device_recipes,
                 test_unusable_value_is_refused_in_a_message_box, test_live_frames, test_colour_frames,
                 test_text_lines_on_stdout,
                 test_the_window_as_an_instrument, test_a_receipt_scrolls_to_its_top,
                 test_live_words_and_a_tall_burst, test_a_panel, test_the_status_line,
                 test_the_hex_view, test_the_grow_key):
        # One test alone, by name, when one is given.
        if len(sys.argv) == 3 and test.__name__ != sys.argv[2]:
            continue
        print("--", test.__name__, flush=True)
        try:
            test(exe, prefix)
        except TimeoutError as error:
            check(False, "%s: %s" % (test.__name__, error))
        finally:
            while running:
                running.pop().kill()
    print("%d failure(s)" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
