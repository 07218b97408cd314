// The line being built: characters, tabs and ESC * column images composed
// on a canvas as tall as the tallest character, every item standing on its
// bottom row, and stamped onto the sheet when the line prints.
#include "printer/escpos_state.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "display/placement.h"

using namespace escpos;
using namespace printing;

void EscPosState::ClearLine() {
    if (lineHeight_ > 0) ClearRows(canvas_, CanvasRows - lineHeight_, lineHeight_);
    lineStarted_ = lineInked_ = false;
    lineX_ = lineHeight_ = 0;
    lineItems_.clear();
}

void EscPosState::StartLine() {
    if (lineStarted_) return;
    lineStarted_ = true;
    lineLeft_ = AreaLeft();
    lineAcross_ = std::min<std::int64_t>(AreaWidth(), canvas_.Across());
    lineJustification_ = settings_.justification;
    lineUpsideDown_ = settings_.upsideDown;
}

std::int64_t EscPosState::LineShift() const {
    return JustifiedShift(lineJustification_, lineAcross_, std::min(lineX_, lineAcross_));
}

Drawn EscPosState::PlaceLineItem(const Drawn& drawn, std::int64_t y, std::int64_t across) const {
    const std::int64_t shift = LineShift(), right = std::min(across, lineLeft_ + lineAcross_);
    const Placement placement = lineUpsideDown_
                                    ? Placement{2, lineLeft_ - shift, y, lineAcross_, CanvasRows}
                                    : Placement{0, lineLeft_ + shift, y - (CanvasRows - lineHeight_), 0, 0};
    return placement.Place(drawn, lineLeft_, right);
}

void EscPosState::StampLine(RowTarget target, std::int64_t y) const {
    const std::int64_t shift = LineShift();
    target.across = std::min<std::int64_t>(target.across, lineLeft_ + lineAcross_);
    const std::int64_t first = CanvasRows - lineHeight_;
    if (lineUpsideDown_) {
        // The whole line turned: what was on its left ends on its right.
        const DotMask turned = Turned(canvas_, first, lineHeight_, lineAcross_, shift);
        Stamp(turned, 0, lineHeight_, target, lineLeft_, y, {1, 1});
        return;
    }
    Stamp(canvas_, first, lineHeight_, target, lineLeft_ + shift, y, {1, 1});
}

void EscPosState::PrintLine(std::int64_t feed) {
    std::int64_t height = 0;
    if (lineInked_) {
        StampLine(SheetTarget(), SheetY());
        for (const Drawn& drawn : lineItems_) Record(PlaceLineItem(drawn, SheetY(), SheetAcross()));
        height = lineHeight_;
        Printed(height);
    }
    ClearLine();
    SheetY() += std::max(feed, height);
}

void EscPosState::Ink(std::int64_t height) {
    lineInked_ = true;
    lineHeight_ = std::max(lineHeight_, std::min(height, CanvasRows));
}

DotMask EscPosState::Cell(std::uint8_t byte) const {
    const Glyph glyph = GlyphOf(settings_.font, settings_.codePage, settings_.internationalSet, byte);
    const int across = settings_.rotated ? glyph.height : glyph.width;
    const int down = settings_.rotated ? glyph.width : glyph.height;
    DotMask cell(across + settings_.rightSpacing, down);
    for (int y = 0; y < down; ++y) {
        std::uint32_t bits = 0;
        for (int x = 0; x < across; ++x) {
            // 90 degrees clockwise: the glyph's bottom row is the cell's left column.
            const bool on = settings_.rotated ? (glyph.rows[glyph.height - 1 - x] >> y & 1) != 0
                                              : (glyph.rows[y] >> x & 1) != 0;
            if (on) bits |= 1u << x;
        }
        if (settings_.emphasis) bits |= bits << 1;  // struck twice, a dot apart
        bits &= (1u << across) - 1;
        std::memcpy(cell.Row(y), &bits, 4);
        if (settings_.reverse)  // the whole cell, its spacing too
            for (std::int64_t x = 0; x < cell.Across(); ++x) cell.Row(y)[x / 8] ^= std::uint8_t(1u << (x % 8));
    }
    return cell;
}

std::int64_t EscPosState::CellAdvance(const Glyph& glyph) const {
    return std::int64_t((settings_.rotated ? glyph.height : glyph.width) + settings_.rightSpacing) * settings_.width;
}

void EscPosState::Character(std::uint8_t byte) {
    const Glyph glyph = GlyphOf(settings_.font, settings_.codePage, settings_.internationalSet, byte);
    const std::int64_t advance = CellAdvance(glyph);
    if (lineStarted_ && lineX_ > 0 && lineX_ + advance > lineAcross_) PrintLine(settings_.spacing);
    StartLine();
    const DotMask cell = Cell(byte);
    const std::int64_t height = std::min(cell.Down() * settings_.height, CanvasRows);
    Ink(height);
    RowTarget line = MaskTarget(canvas_);
    line.across = lineAcross_;
    Stamp(cell, 0, cell.Down(), line, lineX_, CanvasRows - height, {settings_.width, settings_.height});
    // The underline is as thick at every size, under the whole cell.
    if (settings_.underline > 0 && !settings_.reverse)
        for (std::int64_t r = CanvasRows - settings_.underline; r < CanvasRows; ++r)
            for (std::int64_t x = lineX_; x < std::min(lineX_ + advance, lineAcross_); ++x)
                SetBit(canvas_.Row(r), x);
    DrawnCharacter(advance, height);
    lineX_ += advance;
}

void EscPosState::DrawnCharacter(std::int64_t advance, std::int64_t height) {
    const std::int64_t right = std::min(lineX_ + advance, lineAcross_);
    if (!lineItems_.empty()) {
        Drawn& last = lineItems_.back();
        const std::int64_t cells = (last.x1 - last.x0) / advance;
        if (last.advance == advance && last.y0 == CanvasRows - height && last.x1 == lineX_ &&
            (last.x1 - last.x0) % advance == 0 && last.byte + std::uint64_t(cells) == command_ &&
            right == lineX_ + advance) {
            last.x1 = right;
            return;
        }
    }
    Drawn drawn;
    drawn.x0 = lineX_;
    drawn.x1 = right;
    drawn.y0 = CanvasRows - height;
    drawn.y1 = CanvasRows;
    drawn.byte = command_;
    drawn.advance = advance;
    drawn.command = naming_;
    lineItems_.push_back(drawn);
}

std::int64_t EscPosState::DefaultTab() const { return 8 * 12; }

void EscPosState::Tab() {
    StartLine();
    std::int64_t next = -1;
    if (settings_.tabsSet) {
        for (std::int64_t stop : settings_.tabs)
            if (stop > lineX_) {
                next = stop;
                break;
            }
    } else {
        next = (lineX_ / DefaultTab() + 1) * DefaultTab();
    }
    if (next >= 0 && next <= lineAcross_) lineX_ = next;
}

void EscPosState::SetTabs(std::string_view columns) {
    const Glyph glyph = GlyphOf(settings_.font, 0, 0, ' ');
    settings_.tabs.clear();
    settings_.tabsSet = true;
    for (char c : columns) {
        const std::int64_t stop = std::int64_t(static_cast<unsigned char>(c)) * CellAdvance(glyph);
        if (!settings_.tabs.empty() && stop <= settings_.tabs.back()) break;
        settings_.tabs.push_back(stop);
    }
}

void EscPosState::ColumnImageInLine(std::string_view data, const ColumnMode& mode, int columns) {
    StartLine();
    const std::int64_t height = mode.dotsPerColumn * mode.dot.height;
    Ink(height);
    const std::int64_t perColumn = mode.dotsPerColumn / 8;
    const std::int64_t present = (std::int64_t(data.size()) + perColumn - 1) / perColumn;
    const std::int64_t room = (lineAcross_ - lineX_ + mode.dot.width - 1) / mode.dot.width;
    DotMask image(std::min(present, room), mode.dotsPerColumn);
    const Geometry geometry = ColumnImageGeometry(mode, columns);
    if (image.Across() > 0) PlaceGeometryDots(image, data, geometry);
    RowTarget line = MaskTarget(canvas_);
    line.across = lineAcross_;
    Stamp(image, 0, image.Down(), line, lineX_, CanvasRows - height, mode.dot);
    Drawn drawn;
    drawn.x0 = lineX_;
    drawn.x1 = std::min(lineX_ + image.Across() * mode.dot.width, lineAcross_);
    drawn.y0 = CanvasRows - height;
    drawn.y1 = CanvasRows;
    drawn.image = DataOf(geometry, data);
    drawn.dot = mode.dot;
    drawn.command = naming_;
    lineItems_.push_back(std::move(drawn));
    lineX_ += std::int64_t(columns) * mode.dot.width;
}
