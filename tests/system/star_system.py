"""POS=STAR against a real client: the npm receipt encoder
(@point-of-sale/receipt-printer-encoder) writes a receipt in its star-prnt
and star-line languages; serialdots-render --layout STAR --receipts must
draw its picture exactly, its text where its lines put it, and codes that
zbarimg reads back; the program on listen: with POS=STAR and SAVE must save
each receipt as the renderer draws it, with the bytes that printed it.

  star_system.py SERIALDOTS RENDER BUILD_DIR CASE

The encoder is installed under BUILD_DIR/npm-star; without the registry (no
network) the cases are skipped (exit code 77), never passed."""
import json
import os
import socket
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import Failure, check, parse_ppm, run_case, cases_of, wait_for  # noqa: E402,F401
import labels_system  # noqa: E402
from labels_system import SKIP, Skip, npm_installed  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
LANGUAGES = ("star-prnt", "star-line")


class Run(labels_system.Run):
    """The labels tests' run (its folder, processes and cleanup), with the
    Star encoder."""

    def encoder(self, language):
        """The encoder, installed once under the build tree: the receipt's
        bytes and what it holds."""
        modules = npm_installed(os.path.join(self.build, "npm-star"), "@point-of-sale/receipt-printer-encoder@4")
        done = subprocess.run(["node", os.path.join(HERE, "star", "star_clients.js"), "receipt", language],
                              capture_output=True, timeout=60, env=dict(os.environ, NODE_PATH=modules))
        check(done.returncode == 0, f"node failed: {done.stderr.decode(errors='replace')}")
        return done.stdout, json.loads(done.stderr)

    def render_receipts(self, stream, name):
        source = self.path(name + ".bin")
        with open(source, "wb") as f:
            f.write(stream)
        out = self.path(name + ".png")
        done = subprocess.run([self.render, "--layout", "STAR", "--receipts", source, "-o", out],
                              capture_output=True, text=True, timeout=60)
        check(done.returncode == 0, f"serialdots-render failed: {done.stderr}")
        pngs = sorted(f for f in os.listdir(self.folder) if f.startswith(name + "-") and f.endswith(".png"))
        return [os.path.join(self.folder, f) for f in pngs], done.stderr


def ink_of(png):
    """The picture's dots: True where the painter put ink (the ink's blue
    against the paper's yellow)."""
    ppm = subprocess.run(["convert", png, "ppm:-"], capture_output=True, check=True, timeout=60).stdout
    return [[pixel[0] < 128 for pixel in row] for row in parse_ppm(ppm)]


def ink_box(dots, left, top, right, bottom):
    xs, ys = [], []
    for y in range(top, min(bottom, len(dots))):
        for x in range(left, min(right, len(dots[0]))):
            if dots[y][x]:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


def decoded(png):
    done = subprocess.run(["zbarimg", "-q", "--raw", png], capture_output=True, text=True, timeout=60)
    return [line for line in done.stdout.splitlines() if line]


def check_receipt(dots, held, language):
    check(len(dots[0]) == 576, f"{language}: 576 dots across: {len(dots[0])}")
    image = held["image"]
    for y, row in enumerate(image["rows"]):
        got = "".join("#" if dots[y][x] else "." for x in range(image["width"]))
        check(got == row, f"{language}: picture row {y}: {got} != {row}")
    check(ink_box(dots, image["width"], 0, 576, image["height"]) is None,
          f"{language}: nothing beside the picture")
    left, top, right, bottom = held["texts"]["left"]
    box = ink_box(dots, 0, top, 576, bottom)
    check(box is not None and box[0] <= 2 and box[2] <= right and box[1] >= top and box[3] <= bottom,
          f"{language}: LEFT TEXT on its line at the left: {box}")
    centre, top = held["texts"]["centre"]
    box = ink_box(dots, 0, top, 576, top + 24)
    check(box is not None and abs((box[0] + box[2]) / 2 - centre) <= 12, f"{language}: CENTRE centred: {box}")
    top, tall = held["texts"]["big"]
    box = ink_box(dots, 0, top, 576, top + tall)
    check(box is not None and box[3] - box[1] >= 28 and box[2] - box[0] > 3 * 24 - 12,
          f"{language}: BIG at twice the size: {box}")


def case_encoder_receipts_are_drawn_exactly(run):
    pictures = {}
    for language in LANGUAGES:
        stream, held = run.encoder(language)
        pngs, said = run.render_receipts(stream, language)
        check("0 commands skipped" in said, f"{language}: nothing skipped: {said}")
        # The encoder feeds a line after its cut: a blank second receipt.
        check(len(pngs) in (1, 2), f"{language}: one receipt cut: {pngs}")
        dots = ink_of(pngs[0])
        check_receipt(dots, held, language)
        read = decoded(pngs[0])
        for data in held["codes"]:
            check(data in read, f"{language}: zbarimg reads {data!r}: {read}")
        pictures[language] = dots
    check(pictures["star-prnt"] == pictures["star-line"], "both languages print the same receipt")


# Jobs with a command the printer cannot use: skipped, said and counted by
# serialdots-render, and the text after it printed as in the job without it.
MALFORMED = [
    # (job, the same job without the bad command, skipped)
    (b"\x1b@\x1bwTEXT\n\x1bd\x00", b"\x1b@TEXT\n\x1bd\x00", 1),
    (b"\x1b@\x1bb\x06\x02\x01\x32" + b"A" * 300 + b"\n\x1bd\x00", b"\x1b@" + b"A" * 300 + b"\n\x1bd\x00", 1),
    (b"\x1b@\x1b\x1dS\x01\xff\xff\xff\xff\x00TEXT\n\x1bd\x00", b"\x1b@TEXT\n\x1bd\x00", 1),
    (b"\x1b*rA\x1b*rY99999\x00b\x01\x00\x80\x1b*rB", b"\x1b*rAb\x01\x00\x80\x1b*rB", 1),
]


def case_malformed_commands_are_skipped_counted_and_said(run):
    for n, (bad, clean, skipped) in enumerate(MALFORMED):
        bad_pngs, said = run.render_receipts(bad, f"bad{n}")
        clean_pngs, clean_said = run.render_receipts(clean, f"clean{n}")
        check(f"{skipped} commands skipped" in said and "printer: skipped" in said, f"{bad!r}: {said}")
        check("0 commands skipped" in clean_said, f"{clean!r}: {clean_said}")
        check(len(bad_pngs) == len(clean_pngs) >= 1, f"{bad!r}: {bad_pngs} against {clean_pngs}")
        check(ink_of(bad_pngs[0]) == ink_of(clean_pngs[0]), f"{bad!r}: drawn as the job without it")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def case_listener_saves_each_receipt_as_the_renderer_draws_it(run):
    stream, held = run.encoder("star-prnt")
    cut = stream.index(b"\x1bd\x00") + 3
    port, save = free_port(), run.path("save")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    program = subprocess.Popen([run.binary, f"PORT=listen:127.0.0.1:{port}", "POS=STAR", f"SAVE={save}"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    run.processes.append(program)

    def listening():
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", port)) == 0
    wait_for(listening, 10, what="the program listening")
    for _ in range(2):  # two jobs, one connection each
        with socket.create_connection(("127.0.0.1", port)) as client:
            client.sendall(stream)
    pngs = lambda: sorted(f for f in os.listdir(save) if f.endswith(".png")) if os.path.isdir(save) else []  # noqa: E731
    wait_for(lambda: len(pngs()) >= 2, 20, what="two receipts saved")
    program.terminate()
    program.wait(10)
    said = program.stderr.read().decode(errors="replace")
    check("skipped" not in said, f"nothing of the encoder's was skipped: {said}")
    rendered, _ = run.render_receipts(stream + stream, "both")
    bins = sorted(f for f in os.listdir(save) if f.endswith(".bin"))
    # The first receipt's bytes end with its cut; the second's start after it.
    with open(os.path.join(save, bins[0]), "rb") as f:
        check(f.read() == stream[:cut], "the first receipt's bytes are the job's up to its cut")
    with open(os.path.join(save, bins[1]), "rb") as f:
        check(f.read() == stream[cut:] + stream[:cut], "the second receipt's bytes run from the cut to the next")
    first = ink_of(os.path.join(save, pngs()[0]))
    check_receipt(first, held, "saved")
    check(first == ink_of(rendered[0]), "the saved receipt is the renderer's first")
    check(ink_of(os.path.join(save, pngs()[1])) == ink_of(rendered[1]), "the saved receipt is the renderer's second")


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
