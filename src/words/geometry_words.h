// The geometry's words: POS, WIDTH, HEIGHT, BITS, INVERT, SCALE, SKIP, PIXEL,
// HEAD and TAIL as one table, read into the Geometry value (display/geometry.h) all at once,
// since a default of one depends on another (the bit order on the layout,
// the width on the scale). The program's words and the tools' flags
// (tools/lib/geometry_flags.h) both go through here.
//
//   GeometryWords       the table: each word's name and how it sets the geometry
//   GeometryText        the words given, resolved into one Geometry at once (or refused)
//   LayoutFromName      POS's value as a layout; LayoutName the other way
//   WholeNumber         a word's value as a whole number
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "display/geometry.h"

// One word of the geometry. A new word is one more row (and its field in
// Geometry).
struct GeometryWord {
    std::string_view keyword;  // "WIDTH"
    std::string_view form;     // what follows "=" in the help: "n", "LSB|MSB"
    std::string_view allowed;  // for the refusal: "a whole number of dots from 1 to 16384"
    std::string_view meaning;  // for the help and the manual: what the word does
    // Sets the value into the geometry; false when it cannot be used.
    bool (*set)(Geometry& geometry, std::string_view value);
    bool general;  // giving the word switches to the general drawing
};
std::span<const GeometryWord> GeometryWords();

inline constexpr std::int32_t MaxWidth = 16384;
inline constexpr std::int32_t MaxHeight = 4096;
inline constexpr std::int32_t MaxScale = 16;
inline constexpr std::int64_t MaxSkip = 16 * 1024 * 1024;
inline constexpr std::int64_t MaxFraming = 65536;

// The geometry words of one command line: each keyword keeps the last value
// given (later words override), and Resolve reads them all at once.
class GeometryText {
public:
    // `keyword` is a GeometryWords() keyword; the value as given, upper-cased.
    void Give(std::string_view keyword, std::string_view value);

    // Whether the word was given at all.
    bool Given(std::string_view keyword) const;
    // The value given, and taking a word out (PANEL's WIDTH and HEIGHT are
    // the glass's, not the geometry's).
    std::optional<std::string> Value(std::string_view keyword) const;
    void Forget(std::string_view keyword);

    // The geometry the words give, or nothing and `refusal` set to a message
    // naming the word and what it allows ("WIDTH=0: WIDTH takes ...").
    std::optional<Geometry> Resolve(std::string& refusal) const;

private:
    bool RefuseWithFormat(const Geometry& geometry, std::string& refusal) const;

    std::optional<std::string> values_[16];
};

// The live words: one step of one word, as the window's keys turn them on
// the picture shown. Each step keeps the geometry one the words could give:
// a value at its bound stays there, a grey or colour format takes POS=ROWS
// (and leaving ROWS takes MONO), and any step leaves the original drawing
// and the guess for the general drawing in the words it gives.
enum class GeometryTurn {
    WidthLess, WidthMore, WidthLess8, WidthMore8, SkipLess, SkipMore, NextLayout, FlipBits, FlipInvert,
    NextPixel, PreviousPixel, ScaleUp, ScaleDown,
};
Geometry TurnGeometry(Geometry geometry, GeometryTurn turn);

// POS=GUESS: the geometry guessed from each burst (picture/guess.h).
inline constexpr const char* GuessLayoutName = "GUESS";

// The words that give the geometry, as a command line takes them
// ("POS=ROWS WIDTH=320 PIXEL=RGB565LE"): each word whose value is not what
// the others give by default. Read back, they give the same geometry.
std::string GeometryWordsText(const Geometry& geometry);

// "VERT", "HORZ", "ROWS", "ESCPOS" or "ZPL" (upper case) as a layout; nothing otherwise.
std::optional<Layout> LayoutFromName(std::string_view name);
const char* LayoutName(Layout layout);

// A value made of decimal digits only (1 to 9 of them); nothing otherwise.
std::optional<std::int64_t> WholeNumber(std::string_view text);
