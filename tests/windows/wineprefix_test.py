#!/usr/bin/env python3
"""COM links for wine go only into the test's own prefix."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wineprefix import PrefixError, com_link_path  # noqa: E402


class ComLinkPath(unittest.TestCase):
    def test_unusable_prefixes_are_errors_not_the_current_folder(self):
        with tempfile.TemporaryDirectory() as not_a_prefix:
            for environ in ({}, {"WINEPREFIX": ""}, {"WINEPREFIX": "relative/prefix"},
                            {"WINEPREFIX": not_a_prefix}):
                with self.subTest(environ=environ), self.assertRaises(PrefixError):
                    com_link_path(3, environ)

    def test_the_link_lies_in_the_prefix_dosdevices(self):
        with tempfile.TemporaryDirectory() as prefix:
            os.mkdir(os.path.join(prefix, "dosdevices"))
            self.assertEqual(com_link_path(7, {"WINEPREFIX": prefix}), os.path.join(prefix, "dosdevices", "com7"))


if __name__ == "__main__":
    unittest.main()
