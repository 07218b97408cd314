// Base64 text (RFC 4648's alphabet, whitespace already gone) to its bytes,
// for every reader that takes pictures as base64: a label printer's B64 and
// Z64 graphics and a log's base64 blocks (TEXT=1). The readers differ only
// in what they ask of the end:
//
//   Base64End::Strict   padding only at the end, at most two '=', and then
//                       the text a whole number of quads; without padding a
//                       length that leaves no lone character: a block cut
//                       or garbled is refused.
//   Base64End::AtFirstPad  the text ends at its first '=' (what follows it
//                       is not read), a lone last character's bits dropped:
//                       printers take such data as a printer does.
//
// A character outside the alphabet (before the end) refuses the whole text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class Base64End { Strict, AtFirstPad };

std::optional<std::string> DecodeBase64(std::string_view text, Base64End end);
