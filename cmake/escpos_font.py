#!/usr/bin/env python3
"""Makes the printer page's font header at build time: the glyphs of Debian's
Terminus bitmap font (xfonts-terminus, SIL Open Font License 1.1) for every
character the printer's code pages and international sets can print, and
those tables as glyph numbers.

  escpos_font.py FONT_A.pcf.gz FONT_B.pcf.gz UNIFONT.hex OUT.h

Font A is the 12 x 24 Terminus (the printer's 12 x 24 font A, cell for
cell); font B is the 8 x 16 one, set in the printer's 9 x 17 cell with its
column and row of spacing on the right and at the bottom. The few
characters Terminus lacks (the drachma and won signs, a Greek accent) come
from Debian's GNU Unifont (unifont.hex, 8 x 16; SIL Open Font License 1.1,
or GPL 2+ with the font embedding exception), 1.5 times as large in font A. A code page is
Python's codec of the same name (the 128 characters from 0x80 on); control
characters print as blank cells, and a printable character that neither
font has stops the build, so none is ever drawn blank."""
import codecs
import gzip
import struct
import sys
import unicodedata

# ESC t n: the table for 0x80-0xFF, as the printers number them.
CODE_PAGES = [
    (0, "cp437"), (2, "cp850"), (3, "cp860"), (4, "cp863"), (5, "cp865"), (13, "cp857"), (14, "cp737"),
    (15, "iso8859_7"), (16, "cp1252"), (17, "cp866"), (18, "cp852"), (19, "cp858"), (40, "iso8859_15"),
]

# ESC R n: what the twelve national positions of ASCII hold in each set.
NATIONAL_POSITIONS = [0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x60, 0x7B, 0x7C, 0x7D, 0x7E]
INTERNATIONAL_SETS = [
    (0, "#$@[\\]^`{|}~"),   # USA
    (1, "#$à°ç§^`éùè¨"),    # France
    (2, "#$§ÄÖÜ^`äöüß"),    # Germany
    (3, "£$@[\\]^`{|}~"),   # United Kingdom
    (4, "#$@ÆØÅ^`æøå~"),    # Denmark I
    (5, "#¤ÉÄÖÅÜéäöåü"),    # Sweden
    (6, "#$@°\\é^ùàòèì"),   # Italy
    (7, "₧$@¡Ñ¿^`¨ñ}~"),    # Spain I
    (8, "#$@[¥]^`{|}~"),    # Japan
    (9, "#¤ÉÆØÅÜéæøåü"),    # Norway
    (10, "#$ÉÆØÅÜéæøåü"),   # Denmark II
    (11, "#$á¡Ñ¿é`íñóú"),   # Spain II
    (12, "#$á¡Ñ¿éüíñóú"),   # Latin America
    (13, "#$@[₩]^`{|}~"),   # Korea
    (14, "#$ŽŠĐĆČžšđćč"),   # Slovenia / Croatia
    (15, "#¥@[\\]^`{|}~"),  # China
]

PCF_METRICS, PCF_BITMAPS, PCF_BDF_ENCODINGS = 0x04, 0x08, 0x20
PCF_COMPRESSED_METRICS = 0x100


class Pcf:
    """The glyphs of a PCF font: code point -> rows of bits (bit x = dot x),
    each glyph placed in the font's cell by its metrics."""

    def __init__(self, path):
        self.data = gzip.open(path).read()
        if self.data[:4] != b"\x01fcp":
            raise SystemExit(f"{path}: not a PCF font")
        count = struct.unpack("<i", self.data[4:8])[0]
        self.tables = {}
        for i in range(count):
            kind, fmt, size, offset = struct.unpack("<iiii", self.data[8 + 16 * i:24 + 16 * i])
            self.tables[kind] = (fmt, offset)
        self.metrics = self._metrics()
        self.bitmaps, self.bitmap_format = self._bitmaps()
        self.encoding = self._encodings()
        self.ascent = max(m[3] for m in self.metrics)
        self.descent = max(m[4] for m in self.metrics)
        self.width = max(m[2] for m in self.metrics)

    def _table(self, kind):
        fmt, offset = self.tables[kind]
        stored = struct.unpack("<i", self.data[offset:offset + 4])[0]
        order = ">" if stored & 4 else "<"
        return stored, offset + 4, order

    def _metrics(self):
        fmt, at, order = self._table(PCF_METRICS)
        metrics = []
        if fmt & PCF_COMPRESSED_METRICS:
            count = struct.unpack(order + "h", self.data[at:at + 2])[0]
            at += 2
            for i in range(count):
                metrics.append(tuple(b - 0x80 for b in self.data[at + 5 * i:at + 5 * i + 5]))
        else:
            count = struct.unpack(order + "i", self.data[at:at + 4])[0]
            at += 4
            for i in range(count):
                metrics.append(struct.unpack(order + "hhhhhH", self.data[at + 12 * i:at + 12 * i + 12])[:5])
        return metrics  # (left bearing, right bearing, width, ascent, descent)

    def _bitmaps(self):
        fmt, at, order = self._table(PCF_BITMAPS)
        count = struct.unpack(order + "i", self.data[at:at + 4])[0]
        offsets = struct.unpack(order + "%di" % count, self.data[at + 4:at + 4 + 4 * count])
        sizes = struct.unpack(order + "4i", self.data[at + 4 + 4 * count:at + 20 + 4 * count])
        base = at + 20 + 4 * count
        blob = self.data[base:base + sizes[fmt & 3]]
        return [blob[o:] for o in offsets], fmt

    def _encodings(self):
        fmt, at, order = self._table(PCF_BDF_ENCODINGS)
        first2, last2, first1, last1, _default = struct.unpack(order + "5h", self.data[at:at + 10])
        across = last2 - first2 + 1
        count = across * (last1 - first1 + 1)
        indices = struct.unpack(order + "%dH" % count, self.data[at + 10:at + 10 + 2 * count])
        encoding = {}
        for i, glyph in enumerate(indices):
            if glyph != 0xFFFF:
                encoding[(first1 + i // across) << 8 | (first2 + i % across)] = glyph
        return encoding

    def rows(self, code_point):
        """The glyph's rows in the cell (ascent + descent rows), or None."""
        glyph = self.encoding.get(code_point)
        if glyph is None:
            return None
        left, right, _width, ascent, descent = self.metrics[glyph]
        pad = 1 << (self.bitmap_format & 3)
        msb_bit = bool(self.bitmap_format & 8)
        per_row = ((right - left + 7) // 8 + pad - 1) // pad * pad
        bits = self.bitmaps[glyph]
        rows = [0] * (self.ascent + self.descent)
        for r in range(ascent + descent):
            y = self.ascent - ascent + r
            for x in range(right - left):
                byte = bits[r * per_row + x // 8]
                on = byte >> (7 - x % 8) & 1 if msb_bit else byte >> (x % 8) & 1
                if on and 0 <= y < len(rows) and 0 <= left + x < 16:
                    rows[y] |= 1 << (left + x)
        return rows


class Unifont:
    """GNU Unifont's .hex: code point -> 16 rows of 8 bits (16 for wide glyphs)."""

    def __init__(self, path):
        self.glyphs = {}
        with open(path, encoding="ascii") as f:
            for line in f:
                point, bits = line.strip().split(":")
                if len(bits) == 32:
                    self.glyphs[int(point, 16)] = [int(bits[2 * r:2 * r + 2], 16) for r in range(16)]

    def rows(self, code_point, scale_3_2):
        """Rows with bit x = dot x; font A's 12 x 24 by taking each of the
        12 x 24 dots from the 8 x 16 dot it falls on."""
        rows = self.glyphs.get(code_point)
        if rows is None:
            return None
        flipped = [sum(1 << x for x in range(8) if r >> (7 - x) & 1) for r in rows]
        if not scale_3_2:
            return flipped
        return [sum(1 << x for x in range(12) if flipped[y * 2 // 3] >> (x * 2 // 3) & 1) for y in range(24)]


def Printable(c):
    return unicodedata.category(c) != "Cc"


def main():
    font_a, font_b, unifont = Pcf(sys.argv[1]), Pcf(sys.argv[2]), Unifont(sys.argv[3])
    if (font_a.width, font_a.ascent + font_a.descent) != (12, 24):
        raise SystemExit(f"{sys.argv[1]}: font A must be 12 x 24")
    if font_b.width > 9 or font_b.ascent + font_b.descent > 17:
        raise SystemExit(f"{sys.argv[2]}: font B must fit 9 x 17")

    points = [chr(c) for c in range(0x20, 0x7F)]
    pages = []
    for number, codec in CODE_PAGES:
        text = [bytes([b]).decode(codec, errors="replace") for b in range(0x80, 0x100)]
        # A byte the code page leaves undefined, or a control character,
        # prints as a blank cell.
        text = [" " if t == "\ufffd" or not Printable(t) else t for t in text]
        pages.append((number, codec, text))
        points += text
    for _number, national in INTERNATIONAL_SETS:
        points += list(national)
    glyphs = sorted(set(points), key=ord)
    index = {c: i for i, c in enumerate(glyphs)}
    def glyph_a(c):
        return font_a.rows(ord(c)) or unifont.rows(ord(c), True)

    def glyph_b(c):
        return font_b.rows(ord(c)) or unifont.rows(ord(c), False)

    missing = [f"U+{ord(c):04X}" for c in glyphs if glyph_a(c) is None or glyph_b(c) is None]
    if missing:
        raise SystemExit("the fonts lack " + " ".join(missing))

    out = ["// Made by cmake/escpos_font.py from Debian's xfonts-terminus (Terminus Font,",
           "// SIL Open Font License 1.1) and, for a few characters, GNU Unifont; do not edit.",
           "#pragma once", "#include <cstdint>", "", "namespace escpos_font {", "",
           f"inline constexpr int GlyphCount = {len(glyphs)};",
           "inline constexpr int FontAWidth = 12, FontAHeight = 24, FontBWidth = 9, FontBHeight = 17;", "",
           "// The code point of each glyph.", "inline constexpr std::uint32_t CodePoints[GlyphCount] = {"]
    for i in range(0, len(glyphs), 12):
        out.append("    " + " ".join(f"0x{ord(c):04X}," for c in glyphs[i:i + 12]))
    out.append("};")
    for name, glyph, height in (("FontA", glyph_a, 24), ("FontB", glyph_b, 17)):
        out.append(f"// {name}: rows top to bottom, bit x = dot x of the cell.")
        out.append(f"inline constexpr std::uint16_t {name}[GlyphCount][{height}] = {{")
        for c in glyphs:
            rows = glyph(c) + [0] * height
            out.append("    {" + ",".join(f"0x{r:X}" for r in rows[:height]) + "},")
        out.append("};")
    out.append("// The glyphs of 0x20-0x7E.")
    out.append("inline constexpr std::uint16_t Ascii[95] = {" +
               ",".join(str(index[chr(c)]) for c in range(0x20, 0x7F)) + "};")
    out.append("struct CodePage { int number; const char* name; std::uint16_t glyphs[128]; };")
    out.append("// ESC t n: the glyphs of 0x80-0xFF.")
    out.append(f"inline constexpr CodePage CodePages[{len(pages)}] = {{")
    for number, codec, text in pages:
        out.append(f"    {{{number}, \"{codec}\", {{" + ",".join(str(index[t]) for t in text) + "}},")
    out.append("};")
    out.append("inline constexpr int NationalPositions[12] = {" +
               ",".join(f"0x{p:02X}" for p in NATIONAL_POSITIONS) + "};")
    out.append("struct InternationalSet { int number; std::uint16_t glyphs[12]; };")
    out.append("// ESC R n: the glyphs of the twelve national positions.")
    out.append(f"inline constexpr InternationalSet InternationalSets[{len(INTERNATIONAL_SETS)}] = {{")
    for number, national in INTERNATIONAL_SETS:
        out.append(f"    {{{number}, {{" + ",".join(str(index[c]) for c in national) + "}},")
    out.append("};")
    out += ["", "}  // namespace escpos_font", ""]
    with open(sys.argv[4], "w", encoding="utf-8") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
