"""POS=DYMO against lprint (Debian): its DYMO LabelWriter drivers print a
black-and-white PNG to the program on listen:; each saved label must be
the picture lprint was given (turned and placed as lprint places it, not a
dot more or less), the same as this test's own reading of the bytes lprint
sent, and serialdots-render must draw the saved bytes as the saved label.

  dymo_system.py SERIALDOTS RENDER BUILD_DIR CASE"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import check, parse_ppm, run_case, cases_of, wait_for  # noqa: E402
from labels_system import SKIP, Run, Skip, free_port, ink_of, recorded_bytes  # noqa: E402
import socket  # noqa: E402


def raster_of(stream):
    """The labels of a LabelWriter stream by this test's own reading of the
    raster protocol: ESC B dot tab, ESC D bytes a line, ESC L length (high
    byte first), ESC f 1 n blank lines, SYN lines, ETB run-length lines,
    ESC E / ESC G form feeds. Each label a list of rows of booleans."""
    labels, rows, tab, per_line, length, at = [], [], 0, 84, 0, 0
    args = {b"B": 1, b"D": 1, b"L": 2, b"Q": 2, b"q": 1, b"f": 2}
    while at < len(stream):
        b = stream[at:at + 1]
        if b == b"\x1b":
            c = stream[at + 1:at + 2]
            if c == b"\x1b":
                at += 1
                continue
            n = args.get(c, 0)
            a = stream[at + 2:at + 2 + n]
            at += 2 + n
            if c == b"B":
                tab = a[0]
            elif c == b"D":
                per_line = a[0]
            elif c == b"L":
                length = a[0] << 8 | a[1]
            elif c == b"f":
                rows += [[]] * a[1]
            elif c == b"@":
                tab, per_line, length = 0, 84, 0
            elif c in (b"E", b"G"):
                labels.append((rows, length))
                rows = []
        elif b == b"\x16":
            line = stream[at + 1:at + 1 + per_line]
            rows.append([False] * (8 * tab) + [bool(v >> (7 - k) & 1) for v in line for k in range(8)])
            at += 1 + per_line
        elif b == b"\x17":
            at += 1
            row, dots = [False] * (8 * tab), 0
            while dots < 8 * per_line:
                v = stream[at]
                at += 1
                row += [bool(v & 0x80)] * ((v & 0x7f) + 1)
                dots += (v & 0x7f) + 1
            rows.append(row[:8 * (tab + per_line)])
        else:
            at += 1
    return labels


def as_label(rows, length, width):
    out = [[False] * width for _ in range(max(len(rows), length))]
    for y, row in enumerate(rows):
        for x, v in enumerate(row[:width]):
            out[y][x] = v
    return out


def ink_bounds(dots):
    ys = [y for y, r in enumerate(dots) if any(r)]
    xs = [x for r in dots for x, v in enumerate(r) if v]
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


def turns(picture):
    """The picture as drawn, and turned by 90, 180 and 270 degrees."""
    out = [picture]
    for _ in range(3):
        last = out[-1]
        out.append([[last[y][x] for y in range(len(last))] for x in range(len(last[0]) - 1, -1, -1)])
    return out


def is_the_picture(dots, picture):
    """Whether the label's dots are the picture, in one of its turns, at one
    place, and nothing else."""
    box = ink_bounds(dots)
    for turned in turns(picture):
        inner = ink_bounds(turned)
        if (box[2] - box[0], box[3] - box[1]) != (inner[2] - inner[0], inner[3] - inner[1]):
            continue
        dx, dy = box[0] - inner[0], box[1] - inner[1]
        expected = [[False] * len(dots[0]) for _ in dots]
        for y, row in enumerate(turned):
            for x, v in enumerate(row):
                if v and 0 <= y + dy < len(dots) and 0 <= x + dx < len(dots[0]):
                    expected[y + dy][x + dx] = True
        if expected == dots:
            return True
    return False


def lprint(home, *args):
    # lprint's client finds its server by a socket under TMPDIR: each case
    # its own, so that servers of other runs on the machine are never asked.
    return subprocess.run(["lprint", *args], capture_output=True, text=True, timeout=60,
                          env=dict(os.environ, HOME=home, TMPDIR=home))


def print_with_lprint(run, driver, head):
    port, ipp = free_port(), free_port()
    save, record, home = run.path("save-" + driver), run.path(driver + ".rec"), run.path("home-" + driver)
    os.makedirs(home)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    program = subprocess.Popen([run.binary, f"PORT=listen:127.0.0.1:{port}", "POS=DYMO", f"WIDTH={head}",
                                f"SAVE={save}", f"RECORD={record}"], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    run.processes.append(program)

    def listening():
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", port)) == 0
    wait_for(listening, 10, what="the program listening")
    server = subprocess.Popen(["lprint", "server", "-o", f"server-port={ipp}", "-o", "log-level=debug", "-o",
                               f"log-file={home}/lprint.log"], env=dict(os.environ, HOME=home, TMPDIR=home),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run.processes.append(server)
    wait_for(lambda: lprint(home, "printers").returncode == 0, 20, what="lprint's server")
    added = lprint(home, "add", "-d", "label", "-v", f"socket://127.0.0.1:{port}", "-m", driver)
    check(added.returncode == 0, f"lprint add: {added.stderr}")
    # Black and white only, at the printer's 300 dpi, so that lprint
    # neither scales nor dithers it.
    picture_png = run.path(driver + ".png")
    subprocess.run(["convert", "-size", "240x160", "xc:white", "+antialias", "-fill", "black", "-draw",
                    "rectangle 10,10 90,60", "-draw", "circle 170,100 170,140", "-draw", "rectangle 200,20 230,22",
                    "-units", "PixelsPerInch", "-density", "300", "-type", "Grayscale", "-depth", "8",
                    "PNG8:" + picture_png], check=True, timeout=60)
    pngs = lambda: sorted(f for f in os.listdir(save) if f.endswith(".png")) if os.path.isdir(save) else []  # noqa: E731
    # Two jobs, one label each, one after the other on their own connections.
    for n in (1, 2):
        submitted = lprint(home, "submit", "-d", "label", "-o", "print-scaling=none", "-o",
                           "print-color-mode=bi-level", picture_png)
        check(submitted.returncode == 0, f"lprint submit: {submitted.stderr}")
        wait_for(lambda: len(pngs()) >= n, 60, what=f"label {n} saved")
    lprint(home, "shutdown")
    server.terminate()
    server.wait(10)
    program.terminate()
    program.wait(10)
    stream = recorded_bytes(record)
    sent = raster_of(stream)
    check(len(sent) == 2, f"lprint sent two labels: {len(sent)}")
    check(len(pngs()) == 2, f"two labels saved: {pngs()}")
    picture = ink_of_picture(picture_png)
    for n, name in enumerate(pngs()):
        dots = ink_of(os.path.join(save, name))
        check(len(dots[0]) == head, f"the label is the head's {head} dots wide: {len(dots[0])}")
        rows, length = sent[n]
        check(dots == as_label(rows, length, head), f"{name}: the label is the lines lprint sent, as this test reads them")
        check(is_the_picture(dots, picture), f"{name}: the label is the picture lprint was given")
        again = os.path.join(run.folder, f"{driver}-{n}-again.png")
        drawn = subprocess.run([run.render, "--layout", "DYMO", "--width", str(head),
                                os.path.join(save, name[:-4] + ".bin"), "-o", again], capture_output=True, text=True,
                               timeout=60)
        check(drawn.returncode == 0, drawn.stderr)
        check("1 labels, 0 commands skipped" in drawn.stderr, drawn.stderr)
        check(ink_of(again[:-4] + "-000001.png") == dots, "serialdots-render draws the saved bytes as the saved label")
    said = program.stderr.read().decode(errors="replace")
    check("skipped" not in said and "refused" not in said, f"nothing of lprint's was skipped: {said}")


def ink_of_picture(png):
    """The given picture's black pixels."""
    out = subprocess.run(["convert", png, "ppm:-"], capture_output=True, check=True, timeout=60).stdout
    return [[pixel[0] < 128 for pixel in row] for row in parse_ppm(out)]


def case_lprint_dymo_drivers_print_the_picture(run):
    if shutil.which("lprint") is None:
        raise Skip("lprint is not installed")
    for driver, head in (("dymo_lw-450", 672), ("dymo_lw-330-turbo", 672), ("dymo_lw-4xl", 1248)):
        print_with_lprint(run, driver, head)


CASES = cases_of(globals())


def main():
    if len(sys.argv) != 5:
        print(__doc__ + "\ncases: " + " ".join(CASES), file=sys.stderr)
        return 2
    binary, render, build, name = sys.argv[1:]
    try:
        return run_case(__doc__, CASES, name,
                        lambda: Run(os.path.abspath(binary), os.path.abspath(render), os.path.abspath(build)))
    except Skip as skip:
        print(f"SKIP {name}: {skip}", file=sys.stderr)
        return SKIP


if __name__ == "__main__":
    sys.exit(main())
