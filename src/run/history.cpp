#include "run/history.h"

#include <unordered_set>
#include <utility>

// A band is shared only with the pictures right before and after it (a page
// takes over its bands from the page before), so counting, for each entry,
// the bands the entry before it does not hold counts every band once.
std::size_t History::Cost(const HistoryEntry& entry, const HistoryEntry* before) {
    std::unordered_set<const std::string*> held;
    if (before)
        for (const Picture& band : before->picture.bands) held.insert(band.get());
    std::size_t cost = entry.bytes.size();
    for (const Picture& band : entry.picture.bands)
        if (band && !held.count(band.get())) cost += band->size();
    if (entry.label && (!before || before->label != entry.label))
        cost += entry.label->dots.Stride() * std::size_t(entry.label->dots.Down()) +
                entry.label->drawn.size() * sizeof(LabelDrawn);
    return cost;
}

std::size_t History::Add(HistoryEntry entry) {
    bytes_ += Cost(entry, entries_.empty() ? nullptr : &entries_.back());
    entries_.push_back(std::move(entry));
    std::size_t dropped = 0;
    // The newest stays, even alone past the bound: it is what is shown.
    while (entries_.size() > 1 && (entries_.size() > HistoryEntries || bytes_ > HistoryBytes)) {
        // The next entry now holds alone what it shared with the oldest.
        bytes_ = bytes_ - Cost(entries_[0], nullptr) - Cost(entries_[1], &entries_[0]) + Cost(entries_[1], nullptr);
        entries_.pop_front();
        ++dropped;
    }
    return dropped;
}
