"""The demo (scripts/demo.sh, what ./run and ./run demo start): under a
private Xvfb the window shows the test card; without a display the card is
rendered to demo.png instead."""
import os
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import Display, parse_ppm, wait_for  # noqa: E402  (the system tests' own Xvfb, which does not reset)
from toolsupport import HEIGHT, RENDER, SEND, SOURCE_DIR, WIDTH, pixel, read_png, run

DEMO = os.path.join(SOURCE_DIR, "scripts", "demo.sh")
BIN_DIR = os.path.dirname(SEND)


def no_display_env():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def card_rows(directory):
    """The test card as serialdots-render draws it: the picture to expect."""
    card = run([SEND, "--card", "--out", "-"]).stdout
    png = os.path.join(directory, "card.png")
    result = run([RENDER, "-", "-o", png], input=card)
    assert result.returncode == 0, result.stderr
    return read_png(png)[2]


class DemoTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def test_without_display_renders_the_card_to_demo_png(self):
        result = run([DEMO, BIN_DIR], cwd=self.dir.name, env=no_display_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"No display", result.stderr)
        width, height, rows = read_png(os.path.join(self.dir.name, "demo.png"))
        self.assertEqual((width, height), (WIDTH, HEIGHT))
        self.assertEqual(rows, card_rows(self.dir.name))

    def test_window_shows_the_test_card(self):
        display = Display()
        self.addCleanup(display.close)
        env = display.env
        demo = subprocess.Popen([DEMO, BIN_DIR], cwd=self.dir.name, env=env, start_new_session=True,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(demo.stderr.close)
        self.addCleanup(lambda: demo.poll() is None and os.killpg(demo.pid, signal.SIGKILL))

        def card_window():
            if demo.poll() is not None:
                raise AssertionError("the demo ended early: " + demo.stderr.read().decode())
            found = run(["xdotool", "search", "--classname", "serialdots"], env=env).stdout.split()
            for window in found:
                name = run(["xdotool", "getwindowname", window], env=env).stdout.decode()
                if name.rstrip("\n").endswith("  (8985 bytes)"):
                    return window
            return None

        window = wait_for(card_window, limit=20, step=0.1, what="the caption of a drawn test card")
        geometry = dict(line.split("=") for line in
                        run(["xdotool", "getwindowgeometry", "--shell", window], env=env).stdout.decode().split())
        left, top = int(geometry["X"]) + 10, int(geometry["Y"]) + 10
        want = card_rows(self.dir.name)

        def shows_card():
            shot = run(["/usr/bin/import", "-window", "root", "-depth", "8", "ppm:-"], env=env).stdout
            rows = parse_ppm(shot)
            return all(bytes(v for p in rows[top + y][left:left + WIDTH] for v in p) == want[y] for y in range(HEIGHT))

        wait_for(shows_card, limit=10, step=0.1, what="the test card in a screenshot at (%d, %d)" % (left, top))
        self.assertEqual(pixel(want, 0, 0), (0, 0, 255))  # the card's frame is there to see

        # Closing serialdots ends the demo and its sender.
        pid = int(run(["xdotool", "getwindowpid", window], env=env).stdout)
        os.kill(pid, signal.SIGTERM)
        self.assertEqual(demo.wait(timeout=10), 0, demo.stderr.read())
        wait_for(lambda: not group_alive(demo.pid), limit=5, step=0.1, what="the sender to stop")


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False


if __name__ == "__main__":
    unittest.main()
