#!/usr/bin/env python3
"""Fault tests of serialdots on Linux: the real binary under its own Xvfb, with
ports that misbehave, refuse or overflow, and a long soak.
Usage: faults_system.py BINARY CASE [--bursts N]"""

import argparse
import errno
import fcntl
import os
import random
import select
import stat
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from harness import (ErrorLines, TITLE, Display, Failure, Program, Pty, check, close_by_window_manager,  # noqa: E402
                     cases_of, held_port, port_folder, run_case, terminals_held, wait_for, wait_picture)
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


def lost(base):
    return f"{base}  (port lost, waiting for it)"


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
        self.programs, self.ptys, self.scratch = [], [], []

    def pty(self, link=None):
        self.ptys.append(Pty(link))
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
        for folder in self.scratch:
            folder.__exit__(None, None, None)
        self.xclient.close()
        self.display.close()


def close_and_check_exit(run, program):
    close_by_window_manager(run.display, program.window)
    code = program.wait_exit(5)
    check(code == 0, f"exit code {code} after closing")


# --- cases -------------------------------------------------------------------

def case_hang_up_mid_burst(run, _):
    """The other end goes away right after a burst has arrived: the program
    neither hangs nor spins nor ends; the burst that arrived before the
    hang-up is counted and drawn whole, then the port is reported lost; the
    program closes with exit code 0."""
    # The port behind a link that goes with it, as a by-id link does.
    scratch = port_folder()
    run.scratch.append(scratch)
    link = os.path.join(scratch.__enter__(), "port")
    pty = run.pty(link)
    program = run.start(f"PORT={link}")
    errors = ErrorLines(program)
    base = good_caption(link)
    program.captions.wait_for(base, 5)
    good = pattern(100)
    pty.send(good)
    program.captions.wait_for(with_count(base, 100), 3)
    wait_picture(program, good, "VERT")

    # A burst taken in by the program (a hang-up throws away what the kernel
    # still holds), and then the line is gone, well within one tick.
    read_before = bytes_read(program.process.pid)
    last = pattern(3000, seed=1)
    pty.send(last)
    wait_for(lambda: bytes_read(program.process.pid) >= read_before + 3000, 0.2, step=0.002,
             what="the program to read the burst")
    pty.close()
    # The count shows only for a moment: the port is closed in the same tick.
    program.captions.wait_for(lost(base), 3)
    wait_picture(program, last, "VERT")
    errors.wait_for(f"serialdots: {link}: gone, waiting for it to come back")
    check(not terminals_held(program.process.pid), "the lost port is still open")
    cpu_before = cpu_seconds(program.process.pid)
    changes = program.captions.quiet(4 * TICK)
    cpu_after = cpu_seconds(program.process.pid)
    check(program.alive(), "the program ended when its port hung up")
    check(not changes, f"the caption changed while waiting for the port: {changes}")
    # A reader that keeps polling a hung-up descriptor burns a whole core.
    check(cpu_after - cpu_before < 0.5, f"{cpu_after - cpu_before:.2f} s CPU in 1 s after the hang-up: spinning")
    close_and_check_exit(run, program)


def case_always_readable_device(run, _):
    """The zero device as the port: the settings fail, the device stays open
    and always has bytes; with its queue full the program stays near idle."""
    with port_folder() as scratch:
        # A node of its own where the test may make one: the port's lock is on
        # the node, and another program may have /dev/zero as its port.
        zero = os.path.join(scratch, "zero")
        try:
            os.mknod(zero, 0o600 | stat.S_IFCHR, os.makedev(1, 5))
        except PermissionError:
            zero = "/dev/zero"
        program = run.start(f"PORT={zero}")
        program.captions.wait_for(failed_caption(zero), 5)
        # Let the queue fill and the first bursts come and go.
        time.sleep(4 * TICK)
        check(bytes_read(program.process.pid) >= 20000, "the device was not read: is it held elsewhere?")
        cpu_before = cpu_seconds(program.process.pid)
        time.sleep(5.0)
        used = cpu_seconds(program.process.pid) - cpu_before
        check(program.alive(), "the program ended on an always-readable device")
        # Reading only to throw bytes away keeps a core busy: about 5 s here.
        print(f"{used:.3f} s CPU in 5 s with the zero device as the port")
        check(used < 1.0, f"{used:.2f} s CPU in 5 s with the zero device as the port: the reader spins")
        close_and_check_exit(run, program)


def case_block_device_refused(run, _):
    """A block device node is refused like a disk file: opened, recognised,
    closed unchanged; the failure caption and a reason on stderr."""
    with port_folder() as scratch:
        node = os.path.join(scratch, "disk")
        try:
            os.mknod(node, 0o600 | stat.S_IFBLK, os.makedev(7, 0))
        except PermissionError:
            raise Skip("mknod of a block device needs root") from None
        before = os.stat(node)
        program = run.start(f"PORT={node}")
        errors = ErrorLines(program)
        program.captions.wait_for(failed_caption(node), 5)
        errors.wait_for(f"serialdots: {node}: cannot open: a disk file or block device, not a serial port")
        held = [fd for fd in os.listdir(f"/proc/{program.process.pid}/fd")
                if os.path.realpath(f"/proc/{program.process.pid}/fd/{fd}") == node]
        check(not held, "the block device is still open")
        after = os.stat(node)
        check((after.st_mode, after.st_rdev, after.st_mtime_ns) == (before.st_mode, before.st_rdev, before.st_mtime_ns),
              "the block device node changed")
        close_and_check_exit(run, program)


def termios_speed(path):
    """The output speed of a terminal's line, through termios2."""
    import array
    TCGETS2 = 0x802C542A
    with open(path, "rb", buffering=0) as tty:
        buf = array.array("B", bytes(44))
        fcntl.ioctl(tty, TCGETS2, buf)
    return int.from_bytes(bytes(buf[40:44]), "little")


def case_reconnect(run, _):
    """The port behind a stable link goes away and comes back, again and
    again: each time the last burst is drawn, the device closed, the caption
    and stderr say it is lost, the returned device gets the same settings,
    the caption its base text, and the next burst is drawn whole. Never two
    terminals open at once. A device that returns refusing a setting gets
    the failure caption and stays in use."""
    with port_folder() as scratch:
        link = os.path.join(scratch, "usb-Test_Adapter-if00-port0")
        pty = run.pty(link)
        program = run.start(f"PORT={link}", "BAUD=230400", "POS=HORZ")
        pid = program.process.pid
        errors = ErrorLines(program)
        base = good_caption(link, 230400)
        program.captions.wait_for(base, 5)
        for round_ in range(1, 4):
            # A burst arrives in full, then the adapter is unplugged: the far
            # end closes and the link goes, as udev removes it.
            burst = pattern(600 + round_, seed=round_)
            read_before = bytes_read(pid)
            pty.send(burst)
            wait_for(lambda: bytes_read(pid) >= read_before + len(burst), 1, step=0.002,
                     what="the program to read the burst")
            pty.close()
            program.captions.wait_for(lost(base), 3)
            wait_picture(program, burst, "HORZ")
            check(not terminals_held(pid), f"round {round_}: the lost port is still open")
            errors.wait_for(f"serialdots: {link}: gone, waiting for it to come back")
            changes = program.captions.quiet(3 * TICK)
            check(not changes, f"round {round_}: the caption changed while the port was away: {changes}")
            # Plugged in again: a new terminal behind the same link.
            pty = run.pty(link)
            program.captions.wait_for(base, 3)
            check(terminals_held(pid) == [pty.path], f"round {round_}: terminals held {terminals_held(pid)}")
            check(termios_speed(pty.path) == 230400, f"round {round_}: the returned port was not set up again")
            check(sum(1 for line in errors.lines() if line == f"serialdots: {link}: back") == round_,
                  f"round {round_}: stderr {errors.lines()}")
            following = pattern(2000 + round_, seed=10 + round_)
            pty.send(following)
            program.captions.wait_for(with_count(base, len(following)), 3)
            wait_picture(program, following, "HORZ")
        # Back as something that refuses the line settings: the failure
        # caption, as at start, and still read.
        pty.close()
        program.captions.wait_for(lost(base), 3)
        os.mkfifo(link)
        failed = failed_caption(link)
        program.captions.wait_for(failed, 3)
        writer = os.open(link, os.O_WRONLY | os.O_NONBLOCK)
        try:
            data = pattern(900, seed=99)
            os.write(writer, data)
            program.captions.wait_for(with_count(failed, len(data)), 3)
            wait_picture(program, data, "HORZ")
        finally:
            os.close(writer)
        close_and_check_exit(run, program)


def as_nobody():
    return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]


def case_errors_say_why(run, _):
    """One stderr line for each way the port can fail, with the path, the
    reason and what helps; the caption stays the failure caption."""
    with port_folder() as scratch:
        missing = os.path.join(scratch, "ttyUSB9")
        not_permitted, held = run.pty(), run.pty()
        cases = [
            ("missing path", [f"PORT={missing}"], (), missing,
             f"serialdots: {missing}: cannot open: No such file or directory; "
             "serialdots --list shows the ports present"),
            ("held by another program", [f"PORT={held.path}"], (), held.path,
             f"serialdots: {held.path}: cannot open: Device or resource busy; another program holds the port"),
            ("speed 0", [f"PORT={held.path}", "BAUD=0"], (), None,
             f"serialdots: {held.path}: cannot set 0 baud: 0 is not a line speed"),
        ]
        shim = os.environ.get("SERIALDOTS_SPEED_SHIM")
        if shim:
            cases.append(("a speed the adapter cannot make", [f"PORT={held.path}", "BAUD=1234567"],
                          ("env", f"LD_PRELOAD={shim}"), None,
                          f"serialdots: {held.path}: cannot set 1234567 baud: the adapter cannot make it; "
                          "the nearest it could make is 1500000 baud"))
        if os.geteuid() == 0:
            os.chown(not_permitted.path, 0, 0)
            os.chmod(not_permitted.path, 0o600)
            cases.append(("permission", [f"PORT={not_permitted.path}"], as_nobody(), not_permitted.path,
                          f"serialdots: {not_permitted.path}: cannot open: Permission denied; add yourself to the "
                          "dialout group (sudo usermod -aG dialout $USER) and log in again"))
        for what, words, prefix, failing, line in cases:
            port = words[0][len("PORT="):]
            if what == "held by another program":
                holder = held_port(held.path)
                holder.__enter__()
            program = run.start(*words, prefix=prefix)
            errors = ErrorLines(program)
            program.captions.wait_for(failed_caption(port), 5)
            try:
                errors.wait_for(line)
            except Failure:
                raise Failure(f"{what}: stderr {errors.lines()}, expected {line!r}") from None
            check(len(errors.lines()) == 1, f"{what}: more than one line: {errors.lines()}")
            if what == "held by another program":
                holder.__exit__(None, None, None)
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
    with port_folder() as scratch:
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
    errors = ErrorLines(program)
    base = good_caption(pty.path)
    program.captions.wait_for(base, 5)
    data = pattern(25000)
    pty.send(data)
    program.captions.wait_for(with_count(base, 20000), 5)
    changes = program.captions.quiet(3 * TICK)
    check(not changes, f"the dropped bytes showed up as a burst: {changes}")
    wait_picture(program, data[:20000], "VERT")
    errors.wait_for(f"serialdots: {pty.path}: a burst of 25000 bytes: the first 20000 drawn, 5000 dropped beyond "
                    "QUEUE=20000; QUEUE=25000 holds it")
    following = pattern(700, seed=5)
    pty.send(following)
    program.captions.wait_for(with_count(base, 700), 3)
    wait_picture(program, following, "VERT")
    close_and_check_exit(run, program)


def case_frame_over_queue(run, _):
    """A colour frame far larger than the queue, written at once: one picture
    of its first 20000 bytes, and the rest dropped, counted in the caption
    and on stderr with the QUEUE that holds it, never a picture of its own;
    1 MiB at once the same. With the frame's HEIGHT the queue holds it whole."""
    with port_folder() as saves:
        pty = run.pty()
        words = ("POS=ROWS", "PIXEL=RGB565", "WIDTH=320")
        program = run.start(f"PORT={pty.path}", *words, f"SAVE={saves}")
        errors = ErrorLines(program)
        base = good_caption(pty.path)
        program.captions.wait_for(base, 5)
        sent = []
        for size in (153600, 1 << 20):
            data = pattern(size, seed=len(sent) + 1)
            sent.append(data)
            pty.send(data)
            program.captions.wait_for(f"{base}  (20000 bytes, {size - 20000} more dropped)", 10)
            changes = program.captions.quiet(3 * TICK)
            check(not changes, f"the dropped bytes showed up as a picture: {changes}")
            errors.wait_for(f"serialdots: {pty.path}: a burst of {size} bytes: the first 20000 drawn, "
                            f"{size - 20000} dropped beyond QUEUE=20000; QUEUE={size} holds it")
        saved = sorted(name for name in os.listdir(saves) if name.endswith(".bin"))
        check(len(saved) == 2, f"saved {saved}, expected one picture a burst")
        for name in saved:
            with open(os.path.join(saves, name), "rb") as f:
                got = f.read()
            check(got in [data[:20000] for data in sent], f"{name} holds {len(got)} bytes, not a burst's first 20000")
        close_and_check_exit(run, program)

        whole = run.pty()
        program = run.start(f"PORT={whole.path}", *words, "HEIGHT=240")
        base = good_caption(whole.path)
        program.captions.wait_for(base, 5)
        whole.send(pattern(153600))
        program.captions.wait_for(f"{base}  (153600 bytes)", 10)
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


CASES = cases_of(globals())


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("binary")
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--bursts", type=int, default=1000, help="bursts of the soak")
    args = parser.parse_args()
    try:
        return run_case(__doc__, CASES, args.case, lambda: Run(os.path.abspath(args.binary)), args)
    except Skip as skip:
        print(f"skip {args.case}: {skip}")
        return SKIP


if __name__ == "__main__":
    sys.exit(main())
