#!/usr/bin/env python3
"""Sources beyond a serial port, end to end: the real program under its own
Xvfb with tcp:, listen:, pty and replay: as its PORT, on loopback only, and
the words that are refused at start.
Usage: sources_system.py SERIALDOTS CASE"""

import glob
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time

from harness import (ErrorLines, TITLE, Display, Failure, Program, Pty, cases_of, check, close_by_window_manager,
                     port_folder, run_case, wait_for, wait_picture)
from xwatch import CaptionWatch, XClient, find_lasting_window

TICK = 0.250


def good_caption(port, baud=115200):
    return f"{TITLE} - Port: {port} , Baudrate: {baud}"


def with_count(base, count):
    return f"{base}  ({count} bytes)"


def lost(base):
    return f"{base}  (port lost, waiting for it)"


def pattern(count, seed=0):
    return bytes((i * 37 + i // 256 + seed) & 0xFF for i in range(count))


def free_port():
    """A loopback port nothing listens on now (the kernel's pick)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def reserved_port():
    """A loopback port held by a bound socket that does not listen yet:
    connections to it are refused, and no other test can take it before
    this one calls listen() on the socket."""
    sock = socket.socket()
    # As create_server does: the port is bound again after its connections.
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    return sock


def received(sock, limit):
    """What arrives on the socket within `limit` s (b"" if nothing)."""
    sock.settimeout(limit)
    try:
        return sock.recv(4096)
    except socket.timeout:
        return b""


class Run:
    """Programs on one display; everything is ended on the way out."""

    def __init__(self, binary):
        self.binary = binary
        self.display = Display()
        self.xclient = XClient(self.display.name)
        self.programs, self.closing = [], []

    def start(self, *words, ready=lambda name: name is not None):
        program = Program(self.binary, self.display, list(words))
        self.programs.append(program)
        window, _, _ = find_lasting_window(self.xclient, program.process, ready)
        program.window = str(window)
        program.captions = CaptionWatch(self.xclient, window)
        program.errors = ErrorLines(program)
        return program

    def start_listener(self, *words):
        """The program on listen:PORT for a free port; another port if one
        was taken between the pick and the program's bind."""
        for _ in range(5):
            port = free_port()
            program = self.start(f"PORT=listen:{port}", *words)
            if program.captions.caption == good_caption(f"listen:{port}"):
                return program, port
            check("Address already in use" in program.stderr() if program.wait_exit(5) is not None else False,
                  f"listen:{port} did not open: {program.captions.caption!r}")
        raise Failure("no free port for a listener")

    def close_and_check_exit(self, program):
        close_by_window_manager(self.display, program.window)
        code = program.wait_exit(5)
        check(code == 0, f"exit code {code} after closing")

    def close(self):
        for program in self.programs:
            program.kill()
        for sock in self.closing:
            sock.close()
        self.xclient.close()
        self.display.close()


# --- cases -------------------------------------------------------------------

def case_forms_and_refusals(run, _):
    """Values that cannot be used are refused at start: the usual message
    naming the word, exit code 2, no window, and nothing made on disk."""
    with port_folder() as folder:
        burst = os.path.join(folder, "burst.bin")
        with open(burst, "wb") as f:
            f.write(b"\x1b@hello")
        taken = os.path.join(folder, "taken")
        with open(taken, "w") as f:
            f.write("keep")
        # A FIFO that nothing writes to: opened to be read, it would hold the start for ever.
        fifo = os.path.join(folder, "fifo.rec")
        os.mkfifo(fifo)
        cases = [
            (["PORT=tcp:bridge"], "PORT=tcp:bridge: tcp takes tcp:HOST:PORT"),
            (["PORT=tcp:bridge:70000"], "PORT=tcp:bridge:70000: tcp takes"),
            (["PORT=listen:0"], "PORT=listen:0: listen takes listen:PORT or listen:ADDRESS:PORT"),
            (["PORT=listen:printer:9100"], "PORT=listen:printer:9100: listen takes"),
            ([f"PORT=replay:{folder}/none.rec"], f"PORT=replay:{folder}/none.rec: replay takes a recording"),
            ([f"PORT=replay:{burst}"], f"PORT=replay:{burst}: replay takes a recording made with RECORD=FILE; "
                                       f"{burst}: not a recording"),
            ([f"PORT=pty:{taken}"], f"PORT=pty:{taken}: pty:LINK makes a new link and never replaces anything"),
            ([f"PORT=replay:{fifo}"], f"PORT=replay:{fifo}: replay takes a recording made with RECORD=FILE; "
                                      f"{fifo} is a FIFO, not a file"),
            (["PORT=pty", f"RECORD={folder}/no/such.rec"], f"RECORD={folder}/no/such.rec: RECORD takes the path"),
            (["PORT=pty", f"RECORD={taken}"], f"RECORD={taken}: RECORD takes the path of a file to write in a folder "
                                              f"that exists; {taken} exists, and RECORD makes a new file"),
            (["PORT=listen:9100", "ANSWER=1"], "ANSWER=1: ANSWER goes with POS=ESCPOS"),
            (["PORT=tcp:127.0.0.1:9100", "POS=ESCPOS", "ANSWER=1"], "ANSWER=1: ANSWER goes with POS=ESCPOS"),
            (["PORT=/dev/ttyUSB0", "POS=ESCPOS", "ANSWER=1"], "ANSWER=1: ANSWER goes with POS=ESCPOS"),
        ]
        before = sorted(os.listdir(folder))
        for words, refusal in cases:
            result = subprocess.run([run.binary, *words], env=run.display.env, capture_output=True, text=True,
                                    timeout=20)
            check(result.returncode == 2, f"{words}: exit code {result.returncode}")
            check(result.stderr.startswith(f"serialdots: {refusal}"), f"{words}: stderr {result.stderr!r}")
            check(result.stdout == "", f"{words}: stdout {result.stdout!r}")
        check(sorted(os.listdir(folder)) == before, f"a refused start left files: {os.listdir(folder)}")
        with open(taken) as f:
            check(f.read() == "keep", "the file a link was refused over is unchanged")


def case_listen_bursts_and_connections(run, _):
    """A virtual network printer: a connection's burst is drawn once it
    closes; a second connection meanwhile waits and its job is the next
    picture, never mixed into the first's; nothing is ever sent back
    without ANSWER."""
    program, port = run.start_listener("POS=HORZ")
    name = f"listen:{port}"
    base = good_caption(name)
    for job in range(3):
        first = socket.create_connection(("127.0.0.1", port))
        data = pattern(3000 + job, seed=job)
        first.sendall(data[:1000])
        # A second client waits, unread, while the first sends; its job is
        # the next picture.
        second = socket.create_connection(("127.0.0.1", port))
        waiting = pattern(500 + job, seed=10 + job)
        second.sendall(waiting)
        first.sendall(data[1000:] + b"\x10\x04\x01\x1dr\x01")
        check(received(first, 0.3) == b"", "without ANSWER nothing is sent back")
        first.close()
        program.captions.wait_for(with_count(base, len(data) + 6), 3)
        wait_picture(program, data + b"\x10\x04\x01\x1dr\x01", "HORZ")
        check(received(second, 0.1) == b"", "the waiting client is never answered")
        second.close()
        program.captions.wait_for(with_count(base, len(waiting)), 3)
        wait_picture(program, waiting, "HORZ")
    check(not any("gone" in line for line in program.errors.lines()), "a listener is never lost")
    run.close_and_check_exit(program)


def case_listen_answers_as_a_ready_printer(run, _):
    """POS software asks for the status before it prints; with ANSWER=1 the
    printer is ready with paper, on every connection."""
    program, port = run.start_listener("POS=ESCPOS", "ANSWER=1")
    base = good_caption(f"listen:{port}")
    for job in range(2):
        client = socket.create_connection(("127.0.0.1", port))
        for request, answer in ((b"\x10\x04\x01", b"\x12"), (b"\x10\x04\x04", b"\x12"), (b"\x1dr\x01", b"\x00")):
            client.sendall(request)
            check(received(client, 3) == answer, f"job {job}: {request!r} not answered with {answer!r}")
        receipt = b"\x1b@" + b"RECEIPT %d\n" % job + b"\x1dV\x00"
        client.sendall(receipt)
        client.close()
        program.captions.wait_for(with_count(base, 9 + len(receipt)), 3)
    run.close_and_check_exit(program)


def case_listen_receipt_over_two_connections_is_one_receipt(run, _):
    """With POS=ESCPOS the roll goes on across connections as across
    bursts: a receipt sent in two connections is saved, when it is cut, as
    one receipt with the bytes of both."""
    with tempfile.TemporaryDirectory() as folder:
        program, port = run.start_listener("POS=ESCPOS", f"SAVE={folder}")
        base = good_caption(f"listen:{port}")
        parts = [b"\x1b@\x1ba\x01SERIALDOTS SHOP\n\x1ba\x00", b"Coffee    2.10\nTOTAL     2.10\n\n\x1dV\x00"]
        for part in parts:
            client = socket.create_connection(("127.0.0.1", port))
            client.sendall(part)
            client.close()
            program.captions.wait_for(with_count(base, len(part)), 3)
        wait_for(lambda: len(saved(folder, ".png")) == 1, 5, what="the cut receipt saved")
        check(saved(folder, ".bin") == [parts[0] + parts[1]], "the receipt holds both connections' bytes")
        run.close_and_check_exit(program)


def case_listen_quiet_client_gives_way_to_a_waiting_one(run, _):
    """One client that holds its connection open and sends nothing (or a
    byte now and then) keeps the printer only while nobody else waits:
    once another client waits, 5 s of quiet close it, said on stderr, and
    the waiting job is printed."""
    with tempfile.TemporaryDirectory() as folder:
        program, port = run.start_listener("POS=ESCPOS", f"SAVE={folder}")
        name = f"listen:{port}"
        base = good_caption(name)
        holder = socket.create_connection(("127.0.0.1", port))
        run.closing.append(holder)
        holder.sendall(b"\x1b@")
        program.captions.wait_for(with_count(base, 2), 3)
        peer = "127.0.0.1:%d" % holder.getsockname()[1]
        receipt = b"\x1b@NEXT JOB\n\n\x1dV\x00"
        job = socket.create_connection(("127.0.0.1", port))
        run.closing.append(job)
        job.sendall(receipt)
        job.shutdown(socket.SHUT_WR)
        program.errors.wait_for(f"serialdots: {name}: closed the connection from {peer}: nothing received for 5 s "
                                f"while another client waits", 10)
        holder.settimeout(3)
        check(holder.recv(1) == b"", "the quiet client's connection is closed")
        wait_for(lambda: saved(folder, ".bin") == [b"\x1b@" + receipt], 5, what="the waiting job's receipt saved")
        run.close_and_check_exit(program)


def case_listen_job_cut_inside_a_command(run, _):
    """A client that drops inside an image's data ends that image there (its
    part printed, the rest said to be missing); the next client's receipt is
    read as commands from its first byte, and cut and saved."""
    with tempfile.TemporaryDirectory() as folder:
        program, port = run.start_listener("POS=ESCPOS", f"SAVE={folder}")
        name = f"listen:{port}"
        cut = b"\x1b@\x1dv0\x00\x10\x00\x00\x01" + b"\xaa" * 1000  # 128 x 256 dots declared, 1000 of 4096 bytes sent
        client = socket.create_connection(("127.0.0.1", port))
        client.sendall(cut)
        client.close()
        client = socket.create_connection(("127.0.0.1", port))
        peer = "127.0.0.1:%d" % client.getsockname()[1]
        receipt = b"AFTER THE CUT\n\n\x1dV\x00"
        client.sendall(receipt)
        client.close()
        def told():
            return [line for line in program.errors.lines() if "inside a command" in line]
        lines = wait_for(told, 5, what="the command cut short said on stderr")
        check(len(lines) == 1 and lines[0].endswith(f"ended inside a command: its {len(cut) - 2} bytes from byte 2 "
                                                     f"printed as far as they go, the rest is missing"),
              f"stderr {program.errors.lines()}")
        check(peer not in lines[0], "the connection that cut the command is named, not the next one")
        wait_for(lambda: saved(folder, ".bin") == [cut + receipt], 5, what="the receipt cut after the next job")
        run.close_and_check_exit(program)


def case_source_missing_at_start(run, _):
    """A source that is not there at start is tried again on every tick: a
    device that appears later, a listener's port that another program
    frees, a TCP server that starts later. Until then the caption says it
    could not be opened; then it is as if it had opened at start: the usual
    caption, `back` on stderr, its bursts drawn."""
    with port_folder() as folder:
        link = os.path.join(folder, "ttyLATER")
        ptys = []

        def device_appears():
            pty = Pty(link)
            ptys.append(pty)
            return pty.send

        held = socket.create_server(("127.0.0.1", 0))
        run.closing.append(held)
        listen_port = held.getsockname()[1]

        def listener_freed():
            held.close()

            def send(data):
                client = wait_for(lambda: _connected(listen_port), 3, what="the listener")
                client.sendall(data)
                client.close()
            return send

        server = reserved_port()
        run.closing.append(server)
        tcp_port = server.getsockname()[1]

        def server_starts():
            server.listen()
            server.settimeout(5)
            connection, _ = server.accept()
            run.closing.append(connection)
            return connection.sendall

        kinds = [(link, device_appears), (f"listen:{listen_port}", listener_freed),
                 (f"tcp:127.0.0.1:{tcp_port}", server_starts)]
        try:
            for name, appear in kinds:
                program = run.start(f"PORT={name}", "POS=HORZ")
                program.captions.wait_for(f"{TITLE} - Unable to open Comport: {name}", 5)
                changes = program.captions.quiet(3 * TICK)
                check(not changes, f"{name}: the caption changed while it was missing: {changes}")
                send = appear()
                program.errors.wait_for(f"serialdots: {name}: back", 3)
                program.captions.wait_for(good_caption(name), 3)
                data = pattern(1200, seed=len(name))
                send(data)
                program.captions.wait_for(with_count(good_caption(name), len(data)), 3)
                wait_picture(program, data, "HORZ")
                check(not any("gone" in line for line in program.errors.lines()), f"{name}: stderr "
                      f"{program.errors.lines()}")
                run.close_and_check_exit(program)
        finally:
            for pty in ptys:
                pty.close()


def _connected(port):
    try:
        return socket.create_connection(("127.0.0.1", port), timeout=1)
    except OSError:
        return None


def case_tcp_burst_lost_and_back(run, _):
    """A serial bridge's TCP server: its bytes are drawn, nothing is sent to
    it; when it closes the connection the port is lost, said on stderr, and
    taken again once the server accepts again."""
    # Nothing listens yet: a port that cannot be opened, with the reason.
    server = reserved_port()
    run.closing.append(server)
    port = server.getsockname()[1]
    name = f"tcp:127.0.0.1:{port}"
    program = run.start(f"PORT={name}")
    program.captions.wait_for(f"{TITLE} - Unable to open Comport: {name}", 5)
    program.errors.wait_for(f"serialdots: {name}: cannot open: Connection refused")
    run.close_and_check_exit(program)
    server.listen()
    base = good_caption(name)
    program = run.start(f"PORT={name}", "POS=HORZ")
    program.captions.wait_for(base, 5)
    for round_ in range(1, 3):
        server.settimeout(5)
        connection, _ = server.accept()
        data = pattern(2000 + round_, seed=round_)
        connection.sendall(data)
        program.captions.wait_for(with_count(base, len(data)), 3)
        wait_picture(program, data, "HORZ")
        check(received(connection, 0.3) == b"", "nothing is ever sent to the server")
        connection.close()
        program.captions.wait_for(lost(base), 3)
        program.errors.wait_for(f"serialdots: {name}: gone, waiting for it to come back")
        # The server listens all along, so the next tick's look connects.
        program.errors.wait_for(f"serialdots: {name}: back")
        program.captions.wait_for(base, 3)
    # The server itself goes away for a while, then listens on the same port again.
    connection, _ = server.accept()
    server.close()
    connection.close()
    program.captions.wait_for(lost(base), 3)
    changes = program.captions.quiet(3 * TICK)
    check(not changes, f"the caption changed while nothing listened: {changes}")
    server = socket.create_server(("127.0.0.1", port))
    run.closing.append(server)
    server.settimeout(5)
    connection, _ = server.accept()
    program.captions.wait_for(base, 3)
    data = pattern(700, seed=9)
    connection.sendall(data)
    program.captions.wait_for(with_count(base, len(data)), 3)
    connection.close()
    run.close_and_check_exit(program)


def case_pty_writers_come_and_go(run, _):
    """A pseudo-terminal of our own for an emulator: its name is the first
    stdout line and the caption's port; writers open it, write and close,
    again and again, each burst drawn; its link goes at the end."""
    with port_folder() as folder:
        link = os.path.join(folder, "ttyEMU")
        program = run.start(f"PORT=pty:{link}", "POS=HORZ")
        made = program.process.stdout.readline().decode().strip()
        check(made.startswith("/dev/pts/") and os.readlink(link) == made, f"stdout {made!r}, link {link}")
        base = good_caption(made)
        program.captions.wait_for(base, 5)
        for writer in range(3):
            data = pattern(1500 + writer, seed=writer) + b"\r\n\x03\x04\x11\x13\x7f"
            fd = os.open(link, os.O_WRONLY | os.O_NOCTTY)
            os.write(fd, data)
            os.close(fd)
            program.captions.wait_for(with_count(base, len(data)), 3)
            wait_picture(program, data, "HORZ")
        check(not program.errors.lines(), f"stderr {program.errors.lines()}")
        run.close_and_check_exit(program)
        check(not os.path.lexists(link), "the link is removed at exit")


def saved(folder, suffix):
    return [open(path, "rb").read() for path in sorted(glob.glob(os.path.join(folder, "*" + suffix)))]


def first_record_time(path):
    """The first record's time in seconds, read from the file as the format is documented."""
    with open(path, "rb") as f:
        data = f.read(24)
    check(data[:12] == b"SDOTSREC\x01\x00\x00\x00" and len(data) == 24, "the recording's header")
    return int.from_bytes(data[12:20], "little") / 1e6


def case_record_and_replay_give_the_same_pictures(run, _):
    """A session recorded from a pseudo-terminal and played again: the same
    bursts, saved as the same bytes and the same pictures, none before its
    recorded time, and the last picture stays."""
    with tempfile.TemporaryDirectory() as folder:
        recording = os.path.join(folder, "session.rec")
        first_save, second_save = os.path.join(folder, "live"), os.path.join(folder, "played")
        program = run.start("PORT=pty", "POS=HORZ", f"RECORD={recording}", f"SAVE={first_save}")
        made = program.process.stdout.readline().decode().strip()
        base = good_caption(made)
        program.captions.wait_for(base, 5)
        fd = os.open(made, os.O_WRONLY | os.O_NOCTTY)
        bursts = [pattern(900, 1), pattern(4500, 2), pattern(33, 3)]
        for data in bursts:
            # More than two ticks apart, so that the replay, whose ticks fall
            # elsewhere, parts them too.
            time.sleep(3 * TICK)
            os.write(fd, data)
            program.captions.wait_for(with_count(base, len(data)), 3)
        os.close(fd)
        wait_for(lambda: len(saved(first_save, ".png")) == len(bursts), 5, what="the live bursts saved")
        run.close_and_check_exit(program)
        pause = first_record_time(recording)
        replay = f"replay:{recording}"
        opened = time.time()
        program = run.start(f"PORT={replay}", "POS=HORZ", f"SAVE={second_save}")
        wait_for(lambda: len(saved(second_save, ".png")) == len(bursts), 10, what="the played bursts saved")
        check(saved(second_save, ".bin") == saved(first_save, ".bin") == bursts, "the played bursts differ")
        check(saved(second_save, ".png") == saved(first_save, ".png"), "the played pictures differ")
        first_png = sorted(glob.glob(os.path.join(second_save, "*.png")))[0]
        check(os.path.getmtime(first_png) - opened >= pause - 0.01,
              f"the first burst came before its recorded time ({pause:.3f} s after the start)")
        program.captions.wait_for(with_count(good_caption(replay), len(bursts[-1])), 3)
        changes = program.captions.quiet(3 * TICK)
        check(not changes, f"played out, the last picture stays: {changes}")
        run.close_and_check_exit(program)


def case_a_cut_recording_plays_to_its_cut_and_says_so(run, _):
    """The whole records are played; where the cut one stops the playing,
    stderr names the record and the byte, and the source stays open."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "cut.rec")
        data = pattern(500, 4)
        whole = b"SDOTSREC" + struct.pack("<I", 1) + struct.pack("<QI", 100000, len(data)) + data
        cut = struct.pack("<QI", 200000, 300) + pattern(40, 5)
        with open(path, "wb") as f:
            f.write(whole + cut)
        replay = f"replay:{path}"
        program = run.start(f"PORT={replay}", "POS=HORZ")
        program.captions.wait_for(with_count(good_caption(replay), len(data)), 5)
        program.errors.wait_for(f"serialdots: {replay}: record 2 is cut at byte {len(whole) + len(cut)}; stopping")
        check(program.alive(), "played out, the source stays open")
        run.close_and_check_exit(program)


CASES = cases_of(globals())


def main():
    binary, name = sys.argv[1:] if len(sys.argv) == 3 else ("", "")
    return run_case(__doc__, CASES, name, lambda: Run(os.path.abspath(binary)), None)


if __name__ == "__main__":
    sys.exit(main())
