#include "start/info.h"
#include "words/help.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef SERIALDOTS_VERSION
#error "SERIALDOTS_VERSION comes from the build"
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* Usage =
    "usage: serialdots [WORD=value ...]\n"
    "       serialdots --list | --version | --help\n"
    "\n"
    "Opens one serial port (or another source, below), waits until a burst of\n"
    "bytes has arrived and draws every bit of it as a dot on a 600 x 480\n"
    "raster: each byte is a strip of 8 dots, bit 0 at the top. Nothing is ever\n"
    "sent on the line.\n"
    "\n"
    "Words are WORD=value, in any letter case. PORT, BAUD and POS count wherever\n"
    "they stand in a word (COMPORT=x sets the port; a by-id path holding \"pos\"\n"
    "sets the layout too, so give POS= after PORT=); every other word is known\n"
    "by its name, the text before \"=\", and sets nothing else. A later word\n"
    "overrides an earlier one; a word that sets nothing is ignored, and said\n"
    "on stderr. A value that cannot be used is refused (exit code 2) with what\n"
    "is allowed.\n"
    "\n";

constexpr const char* MoreHelp =
    "\n"
    "Layouts (POS=):\n"
    "  VERT   byte i is dot column i/30, dot rows (i mod 30)*8 to +7; bytes 0-14\n"
    "         of each 30 are visible, 300 columns (9000 bytes) fill the width\n"
    "  HORZ   byte i is dot column i mod 300, dot rows (i/300)*8 to +7; bands of\n"
    "         300 bytes, 15 bands (4500 bytes) fill the raster\n"
    "  ROWS   a raster: each byte is 8 dots side by side, rows of WIDTH dots top\n"
    "         to bottom, each row padded to whole bytes\n"
    "  ESCPOS a receipt printer's command stream (text in sizes, styles and code\n"
    "         pages, images, barcodes, QR codes, cuts, page mode) drawn as the\n"
    "         paper it prints, WIDTH dots wide (default 576; 384 for 58 mm paper)\n"
    "         at SCALE (default 1); the roll carries on from burst to burst, the\n"
    "         window shows its newest rows, SAVE keeps each receipt when cut;\n"
    "         the receive queue defaults to 1 MiB\n"
    "Any of WIDTH, HEIGHT, BITS, INVERT, SCALE and SKIP switches VERT and HORZ to\n"
    "the general drawing: bands wrap at WIDTH, dots outside the raster are not\n"
    "drawn.\n"
    "\n"
    "Devices:\n"
    "  128 x 64 or 128 x 32 OLED page buffer  POS=HORZ WIDTH=128 SCALE=4\n"
    "  the same in vertical addressing        POS=VERT HEIGHT=64 WIDTH=128 SCALE=4\n"
    "  84 x 48 LCD                            POS=HORZ WIDTH=84 SCALE=4\n"
    "  8-dot printer column image             POS=VERT HEIGHT=8 BITS=MSB\n"
    "  24-dot printer column image            POS=VERT HEIGHT=24 BITS=MSB\n"
    "  384-dot raster printer line            POS=ROWS WIDTH=384 SCALE=1\n"
    "  576-dot raster printer line            POS=ROWS WIDTH=576 SCALE=1\n"
    "  e-paper frame, 250 wide                POS=ROWS WIDTH=250 INVERT=1\n"
    "  memory LCD, 400 wide                   POS=ROWS WIDTH=400 BITS=LSB INVERT=1 SCALE=1\n"
    "\n"
    "Sources (PORT=); line settings mean nothing to them, QUEUE bounds a burst:\n"
    "  tcp:HOST:PORT        a TCP server's bytes (a serial bridge), never written\n"
    "                       to; a closed connection is a lost port, tried each tick\n"
    "  listen:PORT          a network printer's port on 127.0.0.1 (listen:0.0.0.0:N\n"
    "  listen:ADDRESS:PORT  for other machines); one connection at a time; one\n"
    "                       silent for 60 s is closed; its close ends a burst\n"
    "  pty, pty:LINK        a pseudo-terminal of its own for an emulator's UART,\n"
    "                       raw; its /dev/pts name on stdout; LINK links to it\n"
    "  replay:FILE          a recording made with RECORD=FILE, at its own pace\n"
    "\n"
    "The caption shows the port and speed, or \"Unable to open Comport\", and\n"
    "the size of the last burst, or with FRAME \"(n bytes, F frames/s)\". A frame\n"
    "cut short by a pause or a marker is dropped, never drawn half.\n"
    "\n"
    "Keys in the window (nothing changes until you use them):\n"
    "  + - or Ctrl+wheel   zoom in whole steps (1 2 3 4 6 8 12 16) around the pointer\n"
    "  0                   the picture as drawn again\n"
    "  wheel, PgUp, PgDn   scroll a picture taller than the window; Home: its top,\n"
    "  Home, End           End: its newest rows (and back to the live picture)\n"
    "  arrows, drag        pan a zoomed picture, or one wider than the window\n"
    "  I                   the inspector: the caption ends with \"[byte N, bit B: 0xVV]\"\n"
    "                      for the dot under the pointer\n"
    "  [ ]                 step back and forth through the last 100 bursts or frames;\n"
    "                      the caption shows \"(n bytes, k of N)\"\n"
    "  T                   the status line under the picture, on and off: the port,\n"
    "                      the full speed, the words, the burst's size and rate, the\n"
    "                      dot under the pointer with its byte, bit and colour\n"
    "  H                   the hex view beside the picture, on and off: the burst's\n"
    "                      bytes, the one under the pointer marked; a click on a byte\n"
    "                      (then the arrows) lights its dots in the picture\n"
    "  F                   grow the window: the picture at the next whole zoom the\n"
    "                      screen holds, then back to 1; the window can then be\n"
    "                      resized and maximised (the largest whole zoom it holds)\n"
    "  Ctrl+S              save the picture shown and its bytes\n"
    "The live words, turned on the picture shown and drawn again from its bytes\n"
    "(the next bursts too); the caption shows the words in force:\n"
    "  , .   < >           WIDTH -1 +1, -8 +8\n"
    "  ( )                 SKIP -1 +1\n"
    "  L                   the layout: VERT, HORZ, ROWS\n"
    "  B  N                BITS: LSB or MSB; INVERT\n"
    "  p  P                PIXEL: the next format, the one before\n"
    "  s  S                SCALE +1 -1\n"
    "  G                   guess the words from the picture's bytes (as POS=GUESS)\n"
    "  C                   print the command line that gives this picture (and\n"
    "                      copy it to the clipboard)\n"
    "\n"
    "Examples:\n"
    "  serialdots PORT=/dev/ttyUSB0\n"
    "  serialdots PORT=/dev/ttyACM0 BAUD=921600 POS=HORZ\n"
    "  serialdots PORT=/dev/ttyUSB0 POS=HORZ WIDTH=128 SCALE=4\n"
    "  serialdots-send --pty --every 2     # prints /dev/pts/N; then:\n"
    "  serialdots PORT=/dev/pts/N\n"
    "  serialdots PORT=/dev/ttyACM0 BAUD=2000000 POS=HORZ WIDTH=128 SCALE=4 FRAME=1024\n"
    "  serialdots PORT=/dev/ttyUSB0 SAVE=~/captures   # every burst as PNG and bytes\n"
    "  serialdots PORT=listen:9100 POS=ESCPOS ANSWER=1 # a network receipt printer\n"
    "  serialdots PORT=pty:/tmp/ttyEMU RECORD=boot.rec # qemu -serial /tmp/ttyEMU\n"
    "  serialdots PORT=replay:boot.rec\n"
    "\n"
    "  --list      the serial ports present, one per line (other sources: stderr)\n"
    "  --version   the version\n"
    "  --help, -h  this text\n";

constexpr const char* OtherSourcesLine =
    "serialdots: besides these ports, PORT= takes tcp:HOST:PORT, listen:[ADDRESS:]PORT, pty[:LINK] and "
    "replay:FILE (serialdots --help)\n";

// "ttyUSB10" -> ("ttyUSB", 10); names whose tail is not a number sort last.
bool NumericOrder(const std::string& a, const std::string& b) {
    auto split = [](const std::string& name) {
        const auto digits = name.find_last_not_of("0123456789") + 1;
        const std::string tail = name.substr(digits);
        return std::pair{tail.empty() || tail.size() > 9 ? 1000000000L : std::stol(tail), name};
    };
    return split(a) < split(b);
}

// Names in `dir` that start with `prefix` followed by digits only.
std::vector<std::string> NumberedEntries(const fs::path& dir, const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > prefix.size() && name.rfind(prefix, 0) == 0 &&
            name.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NumericOrder);
    return names;
}

// Serial drivers create ttyS0..ttyS31 whether or not a UART is fitted; only
// a fitted one answers the terminal query.
bool AnswersAsTerminal(const fs::path& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    termios line{};
    const bool answers = ::tcgetattr(fd, &line) == 0;
    ::close(fd);
    return answers;
}

void AddByIdLinks(const fs::path& byId, std::vector<std::string>& lines) {
    std::vector<fs::path> links;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(byId, error))
        if (entry.is_symlink(error)) links.push_back(entry.path());
    std::sort(links.begin(), links.end());
    for (const fs::path& link : links) {
        const fs::path target = fs::weakly_canonical(link, error);
        lines.push_back(link.string() + " -> " + (error ? fs::read_symlink(link, error).string() : target.string()));
    }
}

int PrintLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace

std::vector<std::string> ListSerialPorts(const std::string& devRoot) {
    const fs::path root(devRoot);
    std::vector<std::string> lines;
    AddByIdLinks(root / "serial" / "by-id", lines);
    for (const char* prefix : {"ttyUSB", "ttyACM"})
        for (const std::string& name : NumberedEntries(root, prefix)) lines.push_back((root / name).string());
    for (const std::string& name : NumberedEntries(root, "ttyS"))
        if (AnswersAsTerminal(root / name)) lines.push_back((root / name).string());
    return lines;
}

bool RunInfoCommand(int argc, char** argv, int& exitCode) {
    if (argc < 2) return false;
    const std::string word = argv[1];
    if (word == "--help" || word == "-h") {
        std::fputs(Usage, stdout);
        std::fputs(WordsHelpText().c_str(), stdout);
        std::fputs(MoreHelp, stdout);
        exitCode = 0;
    } else if (word == "--version") {
        std::printf("serialdots %s\n", SERIALDOTS_VERSION);
        exitCode = 0;
    } else if (word == "--list") {
        exitCode = PrintLines(ListSerialPorts("/dev"));
        // Beside the list, so that standard output stays one port a line.
        std::fputs(OtherSourcesLine, stderr);
    } else {
        return false;
    }
    std::fflush(stdout);
    return true;
}
