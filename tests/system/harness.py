"""What the system tests drive the real program with: a private Xvfb, a
pseudo-terminal as the serial port, the window's caption and pixels read from
outside, and the ways a user or the system ends the program."""

import contextlib
import ctypes
import fcntl
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

IMPORT = "/usr/bin/import"  # ImageMagick's, by full path
TITLE = "Graphic serial data test"
CLIENT_SIZE = (620, 500)
GREY = (0xF0, 0xF0, 0xF0)
BORDER = (0x64, 0x64, 0x64)
BACKGROUND = (0xFF, 0xFA, 0xCD)  # BackgroundColour 0x00CDFAFF as R, G, B
DOT = (0x00, 0x00, 0xFF)


class Failure(AssertionError):
    pass


@contextlib.contextmanager
def port_folder():
    """A temporary folder for the files and links a test names in a PORT=
    word. PORT, BAUD and POS are found anywhere in a word, so a random name
    from tempfile that held "pos" or "baud" would set the layout or the
    speed too, as a by-id name can; this name holds neither. Other words
    (SAVE=) are claimed by their name alone and take any folder."""
    base = tempfile.gettempdir()
    while True:
        path = os.path.join(base, "sd-%d-%d" % (os.getpid(), random.randrange(10 ** 9)))
        try:
            os.mkdir(path, 0o700)
            break
        except FileExistsError:
            continue
    try:
        yield path
    finally:
        shutil.rmtree(path, ignore_errors=True)


CLONE_NEWNS = 0x00020000
MS_BIND, MS_REC, MS_PRIVATE = 0x1000, 0x4000, 1 << 18


def own_terminals():
    """Gives this process, and every program it starts from now on,
    pseudo-terminals of their own: a devpts instance in a mount namespace of
    its own, where it may (root, before any thread starts). A closed
    terminal's number goes to the next terminal opened anywhere on the
    machine, where a program that still looks for its lost port by that
    number (another test's, a user's) would take it, or hold it so that
    this test's program cannot open it. Without the right to, the machine's
    terminals are shared as before; returns whether they are our own."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mount.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong, ctypes.c_char_p]
    if libc.unshare(CLONE_NEWNS) != 0:
        return False
    # Private first: a shared root would carry the mounts out to the machine.
    check(libc.mount(b"none", b"/", None, MS_REC | MS_PRIVATE, None) == 0,
          f"cannot make the mounts private: {os.strerror(ctypes.get_errno())}")
    if libc.mount(b"devpts", b"/dev/pts", b"devpts", 0, b"newinstance,ptmxmode=0666,mode=600") != 0:
        return False
    if libc.mount(b"/dev/pts/ptmx", b"/dev/ptmx", None, MS_BIND, None) != 0:
        libc.umount2(b"/dev/pts", 0)
        return False
    return True


def cases_of(namespace):
    """A script's cases: its functions named case_NAME, by NAME."""
    return {name[len("case_"):]: fn for name, fn in namespace.items() if name.startswith("case_")}


def run_case(doc, cases, name, make_run, *args):
    """Runs one case of a script's table on a Run that make_run makes: "ok
    NAME", or "FAIL NAME: why" with what the Run's programs said (its
    report(), where it has one); the Run is closed either way. Returns the
    exit code for the script."""
    if name not in cases:
        print(doc + "\ncases: " + " ".join(cases), file=sys.stderr)
        return 2
    own_terminals()
    run = make_run()
    try:
        cases[name](run, *args)
    except (Failure, TimeoutError) as failure:
        print(f"FAIL {name}: {failure}", file=sys.stderr)
        if hasattr(run, "report"):
            run.report()
        return 1
    finally:
        run.close()
    print(f"ok {name}")
    return 0


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(condition, limit=5.0, step=0.02, what="condition"):
    """Polls `condition` until it gives a true value, for at most `limit` s."""
    until = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > until:
            raise Failure(f"timed out after {limit} s waiting for {what}")
        time.sleep(step)


class Display:
    """An Xvfb of its own, on a display number that the server picks free."""

    def __init__(self, screen="800x600x24"):
        for tool in ("Xvfb", "xdotool", IMPORT):
            check(shutil.which(tool), f"{tool} is not installed")
        # -noreset: a server that resets when its last client leaves refuses
        # the next program started during the reset.
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(16)
                check(chunk, "Xvfb did not start")
                number += chunk
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)

    def close(self):
        self.server.terminate()
        try:
            self.server.wait(5)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()


class Pty:
    """A pseudo-terminal: the test writes on the master, the program opens the
    slave. With `link`, the slave is also reached through that link, as
    through a by-id link, and the link goes first when the terminal closes:
    a closed terminal's /dev/pts name is handed to the next terminal opened,
    which a program looking for its lost port would otherwise take."""

    def __init__(self, link=None):
        self.master, slave = os.openpty()
        self.path = os.ttyname(slave)
        os.close(slave)
        self.link = link
        if link:
            os.symlink(self.path, link)

    def send(self, data):
        view = memoryview(bytes(data))
        while view:
            view = view[os.write(self.master, view):]

    def close(self):
        if self.master >= 0:
            if self.link and os.path.islink(self.link) and os.readlink(self.link) == self.path:
                os.unlink(self.link)
            os.close(self.master)
            self.master = -1


class Program:
    """The real serialdots on a display, with its window found from outside."""

    def __init__(self, binary, display, words, launcher=()):
        """`launcher` goes before the binary: an emulator for another CPU's build."""
        self.display = display
        self.process = subprocess.Popen([*launcher, binary, *words], env=display.env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.window = None

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.display.env, capture_output=True, text=True,
                              timeout=10)

    def find_window(self, limit=10.0):
        def found():
            check(self.process.poll() is None, f"the program ended early: {self.process.returncode}")
            lines = self.xdotool("search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                                "--classname", "serialdots").stdout.split()
            return lines[0] if lines else None
        self.window = wait_for(found, limit, what="the window")
        return self.window

    def caption(self):
        if self.window is None:
            self.find_window()
        return self.xdotool("getwindowname", self.window).stdout.rstrip("\n")

    def wait_caption(self, expected, limit=5.0):
        seen = []

        def matches():
            seen.append(self.caption())
            return seen[-1] == expected
        try:
            wait_for(matches, limit, what=f"the caption {expected!r}")
        except Failure:
            raise Failure(f"caption {seen[-1]!r}, expected {expected!r}") from None

    def wait_caption_ending(self, ending, limit=5.0):
        return wait_for(lambda: (lambda c: c if c.endswith(ending) else None)(self.caption()), limit,
                        what=f"a caption ending in {ending!r}")

    def screenshot(self):
        """The window's client area as rows of (R, G, B)."""
        if self.window is None:
            self.find_window()
        shot = subprocess.run([IMPORT, "-window", self.window, "-depth", "8", "ppm:-"], env=self.display.env,
                              capture_output=True, timeout=20).stdout
        return parse_ppm(shot)

    def alive(self):
        return self.process.poll() is None

    def wait_exit(self, limit=5.0):
        try:
            return self.process.wait(limit)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {limit} s") from None

    def stderr(self):
        return self.process.stderr.read().decode(errors="replace")

    def kill(self):
        if self.alive():
            self.process.kill()
            self.process.wait()


class ErrorLines:
    """The program's stderr, read as it comes without blocking."""

    def __init__(self, program):
        self.stream = program.process.stderr
        fcntl.fcntl(self.stream, fcntl.F_SETFL, fcntl.fcntl(self.stream, fcntl.F_GETFL) | os.O_NONBLOCK)
        self.text = ""

    def lines(self):
        try:
            chunk = self.stream.read()
        except BlockingIOError:
            chunk = None
        if chunk:
            self.text += chunk.decode(errors="replace")
        return [line for line in self.text.split("\n") if line.startswith("serialdots: ")]

    def wait_for(self, line, limit=3.0):
        wait_for(lambda: line in self.lines(), limit, what=f"the stderr line {line!r}")


def parse_ppm(data):
    check(data.startswith(b"P6"), "the screenshot is not a PPM")
    fields, at = [], 2
    while len(fields) < 3:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(int(data[start:at]))
    width, height, maxval = fields
    check(maxval == 255, "the screenshot is not 8 bits a channel")
    pixels = data[at + 1:]
    check(len(pixels) >= width * height * 3, "the screenshot is short")
    return [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]


def close_by_window_manager(display, window):
    """Sends WM_DELETE_WINDOW, as a window manager does for the close box or Alt+F4."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

    dpy = xlib.XOpenDisplay(display.name.encode())
    check(dpy, "cannot open the test display")
    try:
        event = ClientMessage()
        event.type = 33  # ClientMessage
        event.window = int(window)
        event.message_type = xlib.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = xlib.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        check(xlib.XSendEvent(dpy, int(window), 0, 0, ctypes.byref(event)) != 0, "XSendEvent failed")
        xlib.XFlush(dpy)
    finally:
        xlib.XCloseDisplay(dpy)


def terminals_held(pid):
    """The pseudo-terminals the process has open."""
    held = []
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except FileNotFoundError:
            continue
        if target.startswith("/dev/pts/"):
            held.append(target)
    return held


@contextlib.contextmanager
def held_port(path):
    """Holds a port the way another serial program does: open and locked."""
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        yield fd
    finally:
        os.close(fd)


# --- the picture a burst should give, computed independently of the program --

def expected_dots(data, layout):
    """The set of (column, row) pixels of the 600 x 480 surface that are blue."""
    blue = set()
    for i, byte in enumerate(data):
        for b in range(8):
            if not byte >> b & 1:
                continue
            if layout == "HORZ":
                x, y = i % 300, (i // 300) * 8 + b
            else:
                x, y = i // 30, (i % 30) * 8 + b
            # A dot is 2 x 2 pixels at pixel offset 2x + 2400y of the buffer;
            # columns past the edge run on at their linear position.
            first = 2 * x + 2400 * y
            for offset in (0, 1, 600, 601):
                index = first + offset
                if index < 600 * 480:
                    blue.add((index % 600, index // 600))
    return blue


def geometry_pixels(data, words):
    """The blue pixels of the general drawing for the geometry words
    (a dict such as {"POS": "ROWS", "WIDTH": 250, "INVERT": 1}), written out
    from the words' meaning: bands wrap at WIDTH, nothing past the raster."""
    layout = words.get("POS", "VERT")
    scale = words.get("SCALE", 0)
    pitch_x, pitch_y, size = (scale, scale, scale) if scale else (2, 4, 2)
    width = words.get("WIDTH", 600 // pitch_x)
    height = words.get("HEIGHT", 240)
    msb = words.get("BITS", "MSB" if layout == "ROWS" else "LSB") == "MSB"
    invert = bool(words.get("INVERT", 0))
    blue = set()
    for i, byte in enumerate(data[words.get("SKIP", 0):]):
        for bit in range(8):
            if bool(byte >> bit & 1) == invert:
                continue
            k = 7 - bit if msb else bit
            if layout == "ROWS":
                per_row = (width + 7) // 8
                x, y = i % per_row * 8 + k, i // per_row
                if x >= width:
                    continue
            elif layout == "HORZ":
                x, y = i % width, i // width * 8 + k
            else:
                band, within = divmod(i, height // 8 * width)
                x, y = within // (height // 8), band * height + within % (height // 8) * 8 + k
            for py in range(y * pitch_y, min(y * pitch_y + size, 480)):
                for px in range(x * pitch_x, min(x * pitch_x + size, 600)):
                    blue.add((px, py))
    return blue


def wait_picture(program, data, layout, limit=5.0, blue=None):
    """Waits until the window shows the picture of `data` (or the given blue
    pixels): the caption is written before the dots are drawn, and a new
    window paints on exposure."""
    last = []

    def shows():
        try:
            check_window_picture(program.screenshot(), data, layout, blue)
            return True
        except Failure as failure:
            last[:] = [failure]
            return False
    try:
        wait_for(shows, limit, step=0.1, what="the picture")
    except Failure:
        raise last[0] from None


def check_window_picture(rows, data, layout, blue=None):
    """Compares every pixel of the client area with the expected picture."""
    check((len(rows[0]), len(rows)) == CLIENT_SIZE,
          f"client area {len(rows[0])} x {len(rows)}, expected {CLIENT_SIZE[0]} x {CLIENT_SIZE[1]}")
    if blue is None:
        blue = expected_dots(data, layout)
    wrong = []
    for y, row in enumerate(rows):
        for x, pixel in enumerate(row):
            want = expected_pixel(x, y, blue)
            if pixel != want:
                wrong.append((x, y, pixel, want))
    check(not wrong, f"{len(wrong)} pixels differ; first (x, y, got, want): {wrong[:5]}")


def rgb565_frame(width, height, head, seed):
    """A frame of RGB565 rows (big-endian, as the controllers take them) with
    `head` address bytes before each row, and the colour each pixel shows:
    each channel widened to 8 bits by repeating its top bits."""
    rng = random.Random(seed)
    data, colours = bytearray(), {}
    for y in range(height):
        data += bytes([0xA5, y])[:head] + bytes(max(0, head - 2))
        for x in range(width):
            r, g, b = rng.randrange(32), rng.randrange(64), rng.randrange(32)
            value = r << 11 | g << 5 | b
            data += bytes([value >> 8, value & 0xFF])
            colours[(x, y)] = (r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2)
    return bytes(data), colours


def colour_raster(colours, scale):
    """The raster's pixel (x, y) -> its colour, for pictures of pixels each
    drawn scale x scale at the top left; the background elsewhere."""
    return lambda x, y: colours.get((x // scale, y // scale), BACKGROUND)


def wait_colour_picture(program, raster, limit=5.0):
    """Waits until every pixel of the client area is the window's frame or
    raster(x, y) on the raster."""
    wrong = []

    def shows():
        rows = program.screenshot()
        wrong[:] = [(x, y, pixel, want) for y, row in enumerate(rows) for x, pixel in enumerate(row)
                    if pixel != (want := frame_pixel(x, y, raster))]
        return (len(rows[0]), len(rows)) == CLIENT_SIZE and not wrong
    try:
        wait_for(shows, limit, step=0.1, what="the picture")
    except Failure:
        raise Failure(f"{len(wrong)} pixels differ; first (x, y, got, want): {wrong[:5]}") from None


def frame_pixel(x, y, raster):
    if not (9 <= x < 611 and 9 <= y < 491):
        return GREY
    if x in (9, 610) or y in (9, 490):
        return BORDER
    return raster(x - 10, y - 10)


def expected_pixel(x, y, blue):
    if not (9 <= x < 611 and 9 <= y < 491):
        return GREY
    if x in (9, 610) or y in (9, 490):
        return BORDER
    return DOT if (x - 10, y - 10) in blue else BACKGROUND
