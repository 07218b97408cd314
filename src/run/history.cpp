#include "run/history.h"

#include <utility>

std::size_t History::Cost(const HistoryEntry& entry) {
    return entry.bytes.size() + (entry.picture ? entry.picture->size() : 0);
}

std::size_t History::Add(HistoryEntry entry) {
    bytes_ += Cost(entry);
    entries_.push_back(std::move(entry));
    std::size_t dropped = 0;
    // The newest stays, even alone past the bound: it is what is shown.
    while (entries_.size() > 1 && (entries_.size() > HistoryEntries || bytes_ > HistoryBytes)) {
        bytes_ -= Cost(entries_.front());
        entries_.pop_front();
        ++dropped;
    }
    return dropped;
}
