#!/usr/bin/env python3
"""Saving what arrived, end to end: SAVE=DIR in the window, Ctrl+S, a folder
that cannot be written, and the capture without a display.
Usage: capture_system.py SERIALDOTS SERIALDOTS-RENDER CASE"""

import glob
import os
import re
import signal
import subprocess
import sys
import tempfile

from harness import (BACKGROUND, TITLE, Display, Failure, Program, Pty, cases_of, check, close_by_window_manager,
                     run_case, wait_for,
                     wait_picture)


def good_caption(port, baud=115200):
    return f"{TITLE} - Port: {port} , Baudrate: {baud}"


def pattern(count, seed=0):
    return bytes((i * 37 + i // 256 + seed) & 0xFF for i in range(count))


class Run:
    def __init__(self, binary, render):
        self.binary, self.render = binary, render
        self.display = Display()
        self.programs, self.ptys = [], []
        # An ordinary random folder: SAVE takes any name, keywords in it or not.
        self.scratch = tempfile.TemporaryDirectory()
        self.folder = self.scratch.__enter__()

    def pty(self):
        self.ptys.append(Pty())
        return self.ptys[-1]

    def start(self, *words):
        program = Program(self.binary, self.display, words)
        self.programs.append(program)
        program.find_window()
        return program

    def rendered(self, data, *flags):
        """What serialdots-render makes of the same bytes."""
        source = os.path.join(self.folder, "render-in.bin")
        target = os.path.join(self.folder, "render-out.png")
        with open(source, "wb") as f:
            f.write(data)
        subprocess.run([self.render, *flags, source, "-o", target], check=True, timeout=30)
        with open(target, "rb") as f:
            return f.read()

    def close(self):
        for program in self.programs:
            program.kill()
        for pty in self.ptys:
            pty.close()
        self.display.close()
        self.scratch.__exit__(None, None, None)


NAME = re.compile(r"serialdots-\d{8}-\d{6}-\d{3}(-\d+)?\.(png|bin)$")


def saved(folder, extension):
    return sorted(glob.glob(os.path.join(folder, "*." + extension)))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def wait_saved(folder, count):
    """Both files of `count` bursts, the PNG written last."""
    return wait_for(lambda: saved(folder, "png") if len(saved(folder, "png")) >= count else None, 5,
                    what=f"{count} saved pictures in {folder}")


def case_each_burst_is_saved_as_the_renderer_draws_it(run):
    folder = os.path.join(run.folder, "made", "by", "serialdots")
    pty = run.pty()
    program = run.start(f"PORT={pty.path}", f"SAVE={folder}", "POS=HORZ")
    base = good_caption(pty.path)
    program.wait_caption(base)
    bursts = [pattern(4500), pattern(37, seed=3)]
    for count, data in enumerate(bursts, start=1):
        pty.send(data)
        program.wait_caption(f"{base}  ({len(data)} bytes)", limit=3)
        wait_picture(program, data, "HORZ")
        wait_saved(folder, count)
    pngs, bins = saved(folder, "png"), saved(folder, "bin")
    check(len(pngs) == 2 and len(bins) == 2, f"files: {os.listdir(folder)}")
    for name in pngs + bins:
        check(NAME.search(os.path.basename(name)), f"file name {name}")
    for data, png, raw in zip(bursts, pngs, bins):
        check(read(raw) == data, f"{raw} does not hold the burst")
        check(read(png) == run.rendered(data, "--layout", "HORZ"), f"{png} differs from serialdots-render's")
    close_by_window_manager(run.display, program.window)
    check(program.wait_exit() == 0, "exit code")


def case_ctrl_s_saves_the_shown_picture_into_the_current_folder(run):
    here = os.getcwd()
    folder = os.path.join(run.folder, "cwd")
    os.mkdir(folder)
    os.chdir(folder)
    try:
        pty = run.pty()
        program = run.start(f"PORT={pty.path}")
    finally:
        os.chdir(here)
    base = good_caption(pty.path)
    program.wait_caption(base)
    data = pattern(900, seed=1)
    pty.send(data)
    program.wait_caption(f"{base}  (900 bytes)", limit=3)
    wait_picture(program, data, "VERT")
    check(not os.listdir(folder), "saved without SAVE or Ctrl+S")
    program.xdotool("windowfocus", "--sync", program.window)
    program.xdotool("key", "ctrl+s")
    png = wait_saved(folder, 1)[0]
    check(read(saved(folder, "bin")[0]) == data, "the saved bytes")
    check(read(png) == run.rendered(data), "the saved picture differs from serialdots-render's")
    # The caption names the picture saved for a few seconds, then is as before.
    program.wait_caption(f"{base}  (900 bytes)  (saved {os.path.basename(png)})")
    program.wait_caption(f"{base}  (900 bytes)", limit=10)


def case_a_folder_that_cannot_be_written_is_said_and_receiving_goes_on(run):
    # Writable at start (a folder that is not is refused then), a plain file
    # in its place afterwards.
    blocked = os.path.join(run.folder, "a-file")
    pty = run.pty()
    program = run.start(f"PORT={pty.path}", f"SAVE={blocked}")
    base = good_caption(pty.path)
    program.wait_caption(base)
    check(os.path.isdir(blocked) and not os.listdir(blocked), "the folder made at start, and left empty")
    os.rmdir(blocked)
    with open(blocked, "w") as f:
        f.write("not a folder")
    for data in (pattern(100), pattern(200, seed=2)):
        pty.send(data)
        # On Linux the caption stays as always; the reason goes to stderr.
        program.wait_caption(f"{base}  ({len(data)} bytes)", limit=3)
        wait_picture(program, data, "VERT")
    close_by_window_manager(run.display, program.window)
    check(program.wait_exit() == 0, "exit code")
    said = program.stderr()
    check(said.count("serialdots: not saved:") == 2 and "is not a folder" in said, f"stderr: {said!r}")


def case_a_folder_that_cannot_be_written_at_start_is_refused(run):
    """With a window and without one: the usual refusal, exit code 2, before
    anything is captured."""
    plain = os.path.join(run.folder, "a-file")
    with open(plain, "w") as f:
        f.write("not a folder")
    headless = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    pty = run.pty()
    for save, reason in ((plain, f"{plain} is not a folder"),
                         (os.path.join(plain, "below"), f"cannot create the folder {plain}/below")):
        for env in (run.display.env, headless):
            result = subprocess.run([run.binary, f"PORT={pty.path}", f"SAVE={save}"], env=env, capture_output=True,
                                    text=True, timeout=20)
            words = f"SAVE={save}, {'a window' if env is run.display.env else 'headless'}"
            check(result.returncode == 2, f"{words}: exit code {result.returncode}")
            check(result.stderr.startswith(f"serialdots: SAVE={save}: SAVE takes the name of a folder (made when "
                                           f"missing) that can be written; {reason}"), f"{words}: {result.stderr!r}")
            check(result.stdout == "", f"{words}: stdout {result.stdout!r}")
    with open(plain) as f:
        check(f.read() == "not a folder", "the file is left as it was")


def case_headless_capture_until_sigterm(run):
    folder = os.path.join(run.folder, "rig")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    pty = run.pty()
    process = subprocess.Popen([run.binary, f"PORT={pty.path}", f"SAVE={folder}", "POS=ROWS", "WIDTH=128"],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        # Bytes sent before the port is set up would meet a terminal's line
        # editing: wait for the program to say it is capturing.
        said = process.stderr.readline() + process.stderr.readline()
        check(f"capturing into {folder} without a window - Port: {pty.path} , Baudrate: 115200" in said,
              f"stderr: {said!r}")
        bursts = [pattern(1024), pattern(16, seed=4), pattern(3000, seed=5)]
        lines = []
        for count, data in enumerate(bursts, start=1):
            pty.send(data)
            lines.append(process.stdout.readline())
            check(re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  %d bytes  (\S+\.png)\n" % len(data),
                               lines[-1]), f"line {lines[-1]!r}")
            png = lines[-1].split("  ")[-1].strip()
            check(read(png) == run.rendered(data, "--layout", "ROWS", "--width", "128"), f"{png} differs")
            check(read(png[:-4] + ".bin") == data, "the saved bytes")
        process.send_signal(signal.SIGTERM)
        code = process.wait(5)
        check(code == 0, f"exit code {code} after SIGTERM")
        check(len(saved(folder, "png")) == 3, "three bursts, three pictures")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def panel_packets(tag, payload):
    return tag + len(payload).to_bytes(2, "little") + payload


def case_headless_panel_bursts_are_saved_as_the_renderer_draws_them(run):
    """PANEL=ST7735 without a window: each burst (the line quiet for GAP)
    saved, its packets in the .bin and its picture the one serialdots-render
    --panel draws of all the packets so far."""
    folder = os.path.join(run.folder, "panel")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    pty = run.pty()
    process = subprocess.Popen([run.binary, f"PORT={pty.path}", f"SAVE={folder}", "PANEL=ST7735", "SCALE=2"],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        said = process.stderr.readline() + process.stderr.readline()
        check(f"capturing into {folder} without a window" in said, f"stderr: {said!r}")

        def command(op, *params):
            return panel_packets(b"C", bytes([op])) + (panel_packets(b"D", bytes(params)) if params else b"")
        setup = command(0x11) + command(0x36, 0x60) + command(0x3A, 0x05) + command(0x29)
        window = command(0x2A, 0, 10, 0, 19) + command(0x2B, 0, 5, 0, 14) + command(0x2C)
        bursts = [setup + window + panel_packets(b"D", bytes(pattern(200))),
                  command(0x2A, 0, 0, 0, 3) + command(0x2B, 0, 0, 0, 3) + command(0x2C) +
                  panel_packets(b"D", bytes(pattern(32, seed=3))),
                  command(0x21)]
        sent = b""
        for data in bursts:
            pty.send(data)
            sent += data
            line = process.stdout.readline()
            check(re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  %d bytes  (\S+\.png)\n" % len(data), line),
                  f"line {line!r}")
            png = line.split("  ")[-1].strip()
            check(read(png[:-4] + ".bin") == data, "the saved packets")
            check(read(png) == run.rendered(sent, "--panel", "ST7735", "--scale", "2"), f"{png} differs")
        process.send_signal(signal.SIGTERM)
        check(process.wait(5) == 0, "exit code after SIGTERM")
        check(len(saved(folder, "png")) == 3, "three bursts, three pictures")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def receipt_parts():
    """A receipt as a POS library sends it, in three bursts as a slow link
    would cut it: the title and two lines (the second still unprinted), the
    rest with a barcode and a QR code and the cut, and the start of the next
    receipt."""
    esc, gs = b"\x1b", b"\x1d"
    qr = b"https://example.org/r/7"
    first = (esc + b"@" + esc + b"a\x01" + esc + b"!\x38" + b"CAFE\n" + esc + b"!\x00" + esc + b"a\x00" +
             b"1 x Cr\x8ame br\x96l\x82e    4.50\n" + esc + b"t\x13" + b"Total \xd5")
    second = (b" 4.50\n" + esc + b"a\x01" + gs + b"h\x30" + gs + b"H\x02" + gs + b"k\x02" + b"4006381333931\x00" +
              gs + b"(k\x03\x001C\x04" + gs + b"(k" + bytes([len(qr) + 3, 0]) + b"1P0" + qr + gs + b"(k\x03\x001Q0" +
              gs + b"!\x11" + b"THANK YOU\n" + gs + b"V\x41\x08")
    third = esc + b"@" + b"next receipt\n"
    return first, second, third


def window_shows(program, png):
    """The window's raster holds the PNG's pixels at its top left, and
    background around them."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools"))
    from toolsupport import read_png
    width, height, rows = read_png(png)
    last = []

    def same():
        shot = program.screenshot()
        wrong = []
        for y in range(480):
            for x in range(600):
                want = tuple(rows[y][3 * x:3 * x + 3]) if x < width and y < height else BACKGROUND
                # The raster sits at (10, 10) of the client area.
                if shot[y + 10][x + 10] != want:
                    wrong.append((x, y, shot[y + 10][x + 10], want))
        last[:] = [f"{len(wrong)} pixels differ, first {wrong[:3]}"]
        return not wrong
    try:
        wait_for(same, 5, step=0.1, what="the roll in the window")
    except Failure:
        raise Failure(last[0]) from None


def case_a_receipt_in_three_bursts_is_one_receipt(run):
    """POS=ESCPOS SAVE=DIR: the roll carries on from burst to burst; the
    window shows what serialdots-render draws of everything sent so far,
    the receipt is saved when it is cut as one PNG and its bytes, and the
    next one when the window closes."""
    folder = os.path.join(run.folder, "receipts")
    pty = run.pty()
    program = run.start(f"PORT={pty.path}", f"SAVE={folder}", "POS=ESCPOS")
    base = good_caption(pty.path)
    program.wait_caption(base)
    first, second, third = receipt_parts()
    sent = b""
    for part in (first, second):
        pty.send(part)
        sent += part
        program.wait_caption(f"{base}  ({len(part)} bytes)", limit=3)
        page = os.path.join(run.folder, "so-far.png")
        with open(page, "wb") as f:
            f.write(run.rendered(sent, "--layout", "ESCPOS"))
        window_shows(program, page)
    png = wait_saved(folder, 1)[0]
    check(read(saved(folder, "bin")[0]) == first + second, "the receipt's bytes")
    receipts = os.path.join(run.folder, "receipt.png")
    subprocess.run([run.render, "--layout", "ESCPOS", "--receipts", "-", "-o", receipts], input=sent, check=True,
                   timeout=30, capture_output=True)
    check(read(png) == read(os.path.join(run.folder, "receipt-000001.png")), "the saved receipt differs")
    pty.send(third)
    program.wait_caption(f"{base}  ({len(third)} bytes)", limit=3)
    check(len(saved(folder, "png")) == 1, "the next receipt is not cut yet")
    close_by_window_manager(run.display, program.window)
    check(program.wait_exit() == 0, "exit code")
    check([read(b) for b in saved(folder, "bin")] == [first + second, third], "the end of the run saves the rest")


CASES = cases_of(globals())


def main():
    binary, render, name = sys.argv[1:] if len(sys.argv) == 4 else ("", "", "")
    return run_case(__doc__, CASES, name, lambda: Run(os.path.abspath(binary), os.path.abspath(render)))


if __name__ == "__main__":
    sys.exit(main())
