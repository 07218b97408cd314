// The last bursts or frames, kept so that the user can step back through
// them ([ and ]): at most 100, and at most 64 MiB with what each keeps. An
// entry keeps its bytes, and its picture only where the bytes alone cannot
// draw it again (a printer's page, which depends on all that came before);
// other pictures are drawn again when stepped to.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "display/surface.h"

inline constexpr std::size_t HistoryEntries = 100;
inline constexpr std::size_t HistoryBytes = 64u * 1024 * 1024;

struct HistoryEntry {
    std::string bytes;
    Picture picture;  // null: drawn again from the bytes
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
    static std::size_t Cost(const HistoryEntry& entry);

    std::deque<HistoryEntry> entries_;
    std::size_t bytes_ = 0;
};
