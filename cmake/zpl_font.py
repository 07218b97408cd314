#!/usr/bin/env python3
"""Makes the label printer's scalable font header at build time: the bytes of
Debian's DejaVu Sans Condensed Bold (fonts-dejavu-extra; Bitstream Vera
license, free to embed), the substitute for the printer's font 0, drawn at
any size by stb_truetype.

  zpl_font.py FONT.ttf OUT.h"""
import sys


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    lines = []
    for i in range(0, len(data), 32):
        lines.append(",".join(str(b) for b in data[i:i + 32]))
    with open(sys.argv[2], "w", encoding="ascii") as f:
        f.write("// Made by cmake/zpl_font.py from " + sys.argv[1].rsplit("/", 1)[-1] + "; do not edit.\n")
        f.write("#pragma once\n\nnamespace zpl_font {\n\n")
        f.write(f"inline constexpr unsigned long ScalableSize = {len(data)};\n")
        f.write("alignas(4) inline const unsigned char Scalable[] = {\n")
        f.write(",\n".join(lines))
        f.write("};\n\n}  // namespace zpl_font\n")


main()
