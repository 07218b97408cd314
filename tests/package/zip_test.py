"""The Windows .zip as a user unpacks it: the program, and the README, the
licence and the notices as text files that Notepad shows with their lines.

    zip_test.py BUILD_DIR SOURCE_DIR"""
import glob
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

BUILD_DIR, SOURCE_DIR = sys.argv.pop(1), sys.argv.pop(1)
TEXTS = {"README.txt": "README.md", "LICENSE.txt": "LICENSE", "NOTICES.txt": "NOTICES"}


class WindowsZip(unittest.TestCase):
    def test_the_zip_holds_the_program_and_its_texts(self):
        with tempfile.TemporaryDirectory() as folder:
            result = subprocess.run(["cpack", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-G", "ZIP",
                                     "-B", folder], capture_output=True, text=True, timeout=300)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            zips = glob.glob(os.path.join(folder, "*.zip"))
            self.assertEqual(len(zips), 1, os.listdir(folder))
            with zipfile.ZipFile(zips[0]) as archive:
                self.assertEqual(sorted(archive.namelist()), sorted(["serialdots.exe", *TEXTS]))
                self.assertEqual(archive.read("serialdots.exe")[:2], b"MZ")
                for name, source in TEXTS.items():
                    with self.subTest(name=name), open(os.path.join(SOURCE_DIR, source), "rb") as original:
                        self.assertEqual(archive.read(name), original.read().replace(b"\n", b"\r\n"))


if __name__ == "__main__":
    unittest.main()
