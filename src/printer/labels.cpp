#include "printer/labels.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "printer/label_picture.h"
#include "printer/label_printers.h"

LabelRun::LabelRun(const Geometry& geometry) : printer(MakeLabelPrinter(geometry)) {}

void LabelRun::Take(std::vector<std::string>& notices) {
    for (PrintedLabel& label : printer->TakeLabels()) {
        // From the end of the label before: a graphic or format stored
        // between the two is part of what printed this one.
        const std::uint64_t from = std::max(lastLabelEnd_, streamStart_), to = std::max(label.to, from);
        lastLabelEnd_ = label.to;
        streamCutTold_ = false;
        std::string bytes = stream_.substr(std::size_t(from - streamStart_), std::size_t(to - from));
        newest_ = std::make_shared<const PrintedLabel>(label);
        ++labelsPrinted_;
        printed_.push_back({std::move(label), std::move(bytes)});
    }
    for (std::string& notice : printer->TakeNotices()) notices.push_back(std::move(notice));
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
        printer->Feed(bytes.substr(from, to - from));
        printer->EndOfConnection();
        connectionEnds.pop_front();
        from = to;
    }
    stream_.append(bytes.substr(from));
    printer->Feed(bytes.substr(from));
    Take(notices);
}

void LabelRun::EndConnections() {
    while (!connectionEnds.empty() && connectionEnds.front().at <= sourceFed) {
        printer->EndOfConnection();
        connectionEnds.pop_front();
    }
}

void LabelRun::EndConnection() { printer->EndOfConnection(); }

void LabelRun::EndOfStream(std::vector<std::string>& notices) {
    printer->EndOfStream();
    Take(notices);
}

PictureBands LabelRun::Picture(const Geometry& geometry) {
    if (printer->LabelOpen()) {
        shown_ = std::make_shared<const PrintedLabel>(printer->OpenLabel());
    } else if (newest_) {
        shown_ = newest_;
    } else {
        PrintedLabel blank;
        blank.dots = DotMask(geometry.width, std::int64_t(geometry.dpi) * 6);
        shown_ = std::make_shared<const PrintedLabel>(std::move(blank));
    }
    return PictureBands(std::make_shared<const std::string>(LabelPicture(*shown_, geometry)));
}

std::vector<LabelRun::Printed> LabelRun::TakePrinted() { return std::exchange(printed_, {}); }
