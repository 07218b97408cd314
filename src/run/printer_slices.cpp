#include "run/printer_slices.h"

#include <algorithm>
#include <utility>

#include "run/run.h"
#include "run/run_services.h"
#include "serial/port.h"

PrinterSlices::Slice PrinterSlices::Read(Run& run,
                                         const std::function<bool(std::string_view, std::size_t)>& feed) {
    const auto until = std::chrono::steady_clock::now() + SliceTime;
    Slice slice;
    for (;;) {
        const std::int32_t n = run.ports.InputQueueCount(run.SerialPort);
        if (n <= 0) break;
        const BurstLoss loss = run.ports.CountedLoss(run.SerialPort);
        std::string piece = run.ports.ReadPortBytes(run.SerialPort, std::min(n, ReadBytes));
        if (piece.empty()) break;
        if (std::exchange(over_, false)) {
            bytes_ = 0;
            dropped_ = 0;
            overran_ = false;
            skipLeft_ = run.settings.geometry.skip;
        }
        bytes_ += std::int64_t(piece.size());
        dropped_ += loss.dropped;
        overran_ = overran_ || loss.overran;
        const auto skipped = std::size_t(std::min<std::int64_t>(skipLeft_, std::int64_t(piece.size())));
        skipLeft_ -= std::int64_t(skipped);
        const bool stop = feed(piece, skipped);
        slice.taken += piece;
        slice.drained = std::int64_t(piece.size()) >= n;
        if (slice.drained || stop || std::chrono::steady_clock::now() >= until) break;
    }
    return slice;
}

void PrinterSlices::Ended(Run& run, bool drained) {
    if (!drained) return;
    over_ = true;
    TellBurstLoss(run, bytes_, dropped_, overran_);
}

std::string PrinterSlices::Status(const Run& run) const {
    return "  (" + std::to_string(bytes_) + " bytes" + LossText(run, dropped_, overran_);
}
