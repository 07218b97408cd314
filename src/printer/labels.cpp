#include "printer/labels.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "printer/zpl_picture.h"

LabelRun::LabelRun(const Geometry& geometry) : printer(LabelPrinter(geometry)) {}

void LabelRun::Take(std::vector<std::string>& notices) {
    for (ZplLabel& label : printer.TakeLabels()) {
        // From the end of the label before: a graphic or format stored
        // between the two is part of what printed this one.
        const std::uint64_t from = std::max(lastLabelEnd_, streamStart_), to = std::max(label.to, from);
        lastLabelEnd_ = label.to;
        streamCutTold_ = false;
        std::string bytes = stream_.substr(std::size_t(from - streamStart_), std::size_t(to - from));
        newest_ = label;
        ++labelsPrinted_;
        printed_.push_back({std::move(label), std::move(bytes)});
    }
    for (std::string& notice : printer.TakeNotices()) notices.push_back(std::move(notice));
    // Only the bytes after the last label's end are still needed.
    if (lastLabelEnd_ > streamStart_) {
        const std::size_t drop = std::size_t(std::min<std::uint64_t>(lastLabelEnd_ - streamStart_, stream_.size()));
        stream_.erase(0, drop);
        streamStart_ += drop;
    }
    if (stream_.size() > StreamBytesKept) {
        const std::size_t drop = stream_.size() - StreamBytesKept;
        stream_.erase(0, drop);
        streamStart_ += drop;
        if (!std::exchange(streamCutTold_, true))
            notices.push_back("printer: more than " + std::to_string(StreamBytesKept) +
                              " bytes since the last label: only the newest are kept for SAVE");
    }
}

void LabelRun::Feed(std::string_view bytes, std::vector<std::string>& notices) {
    const std::uint64_t first = sourceFed;
    sourceFed += bytes.size();
    std::size_t from = 0;
    while (!connectionEnds.empty() && connectionEnds.front().at <= sourceFed) {
        const std::size_t to = std::max(from, std::size_t(std::max(connectionEnds.front().at, first) - first));
        stream_.append(bytes.substr(from, to - from));
        printer.Feed(bytes.substr(from, to - from));
        printer.EndOfConnection();
        connectionEnds.pop_front();
        from = to;
    }
    stream_.append(bytes.substr(from));
    printer.Feed(bytes.substr(from));
    Take(notices);
}

void LabelRun::EndConnections() {
    while (!connectionEnds.empty() && connectionEnds.front().at <= sourceFed) {
        printer.EndOfConnection();
        connectionEnds.pop_front();
    }
}

void LabelRun::EndConnection() { printer.EndOfConnection(); }

void LabelRun::EndOfStream(std::vector<std::string>& notices) {
    printer.EndOfStream();
    Take(notices);
}

PictureBands LabelRun::Picture(const Geometry& geometry) const {
    if (printer.LabelOpen()) {
        const ZplLabel open = printer.OpenLabel();
        return PictureBands(std::make_shared<const std::string>(ZplLabelPicture(open, geometry)));
    }
    if (newest_) return PictureBands(std::make_shared<const std::string>(ZplLabelPicture(*newest_, geometry)));
    ZplLabel blank;
    blank.dots = DotMask(geometry.width, std::int64_t(geometry.dpi) * 6);
    return PictureBands(std::make_shared<const std::string>(ZplLabelPicture(blank, geometry)));
}

std::string LabelRun::Inspected(const Geometry& geometry, std::int64_t px, std::int64_t py) const {
    if (printer.LabelOpen()) return ZplInspected(printer.OpenLabel(), geometry, px, py);
    if (newest_) return ZplInspected(*newest_, geometry, px, py);
    return "  [no dot]";
}

std::vector<LabelRun::Printed> LabelRun::TakePrinted() { return std::exchange(printed_, {}); }
