#!/usr/bin/env python3
"""Fault tests of serialdots on Linux: the real binary under its own Xvfb, with
ports that misbehave, refuse or overflow, and a long soak.
Usage: faults_system.py BINARY CASE [--bursts N]"""

import argparse
import errno
import os
import random
import select
import stat
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from harness import (TITLE, Display, Failure, Program, Pty, check, close_by_window_manager,  # noqa: E402
                     wait_for, wait_picture)
from xwatch import CaptionWatch, XClient, find_lasting_window  # noqa: E402

SKIP = 77  # ctest's SKIP_RETURN_CODE
TICK = 0.250


class Skip(Exception):
    pass


def good_caption(port, baud=115200):
    return f"{TITLE} - Port: {port} , Baudrate: {baud}"


def failed_caption(port):
    return f"{TITLE} - Unable to open Comport: {port}"


def with_count(base, count):
    return f"{base}  ({count} bytes)"


def pattern(count, seed=0):
    # Every byte value, in an order that shows a shifted or dropped byte.
    return bytes((i * 37 + i // 256 + seed) & 0xFF for i in range(count))


def cpu_seconds(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1e9


def bytes_read(pid):
    """Bytes the process has read through system calls, all threads."""
    with open(f"/proc/{pid}/io") as f:
        return int(next(line for line in f if line.startswith("rchar:")).split()[1])


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise Failure("no VmRSS")


class Run:
    """Programs on one display; everything is ended on the way out."""

    def __init__(self, binary):
        self.binary = binary
        self.display = Display()
        self.xclient = XClient(self.display.name)
        self.programs, self.ptys = [], []

    def pty(self):
        self.ptys.append(Pty())
        return self.ptys[-1]

    def start(self, *words, prefix=()):
        """The program, started through `prefix` (such as setpriv) if given,
        which must exec it in place so that the window's pid is its own."""
        command = [*prefix, self.binary] if prefix else [self.binary]
        program = Program(command[0], self.display, [*command[1:], *words])
        self.programs.append(program)
        window, _, _ = find_lasting_window(self.xclient, program.process, lambda name: name is not None)
        program.window = str(window)
        program.captions = CaptionWatch(self.xclient, window)
        return program

    def close(self):
        for program in self.programs:
            program.kill()
        for pty in self.ptys:
            pty.close()
        self.xclient.close()
        self.display.close()


def close_and_check_exit(run, program):
    close_by_window_manager(run.display, program.window)
    code = program.wait_exit(5)
    check(code == 0, f"exit code {code} after closing")


# --- cases -------------------------------------------------------------------

def case_hang_up_mid_burst(run, _):
    """The other end goes away in the middle of a burst: the program neither
    hangs nor spins nor ends, keeps its last good count and picture, and
    closes with exit code 0."""
    pty = run.pty()
    program = run.start(f"PORT={pty.path}")
    base = good_caption(pty.path)
    program.captions.wait_for(base, 5)
    good = pattern(100)
    pty.send(good)
    program.captions.wait_for(with_count(base, 100), 3)
    wait_picture(program, good, "VERT")

    # The first part of a burst, taken in by the program (a hang-up throws
    # away what the kernel still holds), and then the line is gone, well
    # within one tick, so that no two ticks can see the part complete.
    read_before = bytes_read(program.process.pid)
    pty.send(pattern(3000, seed=1))
    wait_for(lambda: bytes_read(program.process.pid) >= read_before + 3000, 0.2, step=0.002,
             what="the program to read the first part of the burst")
    pty.close()
    cpu_before = cpu_seconds(program.process.pid)
    changes = program.captions.quiet(4 * TICK)
    cpu_after = cpu_seconds(program.process.pid)
    check(program.alive(), "the program ended when its port hung up mid-burst")
    check(not changes, f"the caption changed after the hang-up: {changes}")
    # A reader that keeps polling a hung-up descriptor burns a whole core.
    check(cpu_after - cpu_before < 0.5, f"{cpu_after - cpu_before:.2f} s CPU in 1 s after the hang-up: spinning")
    wait_picture(program, good, "VERT")
    close_and_check_exit(run, program)


def case_port_not_permitted(run, _):
    """A device node that only root may open, and the program run as an
    unprivileged user: the failure caption, and the program stays up."""
    if os.geteuid() != 0:
        raise Skip("needs root to hand a root-only device to an unprivileged user")
    pty = run.pty()
    os.chown(pty.path, 0, 0)
    os.chmod(pty.path, 0o600)
    nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]
    program = run.start(f"PORT={pty.path}", prefix=nobody)
    with open(f"/proc/{program.process.pid}/status") as f:
        uids = next(line for line in f if line.startswith("Uid:")).split()[1:]
    check(all(u == "65534" for u in uids), f"the program is not unprivileged: uids {uids}")
    program.captions.wait_for(failed_caption(pty.path), 5)
    # Nothing is read: a burst on the port it could not open changes nothing.
    pty.send(b"\xFF" * 50)
    changes = program.captions.quiet(3 * TICK)
    check(not changes, f"the caption changed after a burst on a port never opened: {changes}")
    check(program.alive(), "the program ended after the refused open")
    close_and_check_exit(run, program)


def case_named_pipe_as_port(run, _):
    """A FIFO opens, its line settings fail, so the caption shows the failure;
    bursts written into it are still read and drawn."""
    with tempfile.TemporaryDirectory() as scratch:
        fifo = os.path.join(scratch, "port")
        os.mkfifo(fifo)
        program = run.start(f"PORT={fifo}", "POS=HORZ")
        base = failed_caption(fifo)
        program.captions.wait_for(base, 5)
        writer = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)  # the program holds the other end
        try:
            for data in (pattern(1000), bytes([0x81, 0x18]) * 600):
                os.write(writer, data)
                program.captions.wait_for(with_count(base, len(data)), 3)
                wait_picture(program, data, "HORZ")
        finally:
            os.close(writer)
        check(stat.S_ISFIFO(os.stat(fifo).st_mode), "the pipe was replaced")
        close_and_check_exit(run, program)


def case_burst_over_queue(run, _):
    """25000 bytes into a 20000-byte input queue: the first 20000 are drawn as
    one picture with that count, the rest is dropped (not shown as a burst of
    its own), nothing crashes, and the next burst is drawn whole."""
    pty = run.pty()
    program = run.start(f"PORT={pty.path}")
    base = good_caption(pty.path)
    program.captions.wait_for(base, 5)
    data = pattern(25000)
    pty.send(data)
    program.captions.wait_for(with_count(base, 20000), 5)
    changes = program.captions.quiet(3 * TICK)
    check(not changes, f"the dropped bytes showed up as a burst: {changes}")
    wait_picture(program, data[:20000], "VERT")
    following = pattern(700, seed=5)
    pty.send(following)
    program.captions.wait_for(with_count(base, 700), 3)
    wait_picture(program, following, "VERT")
    close_and_check_exit(run, program)


def pending_output(master):
    """Whatever the program's side has written towards us; b"" if nothing."""
    got = b""
    while select.select([master], [], [], 0.2)[0]:
        try:
            chunk = os.read(master, 4096)
        except OSError as e:
            if e.errno == errno.EIO:  # the other side is closed and nothing is left
                break
            raise
        if not chunk:
            break
        got += chunk
    return got


def open_mode(pid, path):
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}") == path:
                with open(f"/proc/{pid}/fdinfo/{fd}") as f:
                    flags = int(next(line for line in f if line.startswith("flags:")).split()[1], 8)
                return flags & os.O_ACCMODE
        except FileNotFoundError:
            continue
    raise Failure(f"the program has no descriptor on {path}")


def case_never_writes(run, _):
    """The port is opened for reading and writing, yet nothing ever reaches
    the line: no echo of what arrives, nothing at open, nothing at close."""
    pty = run.pty()
    program = run.start(f"PORT={pty.path}")
    base = good_caption(pty.path)
    program.captions.wait_for(base, 5)
    check(open_mode(program.process.pid, pty.path) == os.O_RDWR, "the port is not open for reading and writing")
    check(pending_output(pty.master) == b"", "bytes reached the line when the port was opened")
    # Bytes a cooked terminal would echo, answer or translate.
    data = b"\r\n\x03\x04\x11\x13\x1a\x7f\x00\xff" + pattern(500)
    pty.send(data)
    program.captions.wait_for(with_count(base, len(data)), 3)
    written = pending_output(pty.master)
    check(written == b"", f"{len(written)} bytes reached the line while receiving: {written[:16]!r}")
    close_and_check_exit(run, program)
    written = pending_output(pty.master)
    check(written == b"", f"{len(written)} bytes reached the line at close: {written[:16]!r}")


def case_soak(run, args):
    """Many bursts of random sizes with random gaps longer than a tick: every
    one is counted in the caption, sampled pictures are exact, and resident
    memory grows by no more than 1 MiB from the 100th burst to the last."""
    rng = random.Random(1000)
    pty = run.pty()
    program = run.start(f"PORT={pty.path}")
    base = good_caption(pty.path)
    program.captions.wait_for(base, 5)
    previous, resident = 0, {}
    started = time.monotonic()
    for n in range(1, args.bursts + 1):
        size = rng.randint(1, 9000)
        while size == previous:  # each burst must change the caption
            size = rng.randint(1, 9000)
        previous = size
        data = rng.randbytes(size)
        pty.send(data)
        program.captions.wait_for(with_count(base, size), 3)
        if n % 50 == 0 or n == args.bursts:
            wait_picture(program, data, "VERT")
        if n in (100, args.bursts):
            resident[n] = resident_kib(program.process.pid)
        time.sleep(rng.uniform(0.0, TICK))  # with the caption's own delay, every gap exceeds a tick
    elapsed = time.monotonic() - started
    print(f"{args.bursts} bursts in {elapsed:.0f} s; resident {resident} KiB")
    if 100 in resident:
        growth = resident[args.bursts] - resident[100]
        check(growth <= 1024, f"resident memory grew by {growth} KiB from burst 100 to burst {args.bursts}")
    close_and_check_exit(run, program)


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("binary")
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--bursts", type=int, default=1000, help="bursts of the soak")
    args = parser.parse_args()
    run = Run(os.path.abspath(args.binary))
    try:
        CASES[args.case](run, args)
    except Skip as skip:
        print(f"skip {args.case}: {skip}")
        return SKIP
    except Failure as failure:
        print(f"FAIL {args.case}: {failure}", file=sys.stderr)
        return 1
    finally:
        run.close()
    print(f"ok {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
