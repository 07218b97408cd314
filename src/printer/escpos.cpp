// The printer: a small interpreter over the stream. Everything works on rows
// of bits (DotMask). A line is composed on a canvas as tall as the tallest
// character, every item standing on its bottom row, and stamped onto the
// sheet (the roll, or the page of page mode) when it prints. Images are
// placed through the geometry's own placement (PlaceGeometryDots) in the
// geometry of their data (escpos_images.h).
//
// Commands are read whole before they act: a command cut by the end of what
// has arrived leaves the reader where it started, to be read again when
// more bytes come, unless the stream has ended. The parts of the state are
// defined across the files escpos_state.h names.
#include "printer/escpos.h"

#include <algorithm>
#include <string>
#include <utility>

#include "printer/escpos_state.h"

using namespace escpos;
using namespace printing;

EscPosState::EscPosState(std::int32_t width, std::int64_t rowsKept)
    : width_(std::max(width, 0)), rowsKept_(std::max<std::int64_t>(rowsKept, 0)),
      chunksKept_((rowsKept_ + PaperChunkRows - 1) / PaperChunkRows),
      canvas_(width_, CanvasRows), page_(0, 0) {
    Initialise();
}

void EscPosState::Feed(std::string_view bytes) {
    stream_.append(bytes);
    Run();
    // A day of jobs would hold every byte: past twice streamKept_ the
    // oldest go, down to the newest streamKept_ (never the command
    // still waiting), so memory does not grow with the stream's length.
    if (stream_.size() <= 2 * streamKept_) return;
    const auto drop = std::size_t(std::min<std::uint64_t>(stream_.size() - streamKept_, at_ - streamBase_));
    stream_.erase(0, drop);
    streamBase_ += drop;
}

void EscPosState::EndOfStream() {
    ended_ = true;
    Run();
}

std::size_t EscPosState::EndOfConnection() {
    const auto waiting = std::size_t(streamBase_ + stream_.size() - at_);
    EndOfStream();
    ended_ = false;
    return waiting;
}

void EscPosState::Run() {
    while (at_ < streamBase_ + stream_.size()) {
        Reader in(stream_, at_, streamBase_);
        if (language_ == RollLanguage::Star) StarCommand(in);
        else Command(in);
        if (in.Cut() && !ended_) return;  // waits for the rest
        at_ = in.At();
    }
}

bool EscPosState::Whole(const Reader& in) const { return !in.Cut() || ended_; }

void EscPosState::Notice(std::string text) {
    if (notices_.size() < MaxNoticesHeld) notices_.push_back(std::move(text));
    else ++noticesDropped_;
}

std::vector<std::string> EscPosState::TakeNotices() {
    std::vector<std::string> taken = std::exchange(notices_, {});
    if (const std::uint64_t dropped = std::exchange(noticesDropped_, 0))
        taken.push_back("and " + std::to_string(dropped) + " more notices like these");
    return taken;
}

void EscPosState::Refuse(const Reader& in, const char* name, const std::string& why) {
    ++refused_;
    Notice("printer: refused " + std::string(name) + " at byte " + std::to_string(command_) + ": " + why +
           "; its " + std::to_string(in.At() - command_) + " header bytes skipped (" + std::to_string(refused_) +
           " refused so far)");
}

std::string EscPosState::Declares(std::uint64_t bytes, std::uint64_t most) {
    return "it declares " + std::to_string(bytes) + " bytes of data, more than the " + std::to_string(most) +
           " the printer holds";
}

void EscPosState::Initialise() {
    const bool leavingPage = settings_.pageMode;
    settings_ = Settings{};
    settings_.areaWidth = width_;
    settings_.areaDx = width_;
    if (leavingPage) {
        page_ = developed_ = DotMask(0, 0);
        pageItems_.clear();
        developedItems_.clear();
    }
    ClearLine();
}

std::int64_t EscPosState::AreaLeft() const {
    if (settings_.pageMode) return 0;
    return std::min<std::int64_t>(settings_.margin, width_);
}

std::int64_t EscPosState::AreaWidth() const {
    if (settings_.pageMode) return PageAcross();
    return std::min<std::int64_t>(settings_.areaWidth, width_ - AreaLeft());
}

std::int64_t EscPosState::JustifiedShift(int justification, std::int64_t area, std::int64_t used) const {
    const std::int64_t free = std::max<std::int64_t>(area - used, 0);
    return justification == 1 ? free / 2 : justification == 2 ? free : 0;
}

EscPosPrinter::EscPosPrinter(std::int32_t width, std::int64_t rowsKept, std::size_t streamKept)
    : EscPosPrinter(RollLanguage::EscPos, width, rowsKept, streamKept) {}

EscPosPrinter::EscPosPrinter(RollLanguage language, std::int32_t width, std::int64_t rowsKept,
                             std::size_t streamKept)
    : state_(std::make_unique<EscPosState>(width, rowsKept)) {
    state_->streamKept_ = std::max<std::size_t>(streamKept, 1);
    state_->language_ = language;
    if (language == RollLanguage::Star) state_->settings_.spacing = star::LineFeedFour;
}

RollLanguage RollLanguageOf(const Geometry& geometry) {
    return geometry.layout == Layout::Star ? RollLanguage::Star : RollLanguage::EscPos;
}
EscPosPrinter::~EscPosPrinter() = default;
EscPosPrinter::EscPosPrinter(EscPosPrinter&&) noexcept = default;
EscPosPrinter& EscPosPrinter::operator=(EscPosPrinter&&) noexcept = default;

void EscPosPrinter::Feed(std::string_view bytes) { state_->Feed(bytes); }
void EscPosPrinter::EndOfStream() { state_->EndOfStream(); }
std::size_t EscPosPrinter::EndOfConnection() { return state_->EndOfConnection(); }
std::vector<std::string> EscPosPrinter::TakeNotices() { return state_->TakeNotices(); }
std::int32_t EscPosPrinter::Width() const { return state_->width_; }
std::int64_t EscPosPrinter::Height() const { return state_->Height(); }
DotMask EscPosPrinter::Rows(std::int64_t top, std::int64_t count) const { return state_->Rows(top, count); }
const std::vector<EscPosReceipt>& EscPosPrinter::CutReceipts() const { return state_->cuts_; }
EscPosReceipt EscPosPrinter::OpenReceipt() const { return state_->OpenReceipt(); }
void EscPosPrinter::Forget(std::int64_t row) { state_->Forget(row); }
std::int64_t EscPosPrinter::FirstRowKept() const { return state_->base_; }
std::int64_t EscPosPrinter::FirstRowLost(std::int64_t from) const {
    return state_->lostTo_ <= from ? INT64_MAX : std::max(from, state_->lostFrom_);
}
std::int64_t EscPosPrinter::SettledRows() const { return state_->y_; }
EscPosDotSource EscPosPrinter::DotSource(std::int64_t x, std::int64_t y) const { return state_->DotSource(x, y); }
const std::string& EscPosPrinter::Stream() const { return state_->stream_; }
std::uint64_t EscPosPrinter::StreamStart() const { return state_->streamBase_; }
RollLanguage EscPosPrinter::Language() const { return state_->language_; }
std::uint64_t EscPosPrinter::Skipped() const { return state_->refused_; }
