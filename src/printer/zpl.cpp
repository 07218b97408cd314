// The public face over ZplState, and the printer's stores: graphics and
// formats by name, bounded in count and size.
#include "printer/zpl.h"

#include <algorithm>
#include <cctype>

#include "printer/zpl_state.h"

std::string ZplObjectName(std::string_view name, std::string_view extension) {
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string out;
    for (const char c : name) out += char(std::toupper(static_cast<unsigned char>(c)));
    if (out.size() < 2 || out[1] != ':') out = "R:" + out;
    if (out.find('.') == std::string::npos) out += extension;
    return out;
}

namespace {

// ^ID's names may hold * (any run) and ? (any one character).
bool Matches(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return name.empty();
    if (pattern[0] == '*') {
        for (std::size_t i = 0; i <= name.size(); ++i)
            if (Matches(pattern.substr(1), name.substr(i))) return true;
        return false;
    }
    return !name.empty() && (pattern[0] == '?' || pattern[0] == name[0]) && Matches(pattern.substr(1), name.substr(1));
}

}  // namespace

ZplState::ZplState(int dpi_) : dpi(dpi_), reader([this](const ZplCommand& c) { Command(c); }) {}

void ZplState::StoreGraphic(const std::string& name, DotMask dots, const ZplCommand& command) {
    const auto old = graphics.find(name);
    const std::int64_t before = old == graphics.end() ? 0 : old->second.Across() * old->second.Down();
    const std::int64_t area = dots.Across() * dots.Down();
    if ((old == graphics.end() && graphics.size() >= ZplGraphicsStored) ||
        graphicDots - before + area > ZplGraphicDotsStored)
        return Skip(command, "the printer holds no more graphics (at most " + std::to_string(ZplGraphicsStored) + ", " +
                                 std::to_string(ZplGraphicDotsStored) + " dots together)");
    graphicDots += area - before;
    graphics.insert_or_assign(name, std::move(dots));
}

const DotMask* ZplState::Graphic(const std::string& name) const {
    const auto found = graphics.find(name);
    return found == graphics.end() ? nullptr : &found->second;
}

void ZplState::DeleteGraphics(const std::string& pattern) {
    for (auto it = graphics.begin(); it != graphics.end();) {
        if (Matches(pattern, it->first)) {
            graphicDots -= it->second.Across() * it->second.Down();
            it = graphics.erase(it);
        } else {
            ++it;
        }
    }
}

void ZplState::StoreFormat(const std::string& name, std::vector<ZplCommand> commands, std::size_t bytes,
                           const ZplCommand& command) {
    const auto old = formats.find(name);
    std::size_t before = 0;
    if (old != formats.end())
        for (const ZplCommand& c : old->second) before += c.params.size() + c.name.size() + 1;
    if ((old == formats.end() && formats.size() >= ZplFormatsStored) || formatBytes - before + bytes > ZplFormatBytes)
        return Skip(command, "the printer holds no more formats (at most " + std::to_string(ZplFormatsStored) + ", " +
                                 std::to_string(ZplFormatBytes) + " bytes together)");
    formatBytes += bytes - before;
    formats.insert_or_assign(name, std::move(commands));
}

ZplPrinter::ZplPrinter(int dpi, int labelWidth) : state_(std::make_unique<ZplState>(dpi)) {
    state_->labelWidth = std::clamp(labelWidth, 0, ZplMaxWidth);
}
ZplPrinter::~ZplPrinter() = default;
ZplPrinter::ZplPrinter(ZplPrinter&&) noexcept = default;
ZplPrinter& ZplPrinter::operator=(ZplPrinter&&) noexcept = default;

void ZplPrinter::Feed(std::string_view bytes) {
    const std::uint64_t refused = state_->reader.Refused();
    state_->reader.Feed(bytes);
    state_->fed += bytes.size();
    if (state_->reader.Refused() > refused)
        state_->Notice("printer: refused " + std::to_string(state_->reader.Refused() - refused) +
                       " command(s) longer than the " + std::to_string(ZplCommandBytes) +
                       " bytes the printer holds, skipped to the next ^ or ~ (" + std::to_string(Skipped()) +
                       " skipped so far)");
}

void ZplPrinter::EndOfConnection() { state_->reader.End(); }

void ZplPrinter::EndOfStream() {
    state_->reader.End();
    if (state_->label.open) state_->EndLabel(state_->fed, false);
}

std::vector<PrintedLabel> ZplPrinter::TakeLabels() {
    std::vector<PrintedLabel> out = std::move(state_->done);
    state_->done.clear();
    state_->pendingDots = 0;
    return out;
}

bool ZplPrinter::LabelOpen() const { return state_->label.open && !state_->label.storing; }

PrintedLabel ZplPrinter::OpenLabel() const {
    if (!LabelOpen()) return {};
    return state_->Paint(false, state_->fed);
}

std::vector<std::string> ZplPrinter::TakeNotices() {
    return state_->notices.Take();
}

std::uint64_t ZplPrinter::Skipped() const { return state_->skipped + state_->reader.Refused(); }
std::uint64_t ZplPrinter::Fed() const { return state_->fed; }
int ZplPrinter::Dpi() const { return state_->dpi; }

