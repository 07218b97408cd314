// The receipt printer's vocabulary, shared by its public face (escpos.h)
// and its state inside (escpos_state.h), so that neither includes the other.
#pragma once

#include <cstddef>
#include <cstdint>

// About 130 m of paper at 8 dots a millimetre.
inline constexpr std::int64_t EscPosDefaultRowsKept = std::int64_t(1) << 20;
// A stream's newest bytes held however long it grows: 64 MiB, so its
// memory stays under 128 MiB.
inline constexpr std::size_t EscPosStreamBytesKept = std::size_t(64) << 20;

// The roll's command languages: ESC/POS (POS=ESCPOS), or Star's StarPRNT
// and Star Line Mode (POS=STAR), which share their commands for receipts.
enum class RollLanguage { EscPos, Star };

// One receipt on the roll: its rows (up to and with the row of the cut that
// ended it, so the receipts one after another are the roll) and the stream
// bytes that printed it (up to and with the cut).
struct EscPosReceipt {
    std::int64_t top = 0, bottom = 0;
    std::uint64_t from = 0, to = 0;
};

// What drew a dot of the roll: one bit of an image's data, a byte (a
// character, or the first byte of the command that drew a barcode, a code
// or a cut), or nothing; or a dot whose byte is not known (drawn over by
// things of which no image's bit decides, or in rows let go of).
struct EscPosDotSource {
    enum class Kind { NoDot, Byte, Bit, Unknown };
    Kind kind = Kind::NoDot;
    std::uint64_t offset = 0;  // in the stream, from its first byte (Stream() from StreamStart())
    int bit = 0;               // Bit: its weight, 0 the least significant
    const char* command = nullptr;  // what drew it, where the language names it (Star)
};
