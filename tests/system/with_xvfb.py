#!/usr/bin/env python3
"""Runs a command on an Xvfb of its own: with_xvfb.py COMMAND [ARGS...]"""

import subprocess
import sys

from harness import Display


def main():
    display = Display()
    try:
        return subprocess.run(sys.argv[1:], env=display.env).returncode
    finally:
        display.close()


if __name__ == "__main__":
    sys.exit(main())
