// Which printer language a job speaks, from its first bytes alone (POS=AUTO).
//
//   PrinterLanguage        the languages told apart
//   LanguageName           "ZPL", "EPL", ... as the caption and the notices say it
//   DetectLanguage         a job's first bytes (as many as have come) to a verdict:
//                          a language, not one known, or more bytes needed
//   LanguageDetectBytes    the most bytes a verdict ever waits for
//   LayoutOfLanguage       the one table of which layout draws a language
//                          (none: a language detected but not drawn)
//
// What tells them apart, from each language's manual and the real jobs of
// its drivers and encoders:
//   ZPL     ^ or ~ and a command's two characters (^XA, ~DG, ~HQES, ^FX)
//   CPCL    "! " and a digit (the label's "! offset hres vres height qty")
//           or U (the "! U1" utilities)
//   TSPL    a first line whose word is one of its set-up commands (SIZE,
//           GAP, BLINE, DIRECTION, REFERENCE, OFFSET, SPEED, DENSITY, CLS, ...)
//   EPL     a first line that is one of its commands: N alone, q and a
//           width, Q and a length, S, D, R, I, O, ZB/ZT, a field ...
//   DYMO    a run of ESC bytes (the LabelWriter driver's reset), or SYN
//           or ETB raster lines among the first commands
//   Star    ESC @ followed by CAN, or a command only Star has: ESC GS,
//           ESC RS, ESC * r (raster mode)
//   ESC/POS ESC @ (or GS, FS commands, or its DLE EOT status request)
//           and text or its own commands before any of Star's or DYMO's
// Blank lines and NUL bytes before the first command are passed over. A
// job that begins with none of these (plain text, noise) is not known.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "display/geometry.h"

enum class PrinterLanguage { Zpl, Epl, Tspl, Cpcl, EscPos, Star, Dymo };

const char* LanguageName(PrinterLanguage language);

struct LanguageVerdict {
    enum class State { NeedMore, Known, Unknown };
    State state = State::NeedMore;
    PrinterLanguage language = PrinterLanguage::EscPos;  // when Known
    bool operator==(const LanguageVerdict&) const = default;
};

// A verdict never waits for more than this many bytes: given as many, it
// is a language or not one known.
inline constexpr std::size_t LanguageDetectBytes = 512;

// `first` is the job's first bytes (any split: a longer prefix never
// contradicts a verdict given); `ended`: the job has no more bytes, so the
// verdict is given with what there is (a job of blanks alone is Unknown:
// BlankJob tells it from noise).
LanguageVerdict DetectLanguage(std::string_view first, bool ended);

// Whether the bytes are only blanks (spaces, tabs, CR, LF, NUL): a
// connection that sent nothing to print.
bool BlankJob(std::string_view bytes);

// The layout that draws a language; none for a language detected but not
// drawn (today every language detected is drawn). One row a language.
std::optional<Layout> LayoutOfLanguage(PrinterLanguage language);

// The first bytes of a job as the user reads them: up to 16 bytes in hex.
std::string FirstBytesText(std::string_view bytes);
