// The geometry as the tools' flags: every geometry word (display/geometry.h)
// is a flag named after it, read by the same code as the program's words.
//   --layout VERT|HORZ|ROWS   POS
//   --width N  --height N  --bits LSB|MSB  --scale N  --skip N
//   --invert                  INVERT=1 (a flag without a value)
// A word added to the geometry's table is a flag here without more code.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "display/geometry.h"
#include "words/geometry_words.h"

// The flags that take a value, and those that do not.
std::vector<std::string> GeometryFlagsWithValue();
std::vector<std::string> GeometryFlagsWithoutValue();

// One flag as the help and the manual pages list it.
struct GeometryFlagHelp {
    std::string flag;      // "--width"
    std::string argument;  // "N", "LAYOUT"; empty for a flag without a value
    std::string meaning;   // the word's meaning, with POS= said as --layout
};
std::vector<GeometryFlagHelp> GeometryFlagsHelpRows();

// The flags' lines for a tool's help text.
std::string GeometryFlagsHelp();

class GeometryFlags {
public:
    // Takes the item when it is a geometry flag; false when it is not one.
    // An unknown --layout is an error at once (the program's POS keeps
    // any other value as VERT; a tool says so instead).
    bool Take(const CommandLineItem& item, std::string& error);

    // The geometry of all flags taken, or nothing with the reason, which
    // names the flag and what it allows.
    std::optional<Geometry> Resolve(std::string& error) const;

private:
    GeometryText words_;
};
