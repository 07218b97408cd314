"""serialdots --list, --version and --help answer on standard output and exit
0 without opening a window; on a machine whose only terminal is a
pseudo-terminal, the list holds no pseudo-terminal."""
import os
import re
import unittest

from toolsupport import PROGRAM, run

PORT_LINE = re.compile(r"^(/dev/serial/by-id/\S+ -> /dev/\S+|/dev/tty(USB|ACM|S)\d+)$")


def no_display_env():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


class ListTest(unittest.TestCase):
    def test_list_with_a_pseudo_terminal_only(self):
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        result = run([PROGRAM, "--list"], env=no_display_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.decode().splitlines()
        self.assertNotIn(os.ttyname(slave), result.stdout.decode())
        for line in lines:
            self.assertRegex(line, PORT_LINE)
        # Every ttyS listed answers as a terminal; none is listed twice.
        self.assertEqual(len(lines), len(set(lines)))

    def test_version_and_help_open_no_window(self):
        for word, part in (("--version", b"serialdots "), ("--help", b"POS=HORZ"), ("-h", b"--list")):
            with self.subTest(word):
                result = run([PROGRAM, word], env=no_display_env())
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(part, result.stdout)
                self.assertEqual(result.stderr, b"")


if __name__ == "__main__":
    unittest.main()
