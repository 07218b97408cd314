// Page mode: the area in its direction, the page that holds what every
// area put there, and printing it onto the roll.
#include "printer/escpos_state.h"

#include <algorithm>
#include <utility>

using namespace escpos;
using namespace printing;

std::int64_t EscPosState::PageAcross() const {
    return settings_.direction % 2 ? settings_.areaDy : settings_.areaDx;
}

std::int64_t EscPosState::PageDown() const {
    return settings_.direction % 2 ? settings_.areaDx : settings_.areaDy;
}

DotMask& EscPosState::PageCanvas() {
    if (page_.Across() != PageAcross() || page_.Down() != PageDown()) {
        page_ = DotMask(PageAcross(), PageDown());
        pageItems_.clear();
        pageInkTop_ = INT64_MAX;
        pageInkEnd_ = 0;
    }
    return page_;
}

void EscPosState::DevelopArea() {
    if (page_.Across() != PageAcross() || page_.Down() != PageDown()) return;  // nothing put in it
    const std::int64_t dx = settings_.areaDx, dy = settings_.areaDy, d = settings_.direction;
    if (developed_.Across() != width_) developed_ = DotMask(width_, 0);
    if (developed_.Down() < settings_.areaY + dy) developed_.Resize(settings_.areaY + dy);
    for (std::int64_t v = pageInkTop_; v < pageInkEnd_; ++v) {
        if (d == 0) {  // the area as it lies: whole rows of words
            if (settings_.areaX >= width_) break;
            OrBits(developed_.Row(settings_.areaY + v), width_, settings_.areaX, page_.Row(v), page_.Across());
            MarkDeveloped(settings_.areaY + v);
            continue;
        }
        // Turned: the set bits one by one, a word of them at a time (the
        // row's bits past its width are clear).
        for (std::int64_t w = 0; w < std::int64_t(page_.Stride() / 8); ++w)
            for (std::uint64_t bits = LoadWord(page_.Row(v) + w * 8); bits != 0; bits &= bits - 1) {
                const std::int64_t u = w * 64 + std::countr_zero(bits);
                // (u, v) in the direction's frame -> (x, y) in the area.
                const std::int64_t x = d == 0 ? u : d == 2 ? dx - 1 - u : d == 1 ? v : dx - 1 - v;
                const std::int64_t y = d == 0 ? v : d == 2 ? dy - 1 - v : d == 1 ? dy - 1 - u : u;
                if (settings_.areaX + x >= width_) continue;
                SetBit(developed_.Row(settings_.areaY + y), settings_.areaX + x);
                MarkDeveloped(settings_.areaY + y);
            }
    }
    const Placement placement{int(d), settings_.areaX, settings_.areaY, PageAcross(), PageDown()};
    for (const Drawn& drawn : pageItems_) {
        Drawn placed = placement.Place(drawn, 0, width_);
        // Bounded as the roll's own record is: past it the page's dots
        // are still printed, only not named.
        if (placed.x0 < placed.x1 && developedItems_.size() < MaxDrawnKept)
            developedItems_.push_back(std::move(placed));
    }
    page_ = DotMask(0, 0);
    pageItems_.clear();
    pageInkTop_ = INT64_MAX;
    pageInkEnd_ = 0;
}

void EscPosState::MarkDeveloped(std::int64_t row) {
    developedInkTop_ = std::min(developedInkTop_, row);
    developedInkEnd_ = std::max(developedInkEnd_, row + 1);
}

void EscPosState::PlacePageLine() {
    if (!lineInked_) return;
    const std::int64_t y = pageY_, x = lineX_;
    PrintLine(0);
    pageY_ = y;
    StartLine();
    lineX_ = x;
}

void EscPosState::LeaveArea() {
    if (lineInked_) PrintLine(0);
    DevelopArea();
    pageY_ = 0;
    ClearLine();
}

void EscPosState::PrintPage() {
    if (lineInked_) PrintLine(settings_.spacing);
    DevelopArea();
    std::int64_t inkTop = developedInkTop_, inkEnd = developedInkEnd_;
    if (inkTop < inkEnd && !MayKeep(y_ + inkTop, y_ + inkEnd)) {
        NoteLost(y_ + inkTop, y_ + inkEnd);
        inkEnd = inkTop;
    }
    RowTarget roll = RollTarget();
    for (std::int64_t v = inkTop; v < inkEnd; ++v)
        if (std::uint8_t* row = roll.row(roll.context, y_ + v)) OrBits(row, width_, 0, developed_.Row(v), width_);
    for (Drawn placed : developedItems_) {
        placed.y0 += y_;
        placed.y1 += y_;
        placed.floor = y_;
        if (MayKeep(placed.y0, placed.y1)) KeepDrawn(std::move(placed));
    }
    y_ += std::max(settings_.areaY + settings_.areaDy, developed_.Down());
    bottom_ = std::max(bottom_, y_);
    pageY_ = 0;
}

void EscPosState::ClearPage() {
    page_ = developed_ = DotMask(0, 0);
    pageInkTop_ = developedInkTop_ = INT64_MAX;
    pageInkEnd_ = developedInkEnd_ = 0;
    pageItems_.clear();
    developedItems_.clear();
    pageY_ = 0;
    ClearLine();
}
