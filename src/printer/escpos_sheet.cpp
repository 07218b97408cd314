// The roll and the sheets things print on: the roll's rows kept in chunks
// where dots are drawn, the rows let go of, the cuts, and what drew what.
#include "printer/escpos_state.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace escpos;
using namespace printing;

std::int64_t EscPosState::Height() const {
    const std::int64_t line = lineInked_ && !settings_.pageMode ? y_ + lineHeight_ : 0;
    return std::max({y_, bottom_, line});
}

DotMask EscPosState::Rows(std::int64_t top, std::int64_t count) const {
    DotMask rows(width_, std::max<std::int64_t>(count, 0));
    for (std::int64_t r = 0; r < rows.Down(); ++r)
        if (const std::uint8_t* row = PaperRow(top + r)) std::memcpy(rows.Row(r), row, rows.Stride());
    if (lineInked_ && !settings_.pageMode) {
        RowTarget target = MaskTarget(rows);
        target.row = [](void* m, std::int64_t y) -> std::uint8_t* {
            auto& [mask, offset] = *static_cast<std::pair<DotMask*, std::int64_t>*>(m);
            y -= offset;
            return y >= 0 && y < mask->Down() ? mask->Row(y) : nullptr;
        };
        std::pair<DotMask*, std::int64_t> context{&rows, top};
        target.context = &context;
        StampLine(target, y_);
    }
    return rows;
}

void EscPosState::Forget(std::int64_t row) {
    if (row <= base_) return;
    base_ = row;
    lastMask_ = nullptr;
    while (!paper_.empty() && (paper_.begin()->first + 1) * PaperChunkRows <= row) paper_.erase(paper_.begin());
    if (row >= lostTo_) lostFrom_ = INT64_MAX, lostTo_ = INT64_MIN;
    else lostFrom_ = std::max(lostFrom_, row);
    while (!drawn_.empty() && drawn_.front().y1 <= row) drawn_.pop_front();
}

const std::uint8_t* EscPosState::PaperRow(std::int64_t y) const {
    if (y < base_) return nullptr;
    const auto found = paper_.find(y / PaperChunkRows);
    return found == paper_.end() ? nullptr : found->second.Row(y - found->first * PaperChunkRows);
}

void EscPosState::NoteLost(std::int64_t y0, std::int64_t y1) {
    lostFrom_ = std::min(lostFrom_, y0);
    lostTo_ = std::max(lostTo_, y1);
}

bool EscPosState::MayKeep(std::int64_t y0, std::int64_t y1) const {
    if (y1 <= base_) return false;
    if (std::int64_t(paper_.size()) < chunksKept_) return true;
    const auto at = paper_.lower_bound(std::max(y0, base_) / PaperChunkRows);
    return at != paper_.end() && at->first <= (y1 - 1) / PaperChunkRows;
}

EscPosDotSource EscPosState::DotSource(std::int64_t x, std::int64_t y) const {
    using Kind = EscPosDotSource::Kind;
    if (x < 0 || x >= width_ || y < base_ || !Rows(y, 1).At(x, 0)) return {};
    std::vector<Drawn> covering;
    // Everything put on the roll before a line lies above that line's
    // top: only the last group put there at or above row y can cover it.
    auto end = std::upper_bound(drawn_.begin(), drawn_.end(), y,
                                [](std::int64_t row, const Drawn& drawn) { return row < drawn.floor; });
    for (const std::int64_t floor = end == drawn_.begin() ? 0 : std::prev(end)->floor;
         end != drawn_.begin() && std::prev(end)->floor == floor;)
        if (const Drawn& drawn = *--end; drawn.Covers(x, y)) covering.push_back(drawn);
    // The line not yet printed, where it shows.
    if (lineInked_ && !settings_.pageMode)
        for (const Drawn& drawn : lineItems_)
            if (const Drawn placed = PlaceLineItem(drawn, y_, width_); placed.Covers(x, y))
                covering.insert(covering.begin(), placed);
    std::vector<const Drawn*> bytes;
    for (const Drawn& drawn : covering) {
        if (!drawn.named) return {Kind::Unknown, 0, 0};
        if (!drawn.image) {
            bytes.push_back(&drawn);
            continue;
        }
        const auto [u, v] = drawn.Own(x, y);
        const ImageData& data = *drawn.image;
        const std::optional<BitPlace> place = BitOfDot(data.geometry, u / drawn.dot.width, v / drawn.dot.height);
        if (!place || place->byte >= data.length) continue;
        const std::uint64_t at = data.offset + place->byte;
        if (at < streamBase_) return {Kind::Unknown, 0, 0};  // its byte is no longer held
        if (static_cast<unsigned char>(stream_[at - streamBase_]) >> place->bit & 1)
            return {Kind::Bit, at, place->bit, drawn.command};
    }
    if (bytes.size() != 1) return {Kind::Unknown, 0, 0};
    const Drawn& drawn = *bytes.front();
    const std::int64_t cell = drawn.advance > 0 ? drawn.Own(x, y).first / drawn.advance : 0;
    if (drawn.byte + std::uint64_t(cell) < streamBase_) return {Kind::Unknown, 0, 0};
    return {Kind::Byte, drawn.byte + std::uint64_t(cell), 0, drawn.command};
}

EscPosReceipt EscPosState::OpenReceipt() const { return {receiptTop_, Height(), receiptFrom_, streamBase_ + stream_.size()}; }

RowTarget EscPosState::RollTarget() {
    return {width_,
            [](void* self, std::int64_t y) -> std::uint8_t* {
                EscPosState& state = *static_cast<EscPosState*>(self);
                if (y < state.base_) return nullptr;
                const std::int64_t chunk = y / PaperChunkRows;
                // Dots come row after row, or column after column of a turned
                // page: the chunk of the last one is most often the next one's.
                if (chunk == state.lastChunk_ && state.lastMask_)
                    return state.lastMask_->Row(y - chunk * PaperChunkRows);
                auto found = state.paper_.find(chunk);
                if (found == state.paper_.end()) {
                    if (std::int64_t(state.paper_.size()) >= state.chunksKept_) {
                        state.NoteLost(y, y + 1);
                        return nullptr;
                    }
                    found = state.paper_.emplace(chunk, DotMask(state.width_, PaperChunkRows)).first;
                }
                state.lastChunk_ = chunk;
                state.lastMask_ = &found->second;
                return found->second.Row(y - chunk * PaperChunkRows);
            },
            this};
}

RowTarget EscPosState::SheetTarget() { return settings_.pageMode ? PageTarget() : RollTarget(); }

RowTarget EscPosState::PageTarget() {
    PageCanvas();
    return {page_.Across(),
            [](void* self, std::int64_t y) -> std::uint8_t* {
                EscPosState& state = *static_cast<EscPosState*>(self);
                if (y < 0 || y >= state.page_.Down()) return nullptr;
                state.pageInkTop_ = std::min(state.pageInkTop_, y);
                state.pageInkEnd_ = std::max(state.pageInkEnd_, y + 1);
                return state.page_.Row(y);
            },
            this};
}

std::int64_t& EscPosState::SheetY() { return settings_.pageMode ? pageY_ : y_; }

void EscPosState::Printed(std::int64_t rows) {
    if (!settings_.pageMode) bottom_ = std::max(bottom_, y_ + rows);
}

std::int64_t EscPosState::SheetAcross() const { return settings_.pageMode ? PageAcross() : width_; }

void EscPosState::Record(Drawn drawn) {
    if (drawn.x0 >= drawn.x1 || drawn.y0 >= drawn.y1) return;
    if (!drawn.command) drawn.command = naming_;
    if (settings_.pageMode) return pageItems_.push_back(std::move(drawn));
    if (!MayKeep(drawn.y0, drawn.y1)) return;  // no dot of it is kept
    drawn.floor = y_;
    KeepDrawn(std::move(drawn));
}

void EscPosState::KeepDrawn(Drawn drawn) {
    if (drawn_.size() < MaxDrawnKept) return drawn_.push_back(std::move(drawn));
    if (!drawn_.back().named) {
        Drawn& all = drawn_.back();
        all.x0 = std::min(all.x0, drawn.x0);
        all.x1 = std::max(all.x1, drawn.x1);
        all.y0 = std::min(all.y0, drawn.y0);
        all.y1 = std::max(all.y1, drawn.y1);
        return;
    }
    Drawn all;
    all.x0 = drawn.x0, all.x1 = drawn.x1, all.y0 = drawn.y0, all.y1 = drawn.y1;
    all.floor = drawn.floor;
    all.named = false;
    drawn_.push_back(std::move(all));
}

std::shared_ptr<const ImageData> EscPosState::DataOf(const Geometry& geometry, std::string_view data) const {
    return std::make_shared<const ImageData>(ImageData{geometry, Offset(data), data.size()});
}

std::uint64_t EscPosState::Offset(std::string_view part) const {
    return streamBase_ + std::uint64_t(part.data() - stream_.data());
}

void EscPosState::Cut(bool partial, std::uint64_t end) {
    if (settings_.pageMode) return;
    PrintLine(0);
    RowTarget roll = RollTarget();
    if (std::uint8_t* row = roll.row(roll.context, y_))
        for (std::int64_t x = 0; x < width_; ++x)
            if (partial ? x % 8 < 2 : x % 16 < 10) SetBit(row, x);
    Drawn drawn;
    drawn.x1 = width_;
    drawn.y0 = y_;
    drawn.y1 = y_ + 1;
    drawn.byte = command_;
    Record(std::move(drawn));
    y_ += 1;
    bottom_ = std::max(bottom_, y_);
    cuts_.push_back({receiptTop_, y_, receiptFrom_, end});
    receiptTop_ = y_;
    receiptFrom_ = end;
}
