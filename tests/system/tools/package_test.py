"""Installation and the Debian package: the three programs and the manual
page land in place, and the .deb holds them with its library dependencies."""
import os
import subprocess
import sys
import tempfile
import unittest

BUILD_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else ""
INSTALLED = ["bin/serialdots", "bin/serialdots-send", "bin/serialdots-render", "share/man/man1/serialdots.1.gz"]


def run(args):
    return subprocess.run(args, capture_output=True, timeout=300)


class PackageTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def test_install_puts_programs_and_man_page_in_place(self):
        prefix = os.path.join(self.dir.name, "prefix")
        result = run(["cmake", "--install", BUILD_DIR, "--prefix", prefix])
        self.assertEqual(result.returncode, 0, result.stderr)
        for path in INSTALLED:
            self.assertTrue(os.path.isfile(os.path.join(prefix, path)), path)
        for program in INSTALLED[:3]:
            self.assertTrue(os.access(os.path.join(prefix, program), os.X_OK), program)
        page = run(["gzip", "-dc", os.path.join(prefix, INSTALLED[3])]).stdout
        for part in (b".SH OPTIONS", b".SH LAYOUTS", b".SH CAPTIONS", b".SH EXAMPLES", b".SH EXIT STATUS",
                     b"Unable to open Comport"):
            self.assertIn(part, page)

    def test_deb_holds_the_files_and_dependencies(self):
        result = run(["cpack", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-G", "DEB",
                      "-B", self.dir.name])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        debs = [name for name in os.listdir(self.dir.name) if name.endswith(".deb")]
        self.assertEqual(len(debs), 1, os.listdir(self.dir.name))
        deb = os.path.join(self.dir.name, debs[0])
        listing = run(["dpkg-deb", "-c", deb]).stdout.decode()
        for path in INSTALLED:
            self.assertIn("./usr/" + path, listing)
        depends = run(["dpkg-deb", "-f", deb, "Depends"]).stdout.decode()
        for library in ("libsdl2", "libstb0"):
            self.assertIn(library, depends)


if __name__ == "__main__":
    unittest.main()
