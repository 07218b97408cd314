// The label printer inside: its settings, the label and field being read,
// its stores. zpl.cpp holds the public face and the stores, zpl_label.cpp
// reads the commands into the label, zpl_fields.cpp draws fields and
// paints the label.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "printer/label_notices.h"
#include "printer/zpl_codes.h"
#include "printer/zpl_graphics.h"
#include "printer/zpl_reader.h"
#include "printer/zpl_text.h"
#include "printer/zpl_types.h"

inline constexpr std::int64_t ZplFieldDots = std::int64_t(1) << 26;
inline constexpr std::int64_t ZplLabelDots = std::int64_t(1) << 28;
inline constexpr std::size_t ZplThingsDrawn = 65536;
inline constexpr std::size_t ZplGraphicsStored = 256;
inline constexpr std::int64_t ZplGraphicDotsStored = std::int64_t(1) << 27;
inline constexpr std::size_t ZplFormatsStored = 64;
inline constexpr std::size_t ZplFontsStored = 64;
inline constexpr std::size_t ZplFormatBytes = std::size_t(4) << 20;
// The labels printed and not yet taken hold at most 2^30 dots (128 MiB).
inline constexpr std::int64_t ZplPendingDots = std::int64_t(1) << 30;

// What stays from label to label.
struct ZplSettings {
    int width = 0, length = 0;  // 0: the default 4 x 6 inches
    int homeX = 0, homeY = 0;   // ^LH
    int shiftLeft = 0;          // ^LS
    int shiftTop = 0;           // ^LT
    bool inverted = false;      // ^PO I
    bool mirrored = false;      // ^PM Y
    bool reverseAll = false;    // ^LR Y
    char orientation = 'N';     // ^FW
    int justify = 0;            // ^FW's justification: 0 left, 1 right
    zpl::Font font{'0', 9, 5};  // ^CF (its font and size)
    int moduleWidth = 2;        // ^BY
    double ratio = 3.0;
    int barHeight = 10;
    int encoding = 0;           // ^CI
    double dotsPerUnit = 1;     // ^MU: dots a unit of the measures (1: dots)
    double conversion = 1;      // ^MU's b to c: dots a dot of the format
};

// A thing drawn on the label, painted when the label ends (its size, ^LS,
// ^LT, ^PM and ^PO are known only then).
struct ZplOp {
    enum class Kind { Stamp, Box, Ellipse, Diagonal } kind = Kind::Stamp;
    DotMask mask{0, 0};
    std::int64_t x = 0, y = 0, w = 0, h = 0, t = 0;
    int rounding = 0;
    bool rising = false;
    zpl::Ink ink = zpl::Ink::Black;
    LabelDrawn drawn;
};

// The field between ^FO / ^FT and ^FS.
struct ZplField {
    bool placed = false;
    std::int64_t x = 0, y = 0;
    bool typeset = false;  // ^FT: placed by its baseline / bottom
    int justify = 0;
    bool hasFont = false;
    zpl::Font font;
    char orientation = 'N';
    bool hasData = false;
    std::string data;
    std::uint64_t dataOffset = 0;
    bool reverse = false;
    zpl::Block block;
    int textBlockHeight = 0;  // ^TB: the block's height in dots (its lines are as many as fit)
    bool hex = false;
    char hexIndicator = '_';
    bool barcode = false;
    zpl::Barcode code;
    std::uint64_t codeOffset = 0;
    int number = -1;  // ^FN
    bool serial = false;  // ^SN: the data's last number advances from copy to copy
    std::int64_t serialStep = 1;
    bool serialZeros = false;
};

// A ^SN field, drawn again for each copy of ^PQ with its number advanced.
struct ZplSerial {
    std::size_t op;  // its thing drawn in the label
    ZplField field;
    ZplCommand command;  // its ^FS
};

struct ZplLabelState {
    bool open = false;
    std::uint64_t from = 0;
    std::vector<ZplOp> ops;
    std::int64_t dots = 0;
    std::uint64_t skipped = 0;
    int copies = 1;
    int replicates = 1;  // ^PQ: copies of each serial number
    std::vector<ZplSerial> serials;
    bool storing = false;  // ^DF: the commands are stored, not drawn
    std::string storeName;
    std::vector<ZplCommand> stored;
    std::size_t storedBytes = 0;
    std::string recall;  // ^XF
    std::map<int, std::string> values;  // ^FN n data for the recalled format
};

struct ZplState {
    explicit ZplState(int dpi);

    int dpi;
    int labelWidth = 0;  // until ^PW (0: 4 inches)
    ZplReader reader;
    ZplSettings settings;
    ZplLabelState label;
    ZplField field;
    bool replaying = false;
    std::map<std::string, DotMask> graphics;
    std::int64_t graphicDots = 0;
    std::map<std::string, std::vector<ZplCommand>> formats;
    std::set<std::string> fonts;  // downloaded by ~DY (their names only: ^A@ prints them in font 0)
    std::size_t formatBytes = 0;
    std::vector<PrintedLabel> done;
    std::int64_t pendingDots = 0;
    std::uint64_t labelsDropped = 0;
    LabelNotices notices;
    std::uint64_t skipped = 0, fed = 0;
    std::uint64_t substituted = 0;  // commands drawn otherwise than they ask

    // zpl_label.cpp
    void Command(const ZplCommand& command);
    // Skips a command: counted, and said why.
    void Skip(const ZplCommand& command, const std::string& why);
    // A command drawn otherwise than it asks (a QR model 1 as model 2, a
    // font by a name the printer has not): counted, and said how.
    void Substitute(const ZplCommand& command, const std::string& how);
    void Notice(std::string text);

    // zpl_fields.cpp
    void EndField(const ZplCommand& command);
    // The field drawn, turned and placed; nothing when it is skipped (said).
    std::optional<ZplOp> FieldOp(const ZplField& field, const ZplCommand& command);
    ZplCommand FieldCommand(const ZplField& field, const ZplCommand& command) const;
    void Add(ZplOp op, const ZplCommand& command);
    void PlaceStamp(DotMask dots, std::int64_t originX, std::int64_t originY, const ZplCommand& command, bool reverse);
    void Shape(ZplOp op, const ZplCommand& command);
    PrintedLabel Paint(bool complete, std::uint64_t to) const;
    void EndLabel(std::uint64_t to, bool complete);
    // The label as it stands among the labels printed; false when the
    // labels not yet taken hold too many dots (dropped, said).
    bool Print(bool complete, std::uint64_t to);

    // zpl.cpp: the stores
    void StoreGraphic(const std::string& name, DotMask dots, const ZplCommand& command);
    const DotMask* Graphic(const std::string& name) const;
    void DeleteGraphics(const std::string& pattern);
    void StoreFormat(const std::string& name, std::vector<ZplCommand> commands, std::size_t bytes,
                     const ZplCommand& command);
};

// "R:LOGO.GRF" from "LOGO", "r:logo.grf", "R:LOGO": the device R: and the
// extension given unless named.
std::string ZplObjectName(std::string_view name, std::string_view extension);

// ^SN's data `steps` increments on: its last run of digits (at most 12)
// advanced, with leading zeros to its width when `zeros` (else as the
// number is), counting on modulo 10^12.
std::string ZplSerialData(std::string_view data, std::int64_t steps, bool zeros);
