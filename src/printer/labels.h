// A label printer (POS=ZPL) over a whole run: one printer, its settings and stores
// carrying on from burst to burst and connection to connection, the newest
// label as the window's picture, and the labels printed to be saved (one
// picture per label and per copy of its ^PQ). The run feeds it, shows its
// picture and saves what it gives; what needs the run (the caption,
// telling the user, the files) stays there.
//   LabelRun::Feed          the source's next bytes, ending connections where they ended
//   LabelRun::EndConnection a connection (or the source) ended after the bytes fed
//   LabelRun::Picture       the window's picture: the label being read, else the newest
//   LabelRun::TakePrinted   the labels printed since the last call, with their bytes
//   LabelRun::Shown         the label of the picture shown, for the inspector
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/geometry.h"
#include "display/viewport.h"
#include "printer/label_printer.h"

struct LabelRun {
    explicit LabelRun(const Geometry& geometry);

    // The bytes since the last label ended are held up to this many (a job
    // that never ends its label): the newest, and that is said.
    static constexpr std::size_t StreamBytesKept = std::size_t(64) << 20;

    struct Printed {
        PrintedLabel label;
        std::string bytes;  // the stream's bytes from the end of the label before to its end (those still held)
    };

    std::unique_ptr<LabelPrinter> printer;
    // Where the source's connections ended, in its bytes fed (counted from
    // the source's opening): a command cut by one ends there.
    struct ConnectionEnd {
        std::uint64_t at = 0;
        std::string peer;
    };
    std::uint64_t sourceFed = 0;
    std::deque<ConnectionEnd> connectionEnds;

    // The next bytes; what the printer said, for the user, into `notices`.
    void Feed(std::string_view bytes, std::vector<std::string>& notices);
    // The connections that ended at or before the bytes fed so far.
    void EndConnections();
    // The source went away: the command it cut ends.
    void EndConnection();
    // The end of the run: a label still open is printed as far as it got.
    void EndOfStream(std::vector<std::string>& notices);

    // The label being read (drawn as far as it got), else the newest one
    // printed; a blank label before any. It is the label Shown() from then on.
    PictureBands Picture(const Geometry& geometry);
    std::shared_ptr<const PrintedLabel> Shown() const { return shown_; }

    std::vector<Printed> TakePrinted();
    // Labels printed so far in the run.
    std::uint64_t LabelsPrinted() const { return labelsPrinted_; }

private:
    void Take(std::vector<std::string>& notices);
    std::vector<Printed> printed_;
    std::shared_ptr<const PrintedLabel> newest_, shown_;
    std::string stream_;           // the bytes fed from stream_start_ on
    std::uint64_t streamStart_ = 0;
    bool streamCutTold_ = false;
    std::uint64_t labelsPrinted_ = 0;
    std::uint64_t lastLabelEnd_ = 0;  // in the printer's stream
};
