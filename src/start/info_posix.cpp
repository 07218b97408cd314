#include "start/info.h"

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

constexpr const char* HelpText =
    "usage: serialdots [PORT=device] [BAUD=speed] [POS=VERT|HORZ|ROWS|ESCPOS] [WIDTH=n]\n"
    "                  [HEIGHT=n] [BITS=LSB|MSB] [INVERT=1] [SCALE=n] [SKIP=n] [QUEUE=n]\n"
    "                  [FRAME=n [GAP=ms] [SYNC=hex]] [SAVE=folder]\n"
    "       serialdots --list | --version | --help\n"
    "\n"
    "Opens one serial port, waits until a burst of bytes has arrived and draws\n"
    "every bit of it as a dot on a 600 x 480 raster: each byte is a strip of\n"
    "8 dots, bit 0 at the top. Nothing is ever sent on the line.\n"
    "\n"
    "Options are words KEYWORD=value; the keyword may stand anywhere in the\n"
    "word, in any letter case:\n"
    "  PORT=device   the serial port, e.g. /dev/ttyUSB0 (default COM3)\n"
    "  BAUD=speed    the line speed (default 115200): 1.152E5, &H1C200 (hex),\n"
    "                &B... (binary), &O... (octal); always 8N1, no handshaking\n"
    "  POS=layout    how the bytes lie on the raster (default VERT)\n"
    "  QUEUE=n       bytes the receive queue holds, 1 to 16777216 (default 20000),\n"
    "                so that larger frames arrive whole\n"
    "  SAVE=folder   save every burst into the folder (made when missing) as\n"
    "                serialdots-YYYYMMDD-HHMMSS-mmm.png, the picture as drawn, and\n"
    "                .bin, the bytes; Ctrl+S saves the picture shown (without SAVE,\n"
    "                into the current folder). With no display, SAVE captures\n"
    "                without a window, a line per burst on stdout, until SIGINT or\n"
    "                SIGTERM\n"
    "\n"
    "Layouts:\n"
    "  VERT   byte i is dot column i/30, dot rows (i mod 30)*8 to +7; bytes 0-14\n"
    "         of each 30 are visible, 300 columns (9000 bytes) fill the width\n"
    "  HORZ   byte i is dot column i mod 300, dot rows (i/300)*8 to +7; bands of\n"
    "         300 bytes, 15 bands (4500 bytes) fill the raster\n"
    "  ROWS   a raster: each byte is 8 dots side by side, rows of WIDTH dots top\n"
    "         to bottom, each row padded to whole bytes\n"
    "  ESCPOS a receipt printer's command stream (ESC *, GS v 0, GS ( L, line\n"
    "         feeds, spacing, margins, text), drawn as the page it prints from\n"
    "         the top, WIDTH dots wide (default 576; 384 for 58 mm paper) at\n"
    "         SCALE (default 1); the receive queue defaults to 1 MiB\n"
    "\n"
    "The geometry of any device (any of these words switches to it: bands wrap\n"
    "at WIDTH, dots outside the raster are not drawn):\n"
    "  WIDTH=n       dots across before the next band, 1 to 16384 (HORZ: bytes per\n"
    "                band; VERT: columns per band, the next band below the first;\n"
    "                ROWS: dots per row); default: as many as fill the raster\n"
    "  HEIGHT=n      VERT only: dots per column, a multiple of 8 (default 240)\n"
    "  BITS=LSB|MSB  which bit is the first dot (the top one of a vertical byte,\n"
    "                the left one of a raster byte); LSB for VERT and HORZ, MSB\n"
    "                for ROWS\n"
    "  INVERT=1      a clear bit is a dot, a set bit background\n"
    "  SCALE=n       each dot n x n pixels, dots touching, 1 to 16 (default: a\n"
    "                2 x 2 dot with a 2-pixel gap under every dot row)\n"
    "  SKIP=n        bytes dropped from the start of each burst (a header)\n"
    "A value that cannot be used is refused (exit code 2) with what is allowed.\n"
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
    "Live frames, for a device that streams its frame buffer:\n"
    "  FRAME=n       every n bytes are one picture, drawn as soon as its last\n"
    "                byte arrives; the newest complete frame is drawn and older\n"
    "                ones are skipped; the caption shows \"(n bytes, F frames/s)\"\n"
    "  GAP=ms        a pause longer than ms (default 50) starts a new frame\n"
    "  SYNC=hex      a frame starts right after each marker, e.g. SYNC=55AA; the\n"
    "                marker is not drawn\n"
    "  A frame cut short by a pause or a marker is dropped, never drawn half.\n"
    "  With SAVE=folder, at most one frame a second is saved, since a stream of\n"
    "  frames would fill a disk.\n"
    "\n"
    "The caption shows the port and speed, or \"Unable to open Comport\", and\n"
    "the size of the last burst.\n"
    "\n"
    "Examples:\n"
    "  serialdots PORT=/dev/ttyUSB0\n"
    "  serialdots PORT=/dev/ttyACM0 BAUD=921600 POS=HORZ\n"
    "  serialdots PORT=/dev/ttyUSB0 POS=HORZ WIDTH=128 SCALE=4\n"
    "  serialdots-send --pty --every 2     # prints /dev/pts/N; then:\n"
    "  serialdots PORT=/dev/pts/N\n"
    "  serialdots PORT=/dev/ttyACM0 BAUD=2000000 POS=HORZ WIDTH=128 SCALE=4 FRAME=1024\n"
    "\n"
    "  --list      the serial ports present, one per line\n"
    "  --version   the version\n"
    "  --help, -h  this text\n";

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
        std::fputs(HelpText, stdout);
        exitCode = 0;
    } else if (word == "--version") {
        std::printf("serialdots %s\n", SERIALDOTS_VERSION);
        exitCode = 0;
    } else if (word == "--list") {
        exitCode = PrintLines(ListSerialPorts("/dev"));
    } else {
        return false;
    }
    std::fflush(stdout);
    return true;
}
