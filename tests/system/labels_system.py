"""POS=ZPL against real clients: the npm ZPL generators (jszpl, zpl-image)
draw labels that serialdots-render must print where their commands put
things, zbarimg and dmtxread reading every code back; lprint (Debian) prints
PNGs through its ZPL drivers to the program on listen: with ANSWER=1, which
must answer its status requests and save the graphic it stored, at its ^FO,
turned as its ^POI says.

  labels_system.py SERIALDOTS RENDER BUILD_DIR CASE

The npm packages are installed under BUILD_DIR/npm; without the registry
(no network) the npm cases are skipped (exit code 77), never passed."""
import fcntl
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Failure, check, parse_ppm, run_case, cases_of, wait_for  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77


class Skip(Exception):
    pass


def npm_installed(prefix, *packages):
    """The npm packages, installed once under `prefix` (in the build tree):
    the node_modules folder. The cases run side by side: one installs while
    the others wait, so that none reads a half-installed tree; a whole
    install leaves its mark. Without the registry the case is skipped."""
    os.makedirs(prefix, exist_ok=True)
    installed = os.path.join(prefix, "installed")
    with open(os.path.join(prefix, "install.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(installed):
            done = subprocess.run(["npm", "install", "--no-audit", "--no-fund", "--prefix", prefix, *packages],
                                  capture_output=True, text=True, timeout=300)
            if done.returncode != 0:
                raise Skip(f"npm cannot install {' '.join(packages)} (no registry?): " + done.stderr.strip()[-300:])
            open(installed, "w").close()
    return os.path.join(prefix, "node_modules")


class Run:
    def __init__(self, binary, render, build):
        self.binary, self.render, self.build = binary, render, build
        self.folder = tempfile.mkdtemp(prefix="labels-", dir=build)
        self.processes = []

    def close(self):
        for p in self.processes:
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def node(self, *args):
        """The generators, installed once under the build tree."""
        modules = npm_installed(os.path.join(self.build, "npm"), "jszpl@2", "zpl-image@0")
        done = subprocess.run(["node", os.path.join(HERE, "labels", "zpl_clients.js"), *args], capture_output=True,
                              timeout=60, env=dict(os.environ, NODE_PATH=modules))
        check(done.returncode == 0, f"node failed: {done.stderr.decode(errors='replace')}")
        return done.stdout, done.stderr

    def receipt(self, language):
        """A receipt from the npm receipt encoder, installed once under the
        build tree beside the ZPL generators."""
        modules = npm_installed(os.path.join(self.build, "npm-receipt"), "@point-of-sale/receipt-printer-encoder@3")
        done = subprocess.run(["node", os.path.join(HERE, "labels", "receipt_client.js"), language],
                              capture_output=True, timeout=60, env=dict(os.environ, NODE_PATH=modules))
        check(done.returncode == 0 and done.stdout, f"node failed: {done.stderr.decode(errors='replace')}")
        return done.stdout

    def render_labels(self, zpl, name, *flags):
        source = self.path(name + ".zpl")
        with open(source, "wb") as f:
            f.write(zpl)
        out = self.path(name + ".png")
        done = subprocess.run([self.render, "--layout", "ZPL", *flags, source, "-o", out], capture_output=True,
                              text=True, timeout=60)
        check(done.returncode == 0, f"serialdots-render failed: {done.stderr}")
        pngs = sorted(f for f in os.listdir(self.folder) if f.startswith(name + "-") and f.endswith(".png"))
        return [os.path.join(self.folder, f) for f in pngs], done.stderr


def ink_of(png):
    """The picture's dots: True where the painter put ink (the ink's blue
    against the paper's yellow)."""
    ppm = subprocess.run(["convert", png, "ppm:-"], capture_output=True, check=True, timeout=60).stdout
    return [[pixel[0] < 128 for pixel in row] for row in parse_ppm(ppm)]


def ink_box(dots, left=0, top=0, right=None, bottom=None):
    right = len(dots[0]) if right is None else right
    bottom = len(dots) if bottom is None else bottom
    xs, ys = [], []
    for y in range(top, bottom):
        for x in range(left, right):
            if dots[y][x]:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


def decoded(png, tool):
    done = subprocess.run([tool, "-q", "--raw", png] if tool == "zbarimg" else [tool, png], capture_output=True,
                          text=True, timeout=60)
    return [line for line in done.stdout.splitlines() if line]


def case_jszpl_labels_stand_where_their_commands_put_them(run):
    zpl, places = run.node("jszpl")
    places = json.loads(places)
    pngs, said = run.render_labels(zpl, "jszpl")
    check(len(pngs) == 1, f"one label: {pngs}")
    check("0 commands skipped" in said, f"nothing skipped: {said}")
    dots = ink_of(pngs[0])
    check((len(dots[0]), len(dots)) == (812, 1218), "a 4 x 6 inch label at 203 dpi")
    # Boxes: the frame's border is ink, inside it is paper.
    left, top, right, bottom, border = places["box"]
    check(all(dots[(top + bottom) // 2][x] for x in range(left, left + border)), "the box's left border")
    check(not any(dots[(top + bottom) // 2][x] for x in range(left + border + 2, right - border - 2)), "inside the box")
    check(ink_box(dots, left - 5, top - 5, right + 5, bottom + 5) == (left, top, right, bottom), "the box's corners")
    fl, ft, fr, fb = places["filled"]
    check(ink_box(dots, fl - 5, ft - 5, fr + 5, fb + 5) == (fl, ft, fr, fb), "the filled box")
    check(all(dots[y][x] for y in range(ft, fb) for x in range(fl, fr)), "the filled box is filled")
    cl, ct, cr, cb, cborder = places["circle"]
    check(ink_box(dots, cl - 5, ct - 5, cr + 5, cb + 5) == (cl, ct, cr, cb), "the circle's extent")
    check(dots[(ct + cb) // 2][cl + 1] and not dots[(ct + cb) // 2][(cl + cr) // 2], "the circle is a ring")
    ll, lt, lr, lb = places["line"]
    line = ink_box(dots, ll - 5, lt - 5, lr + 5, lb + 5)
    check(line and abs(line[0] - ll) <= 1 and abs(line[2] - lr) <= 1, f"the line's extent {line}")
    corner = lambda x, y: ink_box(dots, x, y, x + 10, y + 10) is not None  # noqa: E731
    check(corner(ll, lt) and corner(lr - 10, lb - 10), "the line falls from its top left to its bottom right")
    check(not corner(lr - 10, lt) and not corner(ll, lb - 10), "the line does not rise")
    # Text in both fonts, inside the places its fields give.
    for key in ("textD", "text0"):
        l, t, r, b = places[key]
        box = ink_box(dots, l, t, r, b)
        check(box is not None and box[0] <= l + 4 and box[1] <= t + 12, f"{key} stands at its ^FO: {box}")
    # The rotated field reads downwards: taller than wide, right of its ^FO.
    rx, ry = places["rotated"]
    box = ink_box(dots, rx, ry, rx + 60, ry + 260)
    check(box and box[3] - box[1] > 3 * (box[2] - box[0]), f"the field turned: {box}")
    # Every code reads back to its data.
    read = decoded(pngs[0], "zbarimg")
    for data in places["codes"]:
        if data == "DM-0042":
            continue  # zbar has no Data Matrix
        expected = data + ("7" if data == "590123412345" else "")  # EAN-13's check digit
        check(expected in read, f"zbarimg reads {expected!r}: {read}")
    check("DM-0042" in decoded(pngs[0], "dmtxread"), "dmtxread reads the Data Matrix")


def case_code128_modes_and_qr_model_1_read_back(run):
    """^BC mode U (19 digits and their mod 10 check digit), mode A (every
    character data) and a QR model 1 (printed as model 2, and said), read
    back by zbarimg from the rendered label."""
    job = (b"^XA^BY2^FO40,40^BCN,80,Y,N,N,U^FD1234567^FS^FO40,240^BCN,80,Y,N,N,A^FD>AB12345678cd^FS"
           b"^FO40,440^BQN,1,5^FDQA,model one^FS^XZ")
    pngs, said = run.render_labels(job, "modes")
    check(len(pngs) == 1 and "0 commands skipped" in said, said)
    check("QR model 1 is printed as model 2" in said, f"model 1 is said to print as model 2: {said}")
    read = decoded(pngs[0], "zbarimg")
    for data in ("12345670000000000000", ">AB12345678cd", "model one"):
        check(data in read, f"zbarimg reads {data!r}: {read}")


def case_compressed_gfc_and_serial_numbers_read_back(run):
    """zpl-image's compressed hexadecimal sent as ^GFC (its byte count the
    graphic's, not the text's) prints its exact dots; ^SN with ^PQ prints
    each copy's barcode with its number, as zbarimg reads it."""
    for width, height, seed in ((37, 23, 1), (200, 64, 2)):
        out, _ = run.node("z64", str(width), str(height), str(seed))
        job = json.loads(out)
        gfc = job["acs"].replace("^GFA,", "^GFC,")
        check(gfc != job["acs"], "the job has a ^GFA to send as ^GFC")
        pngs, said = run.render_labels(gfc.encode(), f"gfc{width}")
        check(len(pngs) == 1 and "0 commands skipped" in said, f"^GFC {width}x{height}: {said}")
        dots = ink_of(pngs[0])
        for y, row in enumerate(job["rows"]):
            got = "".join("#" if dots[y + 5][x + 7] else "." for x in range(width))
            check(got == row, f"^GFC {width}x{height} row {y}: {got} != {row}")
    pngs, said = run.render_labels(b"^XA^PW400^LL200^BY2^FO40,40^BCN,80,Y,N,N^SN1000,5,Y^FS^PQ3^XZ", "serial")
    check(len(pngs) == 3 and "0 commands skipped" in said, f"three labels: {pngs} {said}")
    for png, number in zip(pngs, ("1000", "1005", "1010")):
        check(decoded(png, "zbarimg") == [number], f"zbarimg reads {number}: {decoded(png, 'zbarimg')}")


def case_zpl_image_graphics_are_exact(run):
    for width, height, seed in ((37, 23, 1), (200, 64, 2), (800, 400, 3)):
        out, _ = run.node("z64", str(width), str(height), str(seed))
        job = json.loads(out)
        for form in ("z64", "acs"):
            pngs, said = run.render_labels(job[form].encode(), f"{form}{width}")
            check(len(pngs) == 1 and "0 commands skipped" in said, f"{form} {width}x{height}: {said}")
            dots = ink_of(pngs[0])
            for y, row in enumerate(job["rows"]):
                got = "".join("#" if dots[y + 5][x + 7] else "." for x in range(width))
                check(got == row, f"{form} {width}x{height} row {y}: {got} != {row}")
            inside = ink_box([[c == "#" for c in r] for r in job["rows"]])
            check(ink_box(dots) == (inside[0] + 7, inside[1] + 5, inside[2] + 7, inside[3] + 5),
                  f"{form}: nothing drawn outside the graphic")


# Jobs a label printer must survive: each skips what it cannot use, says
# so, and still prints the labels and the fields after it.
MALFORMED = [
    # (job, labels, skipped)
    (b"^XA^ZZ^FO10,10^GB20,20,20^FS^XZ", 1, 1),
    (b"^XA^FO10,10^GFA,999999999,999999999,1,FF^FS^FO10,10^GB20,20,20^FS^XZ", 1, 1),
    (b"^XA^FO0,0^GFA,6,6,2,:Z64:eJz7wL8qtLEOAAsYAv4=:0000^FS^FO10,10^GB20,20,20^FS^XZ", 1, 1),
    (b"^XA^FO0,0^XGR:MISSING.GRF^FS^FO10,10^GB20,20,20^FS^XZ", 1, 1),
    (b"^XA^PW99999^FO10,10^GB20,20,20^FS^XZ", 1, 1),
    (b"^XA^FO10,10^GB20,20,20^FS", 1, 0),  # no ^XZ: printed as far as it got, and said
    (b"garbage before\r\n^XA^FO10,10^GB20,20,20^FS^XZ~ZZ", 1, 1),
    (b"^XA^FO10,10^GFB,4,4,1,\x00^~\xff^FS^XZ", 1, 0),  # binary data holding prefixes
]


def case_malformed_jobs_are_skipped_and_said(run):
    for n, (job, labels, skipped) in enumerate(MALFORMED):
        pngs, said = run.render_labels(job, f"bad{n}")
        check(len(pngs) == labels, f"{job!r}: {len(pngs)} labels")
        check(f"{labels} labels, {skipped} commands skipped" in said, f"{job!r}: {said}")
        if skipped:
            check("printer: skipped" in said or "printer: refused" in said, f"{job!r}: said why: {said}")
        if b"GB20" in job:
            check(ink_of(pngs[0])[15][15], f"{job!r}: the box after it is drawn")
    _, said = run.render_labels(MALFORMED[5][0], "open")
    check("had no ^XZ: printed as far as it got" in said, said)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def recorded_bytes(path):
    """The bytes of a recording (RECORD=FILE): its records' bytes in order."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"SDOTSREC", "not a recording")
    at, out = 12, b""
    while at + 12 <= len(data):
        count = int.from_bytes(data[at + 8:at + 12], "little")
        out += data[at + 12:at + 12 + count]
        at += 12 + count
    return out


def graphic_rows(data, total, per_row):
    """ZPL's compressed hexadecimal (~DG, ^GFA) by this test's own reading:
    G-Y and g-z repeat counts, ',' the row's rest white, '!' black, ':' the
    row above again. Rows of '#' and '.'."""
    nibbles_a_row = per_row * 2
    rows, row, repeat = [], [], 0
    def end(fill):
        nonlocal row
        rows.append(row + [fill] * (nibbles_a_row - len(row)))
        row = []
    for c in data.decode("ascii"):
        if len(rows) * per_row >= total:
            break
        if "G" <= c <= "Y":
            repeat += ord(c) - ord("G") + 1
        elif "g" <= c <= "z":
            repeat += (ord(c) - ord("g") + 1) * 20
        elif c in ",!":
            end(15 if c == "!" else 0)
            repeat = 0
        elif c == ":":
            rows.append(list(rows[-1]) if rows else [0] * nibbles_a_row)
            repeat = 0
        elif c in "0123456789ABCDEFabcdef":
            for _ in range(max(repeat, 1)):
                row.append(int(c, 16))
                if len(row) == nibbles_a_row:
                    end(0)
            repeat = 0
    if row:
        end(0)
    return ["".join("#" if n >> (3 - k) & 1 else "." for n in r for k in range(4)) for r in rows]


def lprint_env(home):
    """lprint's server and its commands meet at a socket named from these
    (as root /run/lprint.sock unless SNAP_COMMON names another place, else
    under TMPDIR): each test's own, so that tests side by side never talk
    to, or shut down, one another's server."""
    return dict(os.environ, HOME=home, SNAP_COMMON=home, TMPDIR=home)


def lprint(home, *args):
    return subprocess.run(["lprint", *args], capture_output=True, text=True, timeout=60, env=lprint_env(home))


def lprint_prints(run, driver, pos, dpi, done):
    """The program on a listener as `pos` at `dpi` with ANSWER, SAVE and
    RECORD; lprint's server (its own, at a socket of the test's own) prints
    the test's picture to it with `driver`. Waits for `done(saved pngs,
    recording)`, ends both, and gives the recorded stream, the save folder,
    the saved PNGs and the program."""
    port, ipp = free_port(), free_port()
    save, record, home = run.path("save-" + driver), run.path(driver + ".rec"), run.path("home-" + driver)
    os.makedirs(home)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    program = subprocess.Popen([run.binary, f"PORT=listen:127.0.0.1:{port}", f"POS={pos}", f"DPI={dpi}", "ANSWER=1",
                                f"SAVE={save}", f"RECORD={record}"], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    run.processes.append(program)
    def listening():
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", port)) == 0
    wait_for(listening, 10, what="the program listening")
    server = subprocess.Popen(["lprint", "server", "-o", f"server-port={ipp}", "-o", "log-level=debug", "-o",
                               f"log-file={home}/lprint.log"], env=lprint_env(home),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run.processes.append(server)
    wait_for(lambda: lprint(home, "printers").returncode == 0, 20, what="lprint's server")
    added = lprint(home, "add", "-d", "label", "-v", f"socket://127.0.0.1:{port}", "-m", driver)
    check(added.returncode == 0, f"lprint add: {added.stderr}")
    picture = run.path(driver + ".png")
    subprocess.run(["convert", "-size", "240x160", "xc:white", "-fill", "black", "-draw", "rectangle 10,10 90,60",
                    "-draw", "circle 170,100 170,140", "-monochrome", picture], check=True, timeout=60)
    submitted = lprint(home, "submit", "-d", "label", picture)
    check(submitted.returncode == 0, f"lprint submit: {submitted.stderr}")
    pngs = lambda: sorted(f for f in os.listdir(save) if f.endswith(".png")) if os.path.isdir(save) else []  # noqa: E731
    done(pngs, record)
    lprint(home, "shutdown")
    program.terminate()
    program.wait(10)
    return recorded_bytes(record), save, pngs(), program


def print_with_lprint(run, driver, dpi):
    """lprint's driver prints the test's picture to the program; the
    program's first label must be the graphic lprint stored (~DG, read here
    from the recording of what lprint sent), at its ^FO, turned by ^POI."""
    def done(pngs, _):
        wait_for(lambda: len(pngs()) >= 2, 60, what="two labels saved (the job's and the one deleting its graphic)")
    stream, save, pngs, program = lprint_prints(run, driver, "ZPL", dpi, done)
    # lprint sends its job only once it has the answers it asked for.
    check(stream.find(b"~HQES") < stream.find(b"~DG") and stream.find(b"~HS") < stream.find(b"~DG"),
          f"lprint asked for its status first: {stream[:80]!r}")
    dg = stream.index(b"~DGR:LPRINT.GRF,")
    head = stream[dg + 16:].split(b",", 2)
    total, per_row = int(head[0]), int(head[1])
    end = min(i for i in (head[2].find(b"^"), head[2].find(b"~"), len(head[2])) if i >= 0)
    rows = graphic_rows(head[2][:end], total, per_row)
    label = stream[stream.index(b"^XA", dg):]
    label = label[:label.index(b"^XZ")]
    number = lambda name: [int(v) for v in label.split(name, 1)[1].split(b"^", 1)[0].split(b",")[:2]]  # noqa: E731
    width = number(b"^PW")[0]
    fx, fy = number(b"^FO")
    hx, hy = number(b"^LH") if b"^LH" in label else (0, 0)
    dots = ink_of(os.path.join(save, pngs[0]))
    check(len(dots[0]) == width, f"the label is ^PW {width} dots wide: {len(dots[0])}")
    height = len(dots)
    expected = [[False] * width for _ in range(height)]
    for y, row in enumerate(rows):
        for x, c in enumerate(row):
            px, py = hx + fx + x, hy + fy + y
            if c == "#" and px < width and py < height:
                expected[py][px] = True
    if b"^POI" in label:
        expected = [r[::-1] for r in expected[::-1]]
    check(any(any(r) for r in expected), "lprint's graphic has dots")
    wrong = sum(1 for y in range(height) for x in range(width) if dots[y][x] != expected[y][x])
    check(wrong == 0, f"{wrong} dots differ from lprint's graphic at its ^FO, turned by ^POI")
    # The label's saved bytes (from the end of the label before, so with the
    # graphic stored before it) draw the saved picture again.
    again = os.path.join(run.folder, driver + "-again.png")
    drawn = subprocess.run([run.render, "--layout", "ZPL", "--dpi", str(dpi),
                            os.path.join(save, pngs[0][:-4] + ".bin"), "-o", again], capture_output=True, text=True,
                           timeout=60)
    check(drawn.returncode == 0, drawn.stderr)
    check(ink_of(again[:-4] + "-000001.png") == dots, "serialdots-render draws the saved bytes as the saved label")
    blank = ink_of(os.path.join(save, pngs[1]))
    check(not any(any(r) for r in blank), "the label deleting the graphic prints nothing")
    said = program.stderr.read().decode(errors="replace")
    check("skipped" not in said and "refused" not in said, f"nothing of lprint's was skipped: {said}")


def case_lprint_zpl_drivers_print_their_graphic(run):
    if shutil.which("lprint") is None:
        raise Skip("lprint is not installed")
    for driver, dpi in (("zpl_2inch-203dpi-dt", 203), ("zpl_4inch-203dpi-dt", 203), ("zpl_2inch-300dpi-dt", 300),
                        ("zpl_4inch-300dpi-tt", 300)):
        print_with_lprint(run, driver, dpi)


def case_auto_listener_draws_each_job_in_its_language(run):
    """POS=AUTO on one listener: lprint's ZPL driver, the receipt encoder's
    ESC/POS, a job of plain text, lprint's EPL2 and DYMO drivers, the
    encoder's StarPRNT, then a TSPL and a CPCL job, in a row. Each label and
    receipt is drawn as its own POS draws it; the text is said to be no
    printer language and not drawn."""
    if shutil.which("lprint") is None:
        raise Skip("lprint is not installed")
    escpos, star = run.receipt("esc-pos"), run.receipt("star-prnt")
    port, ipp = free_port(), free_port()
    save, home = run.path("save-auto"), run.path("home-auto")
    os.makedirs(home)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    said_file = run.path("auto-said.txt")
    said_to = open(said_file, "wb")
    program = subprocess.Popen([run.binary, f"PORT=listen:127.0.0.1:{port}", "POS=AUTO", "ANSWER=1", f"SAVE={save}"],
                               env=env, stdout=subprocess.PIPE, stderr=said_to)
    said_to.close()
    run.processes.append(program)
    def listening():
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", port)) == 0
    wait_for(listening, 10, what="the program listening")
    pngs = lambda: sorted(f for f in os.listdir(save) if f.endswith(".png")) if os.path.isdir(save) else []  # noqa: E731
    server = subprocess.Popen(["lprint", "server", "-o", f"server-port={ipp}"], env=lprint_env(home),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run.processes.append(server)
    wait_for(lambda: lprint(home, "printers").returncode == 0, 20, what="lprint's server")
    picture = run.path("auto.png")
    subprocess.run(["convert", "-size", "240x160", "xc:white", "-fill", "black", "-draw", "rectangle 10,10 90,60",
                    "-monochrome", picture], check=True, timeout=60)
    def lprint_job(driver):
        added = lprint(home, "add", "-d", driver, "-v", f"socket://127.0.0.1:{port}", "-m", driver)
        check(added.returncode == 0, f"lprint add {driver}: {added.stderr}")
        submitted = lprint(home, "submit", "-d", driver, picture)
        check(submitted.returncode == 0, f"lprint submit {driver}: {submitted.stderr}")
    def send(job):
        with socket.create_connection(("127.0.0.1", port)) as s:
            s.sendall(job)
    # Each job's pictures, in order: (its layout, the first and past the last).
    steps = []
    def job(layout, action, what, least=1):
        before = len(pngs())
        action()
        wait_for(lambda: len(pngs()) >= before + least, 60, what=what)
        steps.append((layout, before, len(pngs())))
    job("ZPL", lambda: lprint_job("zpl_2inch-203dpi-dt"), "lprint's ZPL labels saved", 2)
    job("ESCPOS", lambda: send(escpos), "the ESC/POS receipt saved")
    send(b"Hello world\r\n")
    job("EPL", lambda: lprint_job("epl2_2inch-203dpi-dt"), "lprint's EPL2 label saved")
    job("DYMO", lambda: lprint_job("dymo_lw-450"), "lprint's DYMO label saved")
    job("STAR", lambda: send(star), "the Star receipt saved")
    # TSPL and CPCL have no client in Debian: jobs as their manuals write them.
    job("TSPL", lambda: send(b"SIZE 50 mm,30 mm\r\nGAP 2 mm,0\r\nCLS\r\nBOX 20,20,300,150,6\r\n"
                             b"TEXT 40,60,\"3\",0,1,1,\"TSPL\"\r\nPRINT 1,1\r\n"), "the TSPL label saved")
    job("CPCL", lambda: send(b"! 0 200 200 210 1\r\nBOX 20 20 300 150 6\r\nTEXT 4 0 40 60 CPCL\r\nPRINT\r\n"),
        "the CPCL label saved")
    job("ESCPOS", lambda: send(escpos), "the last receipt saved")
    not_drawn = "not a printer language serialdots knows (first bytes: 48 65 6C 6C 6F 20 77 6F 72 6C 64 0D 0A)"
    def said_so_far():
        with open(said_file, "rb") as f:
            return f.read().decode(errors="replace")
    wait_for(lambda: not_drawn in said_so_far(), 60, what="the text job said")
    lprint(home, "shutdown")
    program.terminate()
    program.wait(10)
    said = said_so_far()
    saved = pngs()
    # Each picture as its own POS draws the bytes saved with it.
    for layout, first, past in steps:
        for name in saved[first:past]:
            bytes_file = os.path.join(save, name[:-4] + ".bin")
            again = os.path.join(run.folder, "again-" + name)
            flags = ["--receipts"] if layout in ("ESCPOS", "STAR") else []
            drawn = subprocess.run([run.render, "--layout", layout, *flags, bytes_file, "-o", again],
                                   capture_output=True, text=True, timeout=60)
            check(drawn.returncode == 0, drawn.stderr)
            check(ink_of(again[:-4] + "-000001.png") == ink_of(os.path.join(save, name)),
                  f"{name} is drawn as POS={layout} draws its bytes")
    # The encoders feed a line after their cut: what the rolls hold at the
    # end is saved then, blank; nothing of the text job.
    for name in saved[steps[-1][2]:]:
        check(not any(any(r) for r in ink_of(os.path.join(save, name))), f"{name}: a roll's blank end: {said}")
    check(len(saved) - steps[-1][2] <= 2, f"at most the two rolls' ends after the last job: {saved}")
    with open(os.path.join(save, saved[steps[1][1]][:-4] + ".bin"), "rb") as f:
        first = f.read()
        check(first.endswith(b"\x1dV\x00") and escpos.startswith(first), "the receipt's bytes are the encoder's, to its cut")
    for layout, first, _ in steps:
        if layout in ("ZPL", "EPL", "DYMO", "STAR", "TSPL", "CPCL"):
            check(any(any(r) for r in ink_of(os.path.join(save, saved[first]))), f"the {layout} job has ink")
    # The job not drawn, said with its peer.
    check(any(not_drawn in line and " from 127.0.0.1:" in line for line in said.splitlines()), f"said: {said}")
    check("skipped" not in said, f"nothing skipped: {said}")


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
