// The last bursts or frames, kept so that the user can step back through
// them ([ and ]): at most 100, and at most 64 MiB with what each keeps. An
// entry keeps its bytes, and its picture only where the bytes alone cannot
// draw it again (a printer's page, which depends on all that came before);
// other pictures are drawn again when stepped to. Pages one after another
// share the bands of rows that did not change: each band is counted once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "display/viewport.h"
#include "printer/printed_label.h"

inline constexpr std::size_t HistoryEntries = 100;
inline constexpr std::size_t HistoryBytes = 64u * 1024 * 1024;

struct HistoryEntry {
    std::string bytes;
    PictureBands picture;  // no bands: drawn again from the bytes
    // A printer's page: the roll's row at its top, and the printer's
    // settled rows when it was drawn (EscPosRollPicture).
    std::int64_t rollTop = 0, rollSettled = 0;
    // A label printer's label: its dots and what drew them, for the inspector.
    std::shared_ptr<const PrintedLabel> label = nullptr;
    // The source's words for the entry in the caption's "(n bytes, k of N...)":
    // a capture's time.
    std::string note = {};
};

class History {
public:
    // Adds the newest; the oldest go when either bound is passed. Returns
    // how many went, so that a position counted from the oldest can follow.
    std::size_t Add(HistoryEntry entry);

    std::size_t Size() const { return entries_.size(); }
    const HistoryEntry& At(std::size_t index) const { return entries_[index]; }
    std::size_t BytesKept() const { return bytes_; }

private:
    // What an entry holds beyond the entry before it (none: all it holds).
    static std::size_t Cost(const HistoryEntry& entry, const HistoryEntry* before);

    std::deque<HistoryEntry> entries_;
    std::size_t bytes_ = 0;
};
