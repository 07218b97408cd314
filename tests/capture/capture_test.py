#!/usr/bin/env python3
"""The capture player against sigrok-cli: captures of known bytes, made by
wires.py as a VCD at 1 ns and as the analyzer's CSV export, turned by
sigrok-cli into sigrok sessions sampled at two rates and back into a VCD
of its own; each file decoded by the player (capture_dump) must give the
bytes sigrok-cli's own decoder gives for the session, with the D/C the
wires carried. Then files that are no capture, or are cut, are refused or
read past with what was wrong said.
Last, the program itself plays a UART capture without a window (SAVE)
and saves the bytes sigrok-cli decodes.
And serialdots-render draws a capture as it draws the bytes decoded.
    capture_test.py CAPTURE_DUMP WORK_DIR SERIALDOTS SERIALDOTS_RENDER"""
import os
import re
import glob
import select
import shutil
import signal
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wires  # noqa: E402

dump, work, program, render = sys.argv[1:5]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def sigrok(*args):
    return subprocess.run(["sigrok-cli", *args], check=True, capture_output=True).stdout


def player(path, bus, *words):
    run = subprocess.run([dump, path, bus, *words], capture_output=True)
    return run.returncode, run.stdout, run.stderr.decode()


def packets(stream):
    """The D/C packet stream as (byte, data) pairs; fails on a broken packet."""
    out, i = [], 0
    while i < len(stream):
        tag, length = stream[i], stream[i + 1] | stream[i + 2] << 8
        assert tag in b"CD" and 1 <= length, (tag, length)
        out += [(b, tag == ord("D")) for b in stream[i + 3:i + 3 + length]]
        i += 3 + length
    return out


def annotations(lines, row):
    """sigrok-cli -A's hex values of one annotation class."""
    values = []
    for line in lines.decode().splitlines():
        m = re.match(r"\S+: " + row + r"(\S+)$", line.strip())
        if m:
            values.append(int(m.group(1), 16))
    return values


def files(name, w):
    """The capture in every form: our VCD, the CSV, sessions at 100 and 20 MHz, sigrok's VCD."""
    base = os.path.join(work, name)
    with open(base + ".vcd", "w") as f:
        f.write(w.vcd(1))
    with open(base + ".csv", "w") as f:
        f.write(w.csv())
    sigrok("-I", "vcd:downsample=10", "-i", base + ".vcd", "-o", base + "-100M.sr")
    sigrok("-I", "vcd:downsample=50", "-i", base + ".vcd", "-o", base + "-20M.sr")
    sigrok("-i", base + "-100M.sr", "-O", "vcd", "-o", base + "-sigrok.vcd")
    return [base + s for s in (".vcd", ".csv", "-100M.sr", "-20M.sr", "-sigrok.vcd")]


# SPI and SPI9: (name, bytes with D/C, options of the generator, CPOL/CPHA)
command_data = [(0xAE, False), (0xD5, False), (0x80, False)] + [(v, True) for v in range(0x20, 0x60)] + \
    [(0x21, False), (0x00, False), (0x7F, False)] + [(v ^ 0xA5, True) for v in range(40)]
spi_cases = [
    ("spi-mode0", dict(mode=0)),
    ("spi-mode1", dict(mode=1)),
    ("spi-mode2", dict(mode=2, period=400)),
    ("spi-mode3", dict(mode=3, period=2000)),
    ("spi-one-select", dict(mode=0, cs_between=False)),
    ("spi-pauses", dict(mode=0, pause_every=16)),
    ("spi-glitch", dict(mode=0, glitch=True)),
    ("spi-cut", dict(mode=0, cut_after=5)),
    # Sixteen channels: sigrok's sessions then hold two bytes a sample.
    ("spi-16-channels", dict(mode=0, extra=12)),
]
for name, opts in spi_cases:
    extra = opts.pop("extra", 0)
    w = wires.spi(command_data, **opts)
    for i in range(extra):
        w.names.append("X%d" % i)
        w.changes[0][1]["X%d" % i] = i & 1
    mode = opts.get("mode", 0)
    words = ["CPOL=%d" % (mode >> 1), "CPHA=%d" % (mode & 1)]
    expected = [p for i, p in enumerate(command_data) if i != opts.get("cut_after")]
    paths = files(name, w)
    ref = annotations(sigrok("-i", paths[2], "-P", "spi:clk=CLK:mosi=MOSI:cs=CS:cpol=%d:cpha=%d" % (mode >> 1, mode & 1),
                             "-A", "spi=mosi-data"), "")
    check(ref == [b for b, _ in expected], name + ": sigrok-cli decodes the bytes the wires carried")
    for path in paths:
        # Sampled at 20 MHz a 400 ns clock keeps its edges; the 1 ns glitch is gone.
        rc, out, err = player(path, "SPI", *words)
        check(rc == 0, "%s: %s refused: %s" % (name, path, err))
        got = packets(out) if rc == 0 else []
        check([b for b, _ in got] == ref, "%s: %s: the bytes equal sigrok-cli's" % (name, os.path.basename(path)))
        check(got == expected, "%s: %s: the bytes carry their D/C" % (name, os.path.basename(path)))
        if extra and path.endswith(".sr"):
            with zipfile.ZipFile(path) as z:
                check("unitsize=2" in z.read("metadata").decode(), name + ": the session has two bytes a sample")
        if "cut_after" in opts:
            check("1 cut bytes" in err, "%s: %s: the cut byte is counted: %s" % (name, path, err))

w = wires.spi(command_data, mode=0, word9=True)
paths = files("spi9", w)
ref = annotations(sigrok("-i", paths[2], "-P", "spi:clk=CLK:mosi=MOSI:cs=CS:wordsize=9", "-A", "spi=mosi-data"), "")
check(ref == [b | (0x100 if d else 0) for b, d in command_data], "spi9: sigrok-cli decodes 9-bit words")
for path in paths:
    rc, out, err = player(path, "SPI9")
    got = packets(out) if rc == 0 else []
    check([b | (0x100 if d else 0) for b, d in got] == ref, "spi9: %s: the words equal sigrok-cli's" % path)

# I2C: a scan of addresses nobody answers, then an SSD1306's writes: a
# command stream (Co 0, D/C 0), commands one at a time (Co 1), a data stream.
transactions = [(0x3C, [0x00, 0xAE, 0xD5, 0x80, 0xA8, 0x3F]),
                (0x3C, [0x80, 0x21, 0x80, 0x00, 0x80, 0x7F]),
                (0x3C, [0x40] + list(range(0x10, 0x40))),
                (0x3D, [0x40, 0x99, 0x98])]
expected = [(v, False) for v in (0xAE, 0xD5, 0x80, 0xA8, 0x3F)] + [(v, False) for v in (0x21, 0x00, 0x7F)] + \
    [(v, True) for v in range(0x10, 0x40)]
for name, opts in [("i2c-400k", dict(period=2500)), ("i2c-100k-scan", dict(period=10000, scan=range(0x08, 0x3C)))]:
    w = wires.i2c(transactions, **opts)
    paths = files(name, w)
    ref = annotations(sigrok("-i", paths[2], "-P", "i2c:scl=SCL:sda=SDA", "-A", "i2c=data-write"), "Data write: ")
    check(ref == [b for _, data in transactions for b in data], name + ": sigrok-cli decodes the writes")
    for path in paths:
        rc, out, err = player(path, "I2C")
        got = packets(out) if rc == 0 else []
        check(got == expected, "%s: %s: the first device's bytes through its control bytes" % (name, path))
        if "scan" in opts:
            check("%d NAKs" % len(opts["scan"]) in err, "%s: the scan's NAKs counted: %s" % (name, err))
    rc, out, err = player(paths[2], "I2C", "ADDR=3D")
    check(packets(out) == [(0x99, True), (0x98, True)], name + ": ADDR=3D keeps the other device")

# UART at two speeds, and a glitch on the idle line that is no start bit.
for name, baud, glitch in [("uart-115200", 115200, False), ("uart-9600-glitch", 9600, True)]:
    data = b"serialdots\x1b@\x00\xff" + bytes(range(32))
    w = wires.uart(data, baud, glitch=glitch)
    paths = files(name, w)
    ref = sigrok("-i", paths[2], "-P", "uart:rx=TX:baudrate=%d" % baud, "-B", "uart=rx")
    check(ref == data, name + ": sigrok-cli decodes the bytes sent")
    for path in paths:
        rc, out, err = player(path, "UART", "BAUD=%d" % baud)
        check(out == ref, "%s: %s: the bytes equal sigrok-cli's" % (name, path))
        if glitch:
            check("1 glitches" in err, "%s: the glitch is counted: %s" % (name, err))

# Refusals and damage: each said for what it is.
base = os.path.join(work, "spi-mode0")
with open(base + "-100M.sr", "rb") as f:
    session = f.read()
cases = []
with open(os.path.join(work, "cut.sr"), "wb") as f:
    f.write(session[:len(session) // 2])
cases.append(("cut.sr", "SPI", [], 2, "directory at the end is missing"))
with open(os.path.join(work, "text.txt"), "w") as f:
    f.write("hello\n")
cases.append(("text.txt", "SPI", [], 2, "not a capture"))
with zipfile.ZipFile(os.path.join(work, "plain.zip"), "w") as z:
    z.writestr("readme", "x")
cases.append(("plain.zip", "SPI", [], 2, "without sigrok's metadata"))
cases.append(("spi-mode0-100M.sr", "I2C", [], 2, "needs a SCL channel"))
cases.append(("spi-mode0-100M.sr", "SPI", ["DC=A0"], 2, "DC=A0: the capture has no such channel; it has CLK, MOSI, CS, DC"))
# A chunk whose deflated bytes are damaged: read past, the time kept, said.
with zipfile.ZipFile(base + "-100M.sr") as z:
    entries = [(i, z.read(i.filename)) for i in z.infolist()]
with zipfile.ZipFile(os.path.join(work, "damaged.sr"), "w") as z:
    for info, data in entries:
        z.writestr(info.filename, data, compress_type=zipfile.ZIP_DEFLATED)
raw = bytearray(open(os.path.join(work, "damaged.sr"), "rb").read())
at = raw.find(b"logic-1-1") + len(b"logic-1-1") + 4
raw[at:at + 40] = b"\xff" * 40
with open(os.path.join(work, "damaged.sr"), "wb") as f:
    f.write(raw)
cases.append(("damaged.sr", "SPI", [], 0, "logic-1-1: its deflated data is broken (1 faults read past)"))
with open(base + ".csv") as f:
    rows = f.read().splitlines()
rows.insert(40, "0.0000x,1,1")
rows.insert(60, "garbage")
with open(os.path.join(work, "rows.csv"), "w") as f:
    f.write("\n".join(rows) + "\n")
cases.append(("rows.csv", "SPI", [], 0, "(2 faults read past)"))
for file, bus, words, code, said in cases:
    rc, out, err = player(os.path.join(work, file), bus, *words)
    check(rc == code and said in err, "%s as %s: exit %d and says %r; got %d: %s" % (file, bus, code, said, rc, err))



def program_plays(capture, words, saved_in, total):
    """serialdots headless until it says the capture ended and has saved
    bursts of `total` bytes (a line each on stdout); its stderr."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    proc = subprocess.Popen([program, "PORT=capture:" + capture, *words, "SAVE=" + saved_in], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    said, lines, deadline = b"", b"", time.monotonic() + 60

    def saved_bytes():
        return sum(int(m.group(1)) for m in re.finditer(rb"  (\d+) bytes  ", lines))

    while (b"capture ended" not in said or saved_bytes() < total) and time.monotonic() < deadline \
            and proc.poll() is None:
        for pipe in select.select([proc.stderr, proc.stdout], [], [], max(0, deadline - time.monotonic()))[0]:
            if pipe is proc.stderr:
                said += os.read(pipe.fileno(), 4096)
            else:
                lines += os.read(pipe.fileno(), 4096)
    proc.send_signal(signal.SIGINT)
    said += proc.communicate(timeout=30)[1]
    return said.decode()


session = os.path.join(work, "uart-115200-20M.sr")
expected = sigrok("-i", session, "-P", "uart:rx=TX:baudrate=115200", "-B", "uart=rx")
saved = os.path.join(work, "saved")
said = program_plays(session, ["BAUD=115200", "POS=VERT", "BUS=UART", "SPEED=0"], saved, len(expected))
check("UART capture ended: %d bytes decoded" % len(expected) in said, "the program says what the capture gave: " + said)
got = b"".join(open(f, "rb").read() for f in sorted(glob.glob(os.path.join(saved, "*.bin"))))
check(got == expected, "the program saves the bytes sigrok-cli decodes: %r" % got)
rc = subprocess.run([program, "PORT=capture:" + os.path.join(work, "spi-mode0-20M.sr"), "BUS=I2C"],
                    capture_output=True)
check(rc.returncode == 2 and b"BUS=I2C needs a SCL channel" in rc.stderr, "the program refuses a missing channel")


# A panel behind the wires: an SSD1306's setup and a frame of its page
# memory on SPI, as a sigrok session, shown by PANEL as serialdots-render
# --panel shows the same commands and data sent as packets.
setup = [0xAE, 0x20, 0x00, 0x21, 0x00, 0x7F, 0x22, 0x00, 0x07, 0xA1, 0xC8, 0xAF]
frame = bytes(((i * 7) ^ (i >> 4)) & 0xFF for i in range(1024))
oled = [(b, False) for b in setup] + [(b, True) for b in frame]
files("spi-ssd1306", wires.spi(oled, period=200))
oled_session = os.path.join(work, "spi-ssd1306-20M.sr")
oled_saved = os.path.join(work, "oled-saved")
said = program_plays(oled_session, ["PANEL=SSD1306", "BUS=SPI", "SPEED=0"], oled_saved, 1)
shown = sorted(glob.glob(os.path.join(oled_saved, "*.png")))
as_packets = os.path.join(work, "oled-packets.bin")
with open(as_packets, "wb") as f:
    f.write(b"C" + bytes([len(setup), 0]) + bytes(setup) + b"D" + bytes([0, 4]) + frame)
subprocess.run([render, "--panel", "SSD1306", as_packets, "-o", as_packets + ".png"], check=True, capture_output=True)
check(shown and open(shown[-1], "rb").read() == open(as_packets + ".png", "rb").read(),
      "PANEL on an SPI capture shows what the packets show: %s %s" % (shown, said))
# Its last line counts the panel's updates besides the bytes: the setup's
# command packet and the frame's data packet each changed what it shows.
check("SPI capture ended: %d bytes decoded in " % (len(setup) + len(frame)) in said and "; 2 panel updates" in said,
      "the capture's last line counts the bytes and the panel's updates: " + said)


# serialdots-render --bus: the same picture as of the bytes sigrok-cli decodes.
with open(os.path.join(work, "uart.bin"), "wb") as f:
    f.write(expected)
for source, flags in [(session, ["--bus", "UART", "--baud", "115200"]), (os.path.join(work, "uart.bin"), [])]:
    subprocess.run([render, "--layout", "HORZ", "--width", "64", "--exact", *flags, source, "-o", source + ".png"],
                   check=True, capture_output=True)
check(open(session + ".png", "rb").read() == open(os.path.join(work, "uart.bin.png"), "rb").read(),
      "serialdots-render --bus draws the decoded bytes")
bad = subprocess.run([render, "--bus", "UART", "--clk", "D0", session, "-o", session + ".png"], capture_output=True)
check(bad.returncode == 2 and b"--clk goes with --bus SPI or --bus SPI9" in bad.stderr, "render refuses a flag the bus does not take")

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("all captures agree with sigrok-cli")
