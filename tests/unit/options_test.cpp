// The option step: command lines and the settings they give, and how the
// program's own path is cut off the command line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "app/options.h"

namespace {

// The tables are plain ASCII; this widens them to the platform's OptionChar.
OptionText Text(const char* ascii) { return OptionText(ascii, ascii + std::strlen(ascii)); }

// On POSIX the port name keeps the letter case typed (device paths are
// case-sensitive); on Windows the whole word is upper-cased first.
const char* PortName(const char* asTyped, const char* upperCased) {
    if constexpr (std::is_same_v<OptionChar, char>) {
        return asTyped;
    } else {
        return upperCased;
    }
}

constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

struct OptionCase {
    const char* fault;  // what a failure of this row points to
    const char* optionText;
    const char* port;
    std::int32_t baud;
    const char* layout;
};

std::vector<OptionCase> OptionCases() {
    return {
        {"empty text keeps the defaults", "", "COM3", 115200, "VERT"},
        {"the three keywords", "PORT=COM5 BAUD=2400 POS=HORZ", "COM5", 2400, "HORZ"},
        {"keywords in lower case", "port=com5 baud=2400 pos=horz", PortName("com5", "COM5"), 2400, "HORZ"},
        {"device path keeps its case on POSIX", "port=/dev/ttyUSB0", PortName("/dev/ttyUSB0", "/DEV/TTYUSB0"), 115200,
         "VERT"},
        {"layout is upper-cased even where the port keeps case", "pos=port", PortName("port", "PORT"), 115200, "PORT"},
        {"a later word overrides", "PORT=COM5 PORT=COM6", "COM6", 115200, "VERT"},
        {"a later empty value overrides", "BAUD=2400 BAUD", "COM3", 0, "VERT"},
        {"empty words change nothing", "PORT=COM5  BAUD=2400 ", "COM5", 2400, "VERT"},
        {"leading space gives an empty first word", " PORT=COM5", "COM5", 115200, "VERT"},
        {"keyword without = empties the port", "PORT", "", 115200, "VERT"},
        {"nothing after =", "PORT=", "", 115200, "VERT"},
        {"spaces around = make three words", "PORT = COM5", "", 115200, "VERT"},
        {"value after the first = only", "PORT=COM4=X", "COM4=X", 115200, "VERT"},
        {"keyword inside a longer word", "PORTABLE=x", PortName("x", "X"), 115200, "VERT"},
        {"keyword at the end of a longer word", "COMPORT=x", PortName("x", "X"), 115200, "VERT"},
        {"keyword in the middle of a longer word", "REPORT=x", PortName("x", "X"), 115200, "VERT"},
        {"BAUDRATE contains BAUD", "BAUDRATE=2400", "COM3", 2400, "VERT"},
        {"POSITION contains POS", "POSITION=HORZ", "COM3", 115200, "HORZ"},
        {"keyword found in the value", "POS=PORTRAIT", "PORTRAIT", 115200, "PORTRAIT"},
        {"one word sets two settings", "PORT=POS1", "POS1", 115200, "POS1"},
        {"one word sets all three", "PORTBAUDPOS=7", "7", 7, "7"},
        {"device namespace path unchanged", "PORT=\\\\.\\COM10", "\\\\.\\COM10", 115200, "VERT"},
        {"quotes stay in the value", "PORT=\"COM5\"", "\"COM5\"", 115200, "VERT"},
        {"quotes do not hold a space", "PORT=\"COM 5\"", "\"COM", 115200, "VERT"},
        {"speed 0.5 rounds to even 0", "BAUD=0.5", "COM3", 0, "VERT"},
        {"speed 2.5 rounds to even 2", "BAUD=2.5", "COM3", 2, "VERT"},
        {"speed 3.5 rounds to even 4", "BAUD=3.5", "COM3", 4, "VERT"},
        {"speed with exponent", "BAUD=1.152E5", "COM3", 115200, "VERT"},
        {"speed in hexadecimal", "BAUD=&H1C200", "COM3", 115200, "VERT"},
        {"speed that is not a number", "BAUD=FAST", "COM3", 0, "VERT"},
        {"speed keyword with empty value", "BAUD=", "COM3", 0, "VERT"},
        {"speed keyword without =", "BAUD", "COM3", 0, "VERT"},
        {"negative speed", "BAUD=-300", "COM3", -300, "VERT"},
        {"speed out of 32-bit range", "BAUD=1E10", "COM3", kInt32Min, "VERT"},
        {"speed value is not trimmed but the reader skips a tab", "BAUD=\t2400", "COM3", 2400, "VERT"},
        {"layout value upper-cased", "POS=horz", "COM3", 115200, "HORZ"},
        {"other layout values kept as given", "POS=HORIZONTAL", "COM3", 115200, "HORIZONTAL"},
        {"empty layout", "POS=", "COM3", 115200, ""},
        {"tab does not separate words", "PORT=COM5\tBAUD=2400", "COM5\tBAUD=2400", 0, "VERT"},
    };
}

TEST(ReadOptions, CommandLinesGiveTheirSettings) {
    for (const OptionCase& c : OptionCases()) {
        SCOPED_TRACE(std::string(c.fault) + ": [" + c.optionText + "]");
        const Settings settings = ReadOptions(Text(c.optionText));
        EXPECT_EQ(settings.PortName, c.port);
        EXPECT_EQ(settings.BaudRate, c.baud);
        EXPECT_EQ(settings.Layout, c.layout);
    }
}

struct TailCase {
    const char* fault;
    const char* commandLine;
    const char* optionText;
};

constexpr TailCase kTailCases[] = {
    {"empty line", "", ""},
    {"path alone", "sd.exe", ""},
    {"path then one space", "sd.exe PORT=COM5", "PORT=COM5"},
    {"all spaces after the path go, trailing ones stay", "sd.exe   PORT=COM5  ", "PORT=COM5  "},
    {"tab after the path starts the text", "sd.exe\tPORT=COM5", "\tPORT=COM5"},
    {"quoted path with a space", "\"C:\\My Ports\\sd.exe\" PORT=COM5", "PORT=COM5"},
    {"text right after the closing quote", "\"C:\\sd.exe\"PORT=COM5", "PORT=COM5"},
    {"only spaces go after the closing quote", "\"C:\\sd.exe\"  \tPORT=COM5", "\tPORT=COM5"},
    {"unclosed quote takes the whole line", "\"C:\\sd.exe PORT=COM5", ""},
    {"empty quoted path", "\"\"", ""},
    {"leading spaces leave the path as first word", "  sd.exe PORT=COM5", "sd.exe PORT=COM5"},
    {"quotes after the path stay", "sd.exe \"PORT=COM 5\"", "\"PORT=COM 5\""},
};

TEST(CommandLineTail, CutsOffTheProgramPath) {
    for (const TailCase& c : kTailCases) {
        SCOPED_TRACE(std::string(c.fault) + ": [" + c.commandLine + "]");
        const OptionText line = Text(c.commandLine);
        EXPECT_EQ(OptionText(CommandLineTail(std::basic_string_view<OptionChar>(line))), Text(c.optionText));
    }
}

// Whole command lines through both steps: what is left of the path is
// examined like any other word.
TEST(CommandLineTail, LeadingSpaceMakesThePathAWord) {
    const OptionText line = Text(" C:\\Report\\sd.exe BAUD=2400");
    const Settings settings = ReadOptions(CommandLineTail(std::basic_string_view<OptionChar>(line)));
    EXPECT_EQ(settings.PortName, "") << "the path contains PORT and no =";
    EXPECT_EQ(settings.BaudRate, 2400);
}

TEST(CommandLineTail, QuotedPathWithKeywordIsNotExamined) {
    const OptionText line = Text("\"C:\\My Ports\\sd.exe\" BAUD=9600");
    const Settings settings = ReadOptions(CommandLineTail(std::basic_string_view<OptionChar>(line)));
    EXPECT_EQ(settings.PortName, "COM3");
    EXPECT_EQ(settings.BaudRate, 9600);
}

}  // namespace
