"""Barcodes and QR codes printed by the printer page are the symbols that
were sent: each stream is rendered by serialdots-render --layout ESCPOS and
read back by Debian's zbarimg (zbar-tools); the decoded text must equal the
data, for every symbology zbar reads. zbar reads neither micro QR nor
PDF417: their room on the page is checked by the unit tests. With
--receipts each receipt comes out as a PNG of its own."""
import os
import shutil
import subprocess
import tempfile
import unittest

from toolsupport import RENDER, read_png, run

ESC, GS = b"\x1b", b"\x1d"
ZBARIMG = shutil.which("zbarimg")


def counted(m, data):
    return GS + b"k" + bytes([m, len(data)]) + data


def to_nul(m, data):
    return GS + b"k" + bytes([m]) + data + b"\x00"


def qr(data, module=4, error=b"1"):
    store = GS + b"(k" + bytes([len(data) + 3, 0]) + b"1P0" + data
    return (GS + b"(k\x04\x001A2\x00" + GS + b"(k\x03\x001C" + bytes([module]) + GS + b"(k\x03\x001E" + error +
            store + GS + b"(k\x03\x001Q0")


# (what, symbol command, what zbar must read). UPC-A and UPC-E are read as
# such with zbar's upca and upce enabled; their check digit is the printer's.
CASES = [
    ("EAN-13, GS k 2 with its check digit", to_nul(2, b"4006381333931"), "4006381333931"),
    ("EAN-13, GS k 67 without it", counted(67, b"400638133393"), "4006381333931"),
    ("EAN-8", counted(68, b"9638507"), "96385074"),
    ("EAN-8, GS k 3 with its check digit", to_nul(3, b"96385074"), "96385074"),
    ("EAN-8, GS k 68 with its check digit", counted(68, b"96385074"), "96385074"),
    ("UPC-A", to_nul(0, b"03600029145"), "036000291452"),
    ("UPC-E", counted(66, b"0123456"), "01234565"),
    ("CODE39, its stars taken as start and stop", to_nul(4, b"*SERIAL-42*"), "SERIAL-42"),
    ("ITF", counted(70, b"1234567890"), "1234567890"),
    ("CODABAR", to_nul(6, b"A40156B"), "A40156B"),
    ("CODE93", counted(72, b"Serial 93"), "Serial 93"),
    ("CODE128, code set B then C", counted(73, b"{BSerial{C\x0c\x22\x38"), "Serial123456"),
    ("CODE128, {{ is a brace", counted(73, b"{Ba{{b"), "a{b"),
    ("QR code", qr(b"https://example.org/r?id=42"), "https://example.org/r?id=42"),
    ("QR code, module 8, level H", qr(b"SERIALDOTS", 8, b"3"), "SERIALDOTS"),
]


@unittest.skipIf(ZBARIMG is None, "zbarimg (zbar-tools) is not installed")
class EscPosCodesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def render(self, stream, *flags):
        source, out = os.path.join(self.dir.name, "in.bin"), os.path.join(self.dir.name, "page.png")
        with open(source, "wb") as f:
            f.write(stream)
        result = run([RENDER, "--layout", "ESCPOS", *flags, source, "-o", out])
        self.assertEqual(result.returncode, 0, result.stderr)
        return out

    def decode(self, png):
        result = subprocess.run([ZBARIMG, "--raw", "-q", "-Supca.enable=1", "-Supce.enable=1", "-Sisbn10.disable",
                                 "-Sisbn13.disable", png], capture_output=True, timeout=60)
        return result.stdout.decode("latin-1").splitlines()

    def test_each_symbol_reads_back_as_sent(self):
        for what, symbol, text in CASES:
            with self.subTest(what):
                # Centred, with room above and below: the quiet zones.
                stream = (ESC + b"@" + ESC + b"a\x01" + GS + b"w\x02" + GS + b"h\x50" + GS + b"H\x02" + b"\n" +
                          symbol + b"\n\n")
                self.assertEqual(self.decode(self.render(stream)), [text])

    def test_a_receipt_with_text_keeps_its_symbols_readable(self):
        # A receipt as a POS library sends it, text above and below.
        stream = (ESC + b"@" + ESC + b"a\x01" + ESC + b"!\x38" + b"CAFE\n" + ESC + b"!\x00" + ESC + b"t\x00" +
                  b"Cr\x8ame br\x96l\x82e  4.50\n" + GS + b"h\x40" + GS + b"H\x02" +
                  to_nul(2, b"4006381333931") + b"\n" + qr(b"receipt 42") + b"\n" + GS + b"!\x11" + b"THANK YOU\n" +
                  GS + b"V\x41\x03")
        self.assertEqual(sorted(self.decode(self.render(stream))), ["4006381333931", "receipt 42"])

    def test_receipts_come_out_one_png_each(self):
        first, second = ESC + b"@" + b"one\n" + GS + b"V\x00", qr(b"second receipt") + b"\n"
        out = self.render(first + second, "--receipts")
        base = out[:-len(".png")]
        pngs = [base + "-000001.png", base + "-000002.png"]
        self.assertEqual(sorted(os.listdir(self.dir.name)), sorted(["in.bin"] + [os.path.basename(p) for p in pngs]))
        widths = [read_png(p)[0] for p in pngs]
        heights = [read_png(p)[1] for p in pngs]
        self.assertEqual(widths, [576, 576])
        self.assertEqual(heights[0], 31, "one line of text, fed by the line spacing, and the cut's row")
        whole = read_png(self.render(first + second))
        self.assertEqual(read_png(pngs[0])[2] + read_png(pngs[1])[2], whole[2],
                         "the receipts one after another are the whole roll")
        self.assertEqual(self.decode(pngs[0]), [])
        self.assertEqual(self.decode(pngs[1]), ["second receipt"])

    def test_receipts_goes_with_escpos_only(self):
        result = run([RENDER, "--receipts", "-", "-o", os.path.join(self.dir.name, "x.png")], input=b"")
        self.assertEqual(result.returncode, 2)
        self.assertIn("--receipts goes with --layout ESCPOS", result.stderr.decode())


if __name__ == "__main__":
    unittest.main()
