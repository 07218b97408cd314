"""POS=EPL and POS=TSPL against real clients and the manuals: lprint (Debian)
prints PNGs through its EPL2 drivers to the program on listen: with
ANSWER=1, and the label the program saves must be the graphic lprint sent
(its GW rows, read here by the test's own reader); TSPL jobs from a packer
of the test's own, each command in a table with the picture it must give,
through serialdots-render and through the program on listen: (its status
request answered, one PNG saved per label and copy); zbarimg and dmtxread
read every code back.

  line_labels_system.py SERIALDOTS RENDER BUILD_DIR CASE"""
import os
import shutil
import socket
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import check, run_case, cases_of, wait_for  # noqa: E402
from labels_system import SKIP, Run, Skip, decoded, free_port, ink_box, ink_of, lprint_prints, recorded_bytes  # noqa: E402


def render(run, layout, job, name, *flags):
    source = run.path(name + "." + layout.lower())
    with open(source, "wb") as f:
        f.write(job)
    out = run.path(name + ".png")
    done = subprocess.run([run.render, "--layout", layout, *flags, source, "-o", out], capture_output=True, text=True,
                          timeout=60)
    check(done.returncode == 0, f"serialdots-render failed: {done.stderr}")
    pngs = sorted(f for f in os.listdir(run.folder) if f.startswith(name + "-") and f.endswith(".png"))
    return [os.path.join(run.folder, f) for f in pngs], done.stderr


# --- EPL2 -----------------------------------------------------------------

def gw_rows(stream):
    """Every GW graphic of an EPL2 stream by this test's own reading of the
    manual: GWx,y,bytes,rows, then a comma or a line end, then the binary
    rows; a 0 bit black. {(x, y): rows of True (black)}."""
    graphics, at = {}, 0
    while True:
        at = stream.find(b"GW", at)
        if at < 0:
            return graphics
        if at > 0 and stream[at - 1:at] != b"\n":
            at += 2
            continue
        head = at + 2
        while stream[head:head + 1] in (b"0123456789,") and stream[head:head + 1]:
            head += 1
        numbers = stream[at + 2:head].split(b",")
        x, y, across, down = (int(v) for v in numbers[:4])
        # The data after the fourth number and the comma or line end that follows it.
        start = at + 2 + len(b",".join(numbers[:4]))
        start += 2 if stream[start:start + 2] == b"\r\n" else 1
        data = stream[start:start + across * down]
        graphics[(x, y)] = [[not (data[r * across + k // 8] >> (7 - k % 8) & 1) for k in range(across * 8)]
                            for r in range(down)]
        at = start + across * down


def print_with_lprint(run, driver, dpi):
    def done(pngs, record):
        wait_for(lambda: len(pngs()) >= 1, 60, what="the label saved")
        # The job ends with its P: once the recording holds it, nothing more comes.
        wait_for(lambda: os.path.exists(record) and recorded_bytes(record).rstrip().endswith(b"P1"), 30,
                 what="lprint's whole job")
    stream, save, pngs, program = lprint_prints(run, driver, "EPL", dpi, done)
    check(stream.lstrip().startswith(b"N"), f"an EPL2 job: {stream[:40]!r}")
    width = int(stream.split(b"\nq", 1)[1].split(b"\n", 1)[0])
    graphics = gw_rows(stream)
    check(graphics, "lprint sent its picture as GW graphics")
    dots = ink_of(os.path.join(save, pngs[0]))
    check(len(pngs) == 1, f"one label, one copy: {pngs}")
    check(len(dots[0]) == width, f"the label is q {width} dots wide: {len(dots[0])}")
    check(len(dots) == 6 * dpi, f"without Q, 6 inches long: {len(dots)}")
    expected = [[False] * width for _ in dots]
    for (x, y), rows in graphics.items():
        for v, row in enumerate(rows):
            for u, black in enumerate(row):
                if black and x + u < width and y + v < len(dots):
                    expected[y + v][x + u] = True
    wrong = sum(1 for y in range(len(dots)) for x in range(width) if dots[y][x] != expected[y][x])
    check(wrong == 0, f"{wrong} dots differ from lprint's GW graphics")
    again = os.path.join(run.folder, driver + "-again.png")
    drawn = subprocess.run([run.render, "--layout", "EPL", "--dpi", str(dpi),
                            os.path.join(save, pngs[0][:-4] + ".bin"), "-o", again], capture_output=True, text=True,
                           timeout=60)
    check(drawn.returncode == 0, drawn.stderr)
    check(ink_of(again[:-4] + "-000001.png") == dots, "serialdots-render draws the saved bytes as the saved label")
    said = program.stderr.read().decode(errors="replace")
    check("skipped" not in said and "refused" not in said, f"nothing of lprint's was skipped: {said}")


def case_lprint_epl2_drivers_print_their_graphic(run):
    if shutil.which("lprint") is None:
        raise Skip("lprint is not installed")
    for driver, dpi in (("epl2_2inch-203dpi-dt", 203), ("epl2_4inch-300dpi-tt", 300)):
        print_with_lprint(run, driver, dpi)


def epl(*commands):
    return b"N\nq400\nQ300,24\n" + b"".join(c + b"\n" for c in commands) + b"P1\n"


def case_epl_codes_and_text_read_back(run):
    job = epl(b'B20,10,0,1,2,4,50,B,"EPL-128"', b'B20,100,0,3,2,5,50,N,"CODE39"', b'B20,180,0,E30,2,4,50,B,"590123412345"',
              b'b280,10,Q,s4,eM,"epl qr"', b'b280,150,D,h5,"epl dm"', b'A20,260,0,3,1,1,N,"Text"',
              b'A380,200,1,2,1,1,N,"turned"')
    pngs, said = render(run, "EPL", job, "codes")
    check(len(pngs) == 1 and "0 commands skipped" in said, said)
    read = decoded(pngs[0], "zbarimg")
    for data in ("EPL-128", "CODE39", "5901234123457", "epl qr"):
        check(data in read, f"zbarimg reads {data!r}: {read}")
    if shutil.which("dmtxread"):
        check("epl dm" in decoded(pngs[0], "dmtxread"), "dmtxread reads the Data Matrix")
    dots = ink_of(pngs[0])
    text = ink_box(dots, 20, 258, 100, 285)
    check(text and text[0] >= 20 and text[1] >= 260 and text[3] <= 280, f"the text in font 3's cells at its place: {text}")
    turned = ink_box(dots, 340, 195, 400, 300)
    check(turned and turned[2] <= 380 and turned[3] - turned[1] > 3 * (turned[2] - turned[0]),
          f"the turned text reads downwards left of its start: {turned}")


# --- TSPL -----------------------------------------------------------------

def tspl(*commands, size=b"SIZE 50 mm,37.5 mm", copies=b"1"):
    """A job as the manual writes one: its size and gap, the buffer cleared,
    the commands, the print; each line ended by CR LF."""
    lines = [size, b"GAP 2 mm,0 mm", b"DIRECTION 0", b"REFERENCE 0,0", b"CLS", *commands, b"PRINT " + copies]
    return b"".join(line + b"\r\n" for line in lines)


def bitmap(x, y, mode, rows):
    """BITMAP from rows of '#' (black) and '.': a 0 bit prints black."""
    across = (len(rows[0]) + 7) // 8
    data = b""
    for row in rows:
        bits = row.ljust(across * 8, ".")
        data += bytes(sum((1 << (7 - k)) for k in range(8) if bits[b * 8 + k] != "#") for b in range(across))
    return b"BITMAP %d,%d,%d,%d,%d," % (x, y, across, len(rows), mode) + data


ARROW = ["...##...", "..####..", ".######.", "########", "...##...", "...##...", "...##..."]

# (commands, the ink box it must give (left, top, right, bottom), and a check of the dots)
TSPL_TABLE = [
    ([b"BAR 10,20,30,4"], (10, 20, 40, 24), lambda d: all(d[y][x] for y in range(20, 24) for x in range(10, 40))),
    ([b"BOX 10,10,110,60,3"], (10, 10, 110, 60), lambda d: d[35][11] and not d[35][60]),
    ([b"BOX 10,10,110,60,3,20"], (10, 10, 110, 60), lambda d: not d[10][10] and d[10][60]),  # rounded corners
    ([b"CIRCLE 100,100,60,4"], (100, 100, 160, 160), lambda d: d[130][101] and not d[130][130]),
    ([b"ELLIPSE 100,100,100,40,3"], (100, 100, 200, 140), lambda d: d[120][101] and not d[120][150]),
    ([b"BAR 10,10,100,40", b"ERASE 30,20,20,10"], (10, 10, 110, 50), lambda d: not d[25][40] and d[15][40]),
    ([b"BAR 10,10,50,20", b"REVERSE 30,10,60,20"], (10, 10, 90, 30), lambda d: not d[15][40] and d[15][70]),
    ([bitmap(40, 60, 0, ARROW)], (40, 60, 48, 67),
     lambda d: ["".join("#" if d[60 + r][40 + c] else "." for c in range(8)) for r in range(7)] == ARROW),
    ([b"BAR 40,60,8,7", bitmap(40, 60, 2, ARROW)], (40, 60, 48, 67),
     lambda d: ["".join("." if d[60 + r][40 + c] else "#" for c in range(8)) for r in range(7)] == ARROW),
    ([b"REFERENCE 100,50", b"BAR 10,20,30,4"], (110, 70, 140, 74), None),
    ([b'TEXT 10,20,"3",0,1,1,"Hi"'], None, lambda d: ink_box(d) and ink_box(d)[0] >= 10 and ink_box(d)[2] <= 10 + 32
     and ink_box(d)[1] >= 20 and ink_box(d)[3] <= 44),  # font 3: 16 x 24 cells
    ([b'TEXT 10,20,"3",0,2,2,"Hi"'], None, lambda d: ink_box(d)[2] > 10 + 32 and ink_box(d)[2] <= 10 + 64),
    ([b'TEXT 200,20,"3",90,1,1,"Hi"'], None, lambda d: ink_box(d)[2] <= 200 and ink_box(d)[0] >= 176
     and ink_box(d)[3] - ink_box(d)[1] > ink_box(d)[2] - ink_box(d)[0]),
    ([b"DIRECTION 1", b"BAR 10,20,30,4"], (360, 276, 390, 280), None),
]


def case_tspl_commands_give_their_pictures(run):
    for n, (commands, box, test) in enumerate(TSPL_TABLE):
        pngs, said = render(run, "TSPL", tspl(*commands), f"tspl{n}")
        check(len(pngs) == 1 and "0 commands skipped" in said, f"{commands!r}: {said}")
        dots = ink_of(pngs[0])
        check((len(dots[0]), len(dots)) == (400, 300), f"50 x 37.5 mm at 8 dots a millimetre: {len(dots[0])}")
        if box:
            check(ink_box(dots) == box, f"{commands!r}: {ink_box(dots)} != {box}")
        if test:
            check(test(dots), f"{commands!r}: the dots inside")


def case_tspl_codes_read_back(run):
    job = tspl(b'BARCODE 20,10,"128",50,1,0,2,4,"TSPL-128"', b'BARCODE 20,100,"39",50,0,0,2,5,"TSPL39"',
               b'BARCODE 20,180,"EAN13",50,2,0,2,4,"590123412345"', b'QRCODE 280,10,M,4,A,0,"tspl qr"',
               b'DMATRIX 280,170,100,100,x5,"tspl dm"', b'BARCODE 430,300,"93",40,0,270,2,4,"T93"',
               size=b"SIZE 60 mm,40 mm")
    pngs, said = render(run, "TSPL", job, "tcodes")
    check(len(pngs) == 1 and "0 commands skipped" in said, said)
    read = decoded(pngs[0], "zbarimg")
    for data in ("TSPL-128", "TSPL39", "5901234123457", "tspl qr", "T93"):
        check(data in read, f"zbarimg reads {data!r}: {read}")
    if shutil.which("dmtxread"):
        check("tspl dm" in decoded(pngs[0], "dmtxread"), "dmtxread reads the Data Matrix")


def case_tspl_on_listen_answers_its_status_and_saves_each_copy(run):
    port = free_port()
    save = run.path("save-tspl")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    program = subprocess.Popen([run.binary, f"PORT=listen:127.0.0.1:{port}", "POS=TSPL", "ANSWER=1", f"SAVE={save}"],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    run.processes.append(program)

    def connected():
        s = socket.socket()
        if s.connect_ex(("127.0.0.1", port)) == 0:
            return s
        s.close()
        return None
    wait_for(lambda: connected() is not None, 10, what="the program listening")
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        # A driver asks the printer's state first and prints only on its answer.
        s.sendall(b"\x1b!?")
        check(s.recv(1) == b"\x00", "ESC ! ? answered: nothing amiss")
        s.sendall(tspl(b"BAR 10,10,40,40", copies=b"1,2") + tspl(b"BAR 100,10,40,40"))
    pngs = lambda: sorted(f for f in os.listdir(save) if f.endswith(".png")) if os.path.isdir(save) else []  # noqa: E731
    wait_for(lambda: len(pngs()) >= 3, 30, what="three pictures saved: two copies of the first label, the second")
    program.terminate()
    program.wait(10)
    check(len(pngs()) == 3, f"one PNG per label and copy: {pngs()}")
    boxes = [ink_box(ink_of(os.path.join(save, p))) for p in pngs()]
    check(boxes[0] == boxes[1] == (10, 10, 50, 50), f"the copies: {boxes}")
    check(boxes[2] == (100, 10, 140, 50), f"the second label, its buffer cleared by its CLS: {boxes[2]}")


MALFORMED = [
    # (layout, job, labels, skipped)
    ("EPL", epl(b"ZZ", b"LO10,10,20,20"), 1, 1),
    ("EPL", epl(b"GW0,0,99999,99999,", b"LO10,10,20,20"), 1, 1),
    ("EPL", epl(b'A10,10,0,9,1,1,N,"x"', b"LO10,10,20,20"), 1, 1),
    ("EPL", b"N\nLO10,10,20,20\n", 1, 0),  # no P: printed as far as it got, and said
    ("TSPL", tspl(b"FROB 1,2", b"BAR 10,10,20,20"), 1, 1),
    ("TSPL", tspl(b'TEXT 10,10,"3",45,1,1,"x"', b"BAR 10,10,20,20"), 1, 1),
    ("TSPL", tspl(b"BITMAP 0,0,2,2,7,\x00\x00\x00\x00", b"BAR 10,10,20,20"), 1, 1),  # its data the rest of its line
    ("TSPL", b"CLS\r\nBAR 10,10,20,20\r\n", 1, 0),
]


def case_malformed_jobs_are_skipped_and_said(run):
    for n, (layout, job, labels, skipped) in enumerate(MALFORMED):
        pngs, said = render(run, layout, job, f"bad{n}")
        check(len(pngs) == labels, f"{job!r}: {len(pngs)} labels")
        check(f"{labels} labels, {skipped} commands skipped" in said, f"{job!r}: {said}")
        if skipped:
            check("printer: skipped" in said, f"{job!r}: said why: {said}")
        else:
            check("printed as far as it got" in said, f"{job!r}: {said}")
        check(ink_of(pngs[0])[15][15], f"{job!r}: the box after it is drawn")


CASES = cases_of(globals())


def main():
    if len(sys.argv) != 5:
        print(__doc__ + "\ncases: " + " ".join(CASES), file=sys.stderr)
        return 2
    binary, render_tool, build, name = sys.argv[1:]
    try:
        return run_case(__doc__, CASES, name,
                        lambda: Run(os.path.abspath(binary), os.path.abspath(render_tool), os.path.abspath(build)))
    except Skip as skip:
        print(f"SKIP {name}: {skip}", file=sys.stderr)
        return SKIP


if __name__ == "__main__":
    sys.exit(main())
