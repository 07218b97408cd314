#!/usr/bin/env python3
"""Sources beyond a serial port on the Windows program under wine: a named
pipe as its client (the server played by pipe_server.exe, as QEMU plays
it), with a burst, the server going away and coming back, a burst over
QUEUE cut and said, and a server that starts only after the program; and a
TCP listener on Winsock, with a connection's burst, a second client waiting
for its turn, a quiet client closed for a waiting one, the printer's
answers with ANSWER=1 and none without; and a logic analyzer's capture of
a UART line (capture:), decoded and drawn.
Run it inside the environment of wine-env.sh:
  sources_test.py build/windows/serialdots.exe build/windows/tests/windows/pipe_server.exe"""
import os
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "capture"))
import wires  # noqa: E402
from system_test import (TITLE, Program, burst, check, check_picture, failures, running, shown_surface,
                         wait_for)


def good(port):
    return "%s - Port: %s , Baudrate: 115200" % (TITLE, port)


class PipeServer:
    """pipe_server.exe under wine, one command at a time."""

    def __init__(self, exe, name):
        self.process = subprocess.Popen(["wine", exe, name], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.folder = tempfile.TemporaryDirectory()

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def reply(self):
        return self.process.stdout.readline().strip()

    def send(self, data):
        path = os.path.join(self.folder.name, "burst.bin")
        with open(path, "wb") as f:
            f.write(data)
        self.command("send Z:" + path.replace("/", "\\"))
        check(self.reply() == "sent %d" % len(data), "the pipe server did not send the burst")

    def close(self):
        if self.process.poll() is None:
            self.command("quit")
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
        self.folder.cleanup()


def test_named_pipe_burst_lost_and_back(exe, server_exe):
    name = "serialdots-test-%d" % os.getpid()
    server = PipeServer(server_exe, name)
    try:
        server.command("open")  # waits for the client: the program
        port = "\\\\.\\pipe\\" + name
        program = Program(exe, ["PORT=" + port, "POS=HORZ"])
        shown = good(port.upper())
        program.wait_caption(shown)
        check(server.reply() == "connected", "the program did not connect to the pipe")
        origin = shown_surface()
        for round_ in range(2):
            data = burst(1200 + round_, 37 + round_)
            server.send(data)
            program.wait_caption("%s  (%d bytes)" % (shown, len(data)))
            if origin is not None:
                check_picture(origin, data, True, "pipe burst %d" % round_)
            # The virtual machine stops: its pipe goes, the port is lost.
            server.command("close")
            check(server.reply() == "closed", "the pipe server did not close")
            program.wait_caption(shown + "  (port lost, waiting for it)")
            # It starts again: the program connects on its next tick.
            server.command("open")
            check(server.reply() == "connected", "the program did not come back to the pipe")
            program.wait_caption(shown)
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
    finally:
        server.close()


def test_a_burst_over_the_queue_is_cut_and_said(exe, server_exe):
    """A burst larger than QUEUE through a pumped source: its first QUEUE
    bytes are one picture, the rest is dropped, counted in the caption and
    never a picture of its own; the next burst is whole."""
    name = "serialdots-queue-%d" % os.getpid()
    server = PipeServer(server_exe, name)
    try:
        server.command("open")
        port = "\\\\.\\pipe\\" + name
        program = Program(exe, ["PORT=" + port, "POS=ROWS", "WIDTH=64", "QUEUE=4096"])
        shown = good(port.upper())
        program.wait_caption(shown)
        check(server.reply() == "connected", "the program did not connect to the pipe")
        server.send(burst(10000, 41))
        program.wait_caption("%s  (4096 bytes, 5904 more dropped)" % shown)
        following = burst(700, 43)
        server.send(following)
        program.wait_caption("%s  (700 bytes)" % shown)
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
    finally:
        server.close()


def test_named_pipe_server_started_later(exe, server_exe):
    """A pipe whose server is not up at start is tried on every tick: the
    caption says it cannot be opened until the server opens the pipe."""
    name = "serialdots-later-%d" % os.getpid()
    port = "\\\\.\\pipe\\" + name
    program = Program(exe, ["PORT=" + port, "POS=HORZ"])
    program.wait_caption("%s - Unable to open Comport: %s" % (TITLE, port.upper()))
    server = PipeServer(server_exe, name)
    try:
        server.command("open")  # waits for the client: read its reply only once the program shows it connected
        shown = good(port.upper())
        if not program.wait_caption(shown):
            return
        check(server.reply() == "connected", "the program did not connect to the pipe that came later")
        data = burst(900, 5)
        server.send(data)
        program.wait_caption("%s  (%d bytes)" % (shown, len(data)))
        check(program.close() == 0, "exit code after Alt+F4 is not 0")
    finally:
        server.close()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def received(sock, limit):
    sock.settimeout(limit)
    try:
        return sock.recv(4096)
    except socket.timeout:
        return b""


def connect(port):
    return wait_for("the listener", lambda: _try_connect(port))


def _try_connect(port):
    try:
        return socket.create_connection(("127.0.0.1", port), timeout=2)
    except OSError:
        return None


def test_listener_connections_and_answers(exe, _):
    for answer in (False, True):
        port = free_port()
        words = ["PORT=listen:%d" % port, "POS=ESCPOS"] + (["ANSWER=1"] if answer else [])
        program = Program(exe, words)
        shown = good("LISTEN:%d" % port)
        program.wait_caption(shown)
        first = connect(port)
        # POS software asks before it prints; the whole job is one burst.
        job = b"\x10\x04\x01" + b"\x1b@" + b"RECEIPT\n" * 3
        first.sendall(job)
        reply = received(first, 2 if not answer else 10)
        check(reply == (b"\x12" if answer else b""), "ANSWER=%d: the status request got %r" % (answer, reply))
        # A second client waits for its turn, unanswered; its job is the next burst.
        second = socket.create_connection(("127.0.0.1", port))
        waiting = b"\x10\x04\x01\x1b@WAITED\n"
        second.sendall(waiting)
        check(received(second, 1) == b"", "a client that waits is not answered")
        first.close()
        program.wait_caption("%s  (%d bytes)" % (shown, len(job)))
        second.close()
        program.wait_caption("%s  (%d bytes)" % (shown, len(waiting)))
        # The next job, on a new connection.
        third = connect(port)
        following = b"\x1b@NEXT\n"
        third.sendall(following)
        third.close()
        program.wait_caption("%s  (%d bytes)" % (shown, len(following)))
        check(program.close() == 0, "exit code after Alt+F4 is not 0")


def test_listener_closes_a_quiet_client_for_a_waiting_one(exe, _):
    port = free_port()
    program = Program(exe, ["PORT=listen:%d" % port, "POS=ESCPOS"])
    shown = good("LISTEN:%d" % port)
    program.wait_caption(shown)
    holder = connect(port)
    holder.sendall(b"\x1b@")
    program.wait_caption("%s  (2 bytes)" % shown)
    job = socket.create_connection(("127.0.0.1", port))
    receipt = b"\x1b@NEXT JOB\n"
    job.sendall(receipt)
    job.shutdown(socket.SHUT_WR)
    # 5 s after the holder's last byte it is closed, and the waiting job drawn.
    holder.settimeout(15)
    check(holder.recv(1) == b"", "the quiet client was not closed for the waiting one")
    program.wait_caption("%s  (%d bytes)" % (shown, len(receipt)))
    holder.close()
    job.close()
    check(program.close() == 0, "exit code after Alt+F4 is not 0")


def test_capture_of_a_uart_line(exe, _):
    data = burst(300, 29)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "uart.vcd")
        with open(path, "w") as f:
            f.write(wires.uart(data, 115200).vcd(10))
        port = "capture:Z:" + path.replace("/", "\\")
        program = Program(exe, ["PORT=" + port, "POS=HORZ", "BUS=UART", "SPEED=0"])
        shown = good(port.upper())
        origin = shown_surface()
        program.wait_caption("%s  (%d bytes)" % (shown, len(data)))
        if origin is not None:
            check_picture(origin, data, True, "the capture's bytes")
        check(program.close() == 0, "exit code after Alt+F4 is not 0")


def main():
    if len(sys.argv) != 3 or not os.environ.get("SERIALDOTS_WINE_ENV"):
        sys.exit("usage: run inside tests/windows/wine-env.sh: sources_test.py serialdots.exe pipe_server.exe")
    exe, server_exe = (os.path.abspath(path) for path in sys.argv[1:])
    for test in (test_named_pipe_burst_lost_and_back, test_a_burst_over_the_queue_is_cut_and_said,
                 test_named_pipe_server_started_later, test_listener_connections_and_answers,
                 test_listener_closes_a_quiet_client_for_a_waiting_one, test_capture_of_a_uart_line):
        print("--", test.__name__, flush=True)
        try:
            test(exe, server_exe)
        except TimeoutError as error:
            check(False, "%s: %s" % (test.__name__, error))
        finally:
            while running:
                running.pop().kill()
    print("%d failure(s)" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
