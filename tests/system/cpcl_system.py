"""POS=CPCL through serialdots-render: labels from this test's own packer,
written as the CPCL manual writes them, each command in a table with the
picture it must give; every barcode and QR code read back by zbarimg; a
label's copies saved by the program.

  cpcl_system.py SERIALDOTS RENDER BUILD_DIR CASE"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import socket  # noqa: E402

from harness import check, run_case, cases_of, wait_for  # noqa: E402
from labels_system import SKIP, Run, Skip, decoded, free_port, ink_box, ink_of  # noqa: E402


def pack(commands, height=400, quantity=1, offset=0):
    """One label: its header, its commands a line each (CR LF), PRINT."""
    lines = [f"! {offset} 200 200 {height} {quantity}", *commands, "PRINT"]
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def render(run, job, name, *flags):
    source = run.path(name + ".cpcl")
    with open(source, "wb") as f:
        f.write(job)
    out = run.path(name + ".png")
    done = subprocess.run([run.render, "--layout", "CPCL", *flags, source, "-o", out], capture_output=True,
                          text=True, timeout=60)
    check(done.returncode == 0, f"serialdots-render failed: {done.stderr}")
    pngs = sorted(f for f in os.listdir(run.folder) if f.startswith(name + "-") and f.endswith(".png"))
    return [os.path.join(run.folder, f) for f in pngs], done.stderr


# Each code, with the data zbarimg must read back.
CODES = [
    ("BARCODE 128 2 1 60 40 20 CPCL-128", "CPCL-128"),
    ("BARCODE 39 2 1 60 40 20 CODE39", "CODE39"),
    ("BARCODE EAN13 2 1 60 40 20 590123412345", "5901234123457"),
    ("BARCODE UPCA 2 1 60 40 20 01234567890", "0012345678905"),  # zbar tells UPC-A as EAN-13
    ("BARCODE EAN8 2 1 60 40 20 9638507", "96385074"),
    ("BARCODE 93 2 1 60 40 20 CODE93", "CODE93"),
    ("VBARCODE 128 2 1 60 40 20 UPWARDS", "UPWARDS"),
]


def case_codes_read_back(run):
    for n, (command, data) in enumerate(CODES):
        pngs, said = render(run, pack([command], 400), f"code{n}", "--scale", "2")
        check(len(pngs) == 1 and "1 labels, 0 commands skipped" in said, f"{command}: {said}")
        check(data in decoded(pngs[0], "zbarimg"), f"{command}: zbarimg reads {data!r}: {decoded(pngs[0], 'zbarimg')}")
    qr = pack(["BARCODE QR 60 60 M 2 U 6", "MA,serialdots CPCL QR", "ENDQR"], 400)
    pngs, said = render(run, qr, "qr", "--scale", "2")
    check(len(pngs) == 1 and "0 commands skipped" in said, said)
    check("serialdots CPCL QR" in decoded(pngs[0], "zbarimg"), f"QR: {decoded(pngs[0], 'zbarimg')}")


# Commands and the ink box (left, top, right, bottom) each must give alone.
SHAPES = [
    ("LINE 20 30 220 30 4", (20, 30, 220, 34)),
    ("BOX 50 60 150 120 3", (50, 60, 150, 120)),
    ("EG 2 3 100 100 FFFF8001FFFF", (100, 100, 116, 103)),
]


def case_commands_stand_where_they_put_things(run):
    for n, (command, box) in enumerate(SHAPES):
        pngs, said = render(run, pack([command], 200), f"shape{n}")
        check(len(pngs) == 1 and "0 commands skipped" in said, f"{command}: {said}")
        dots = ink_of(pngs[0])
        check((len(dots[0]), len(dots)) == (812, 200), f"a 4 inch label 200 dots long: {len(dots[0])}x{len(dots)}")
        check(ink_box(dots) == box, f"{command}: ink at {ink_box(dots)}, not {box}")
    pngs, _ = render(run, pack(["TEXT 4 0 30 40 Hello"], 200), "text")
    box = ink_box(ink_of(pngs[0]))
    check(box and box[0] >= 30 and box[1] >= 40 and box[0] < 40 and box[1] < 60, f"the text at its x, y: {box}")
    pngs, _ = render(run, pack(["CENTER", "TEXT 4 0 0 40 Hello"], 200), "centred")
    centred = ink_box(ink_of(pngs[0]))
    check(abs((centred[0] + centred[2]) / 2 - 406) <= 6, f"CENTER puts it in the middle: {centred}")
    # Malformed lines are skipped and said; the label still prints.
    pngs, said = render(run, b"junk\r\n" + pack(["FROB", "LINE 0 0 10 0 1"], 50), "bad")
    check(len(pngs) == 1 and "1 labels, 2 commands skipped" in said and "printer: skipped FROB" in said, said)


def case_copies_are_saved_each(run):
    save = run.path("save")
    job = run.path("job.cpcl")
    with open(job, "wb") as f:
        f.write(pack(["LINE 0 0 100 0 8"], 100, quantity=3) + pack(["BOX 0 0 50 50 2"], 100))
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    port = free_port()
    program = subprocess.Popen([run.binary, f"PORT=listen:127.0.0.1:{port}", "POS=CPCL", f"SAVE={save}"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    run.processes.append(program)

    def sent():
        try:
            with socket.create_connection(("127.0.0.1", port)) as s:
                with open(job, "rb") as f:
                    s.sendall(f.read())
            return True
        except OSError:
            return False
    wait_for(sent, 10, what="the program listening")
    pngs = lambda: sorted(f for f in os.listdir(save) if f.endswith(".png")) if os.path.isdir(save) else []  # noqa: E731
    wait_for(lambda: len(pngs()) >= 4, 30, what="three copies and one label saved")
    program.terminate()
    program.wait(10)
    pngs = pngs()
    check(len(pngs) == 4, f"three copies and one label saved: {pngs}")
    first = [ink_of(os.path.join(save, p)) for p in pngs[:3]]
    check(first[0] == first[1] == first[2] and ink_box(first[0]) == (0, 0, 100, 8), "the copies are the label")
    check(ink_box(ink_of(os.path.join(save, pngs[3]))) == (0, 0, 50, 50), "the second label")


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
