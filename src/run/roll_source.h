// The receipt printer's roll (POS=ESCPOS, without FRAME): the stream is fed
// to one printer for the whole run as it comes, in slices at the window's
// pace; the picture is the roll, each cut receipt saved by itself. What
// knows the printer is printer/roll.h's; this is what the run does with it:
// the slices, the caption, the connections' ends, saving and inspecting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "printer/roll.h"
#include "run/picture_source.h"
#include "run/printer_slices.h"

class RollSource : public PictureSource {
public:
    explicit RollSource(const Geometry& geometry) : roll(geometry), geometry_(geometry) {}

    // Holds the sender back while the queue is full, and counts the
    // connections' ends in this source's bytes.
    void Opened(Run& run) override;
    // What comes when it is back is never the rest of a command it cut.
    void Lost(Run& run) override;
    void Noticed(const SourceNotice& notice) override;
    // A connection that ended after its bytes were printed ends its command now.
    void NoticesTaken(Run& run) override;

    void Tick(Run& run) override { Feed(run); }
    // The next slice.
    void Woken(Run& run) override;

    // A printer's page depends on everything printed before.
    bool KeepsPictures() const override { return true; }
    bool GrowsAtItsEnd() const override { return true; }
    void Remembered(HistoryEntry& entry) const override;
    std::string Inspected(Run& run, const std::string& bytes, RasterPoint at) override;

    // The roll as the window shows it until the user moves the view.
    Picture ToSave(const PictureBands& drawn) const override;
    // The receipt still printing, when any byte went to it.
    void Ended(Run& run) override { SaveReceipts(run, true); }

    PrinterRoll roll;

    // For a source that hands this printer its jobs (POS=AUTO): one read
    // of the stream, `skipped` of its first bytes dropped by SKIP; the
    // connection that carried the job ended (`peer`); after a slice, the
    // caption with the slice's `status` and the roll shown and saved.
    void Print(Run& run, std::string_view piece, std::size_t skipped) { FeedRoll(run, piece, skipped); }
    void EndJob(Run& run, const std::string& peer) {
        if (EndConnection(run, peer)) Redraw(run);
    }
    void Show(Run& run, const std::string& status);
    void Save(Run& run) { SaveReceipts(run, false); }
    const Geometry& DrawnGeometry() const { return geometry_; }

private:
    void Feed(Run& run);
    void SaveReceipt(Run& run, const EscPosReceipt& receipt);
    void SaveReceipts(Run& run, bool end);
    bool EndConnection(Run& run, const std::string& peer);
    bool EndConnectionsUpTo(Run& run, std::uint64_t at);
    void FeedRoll(Run& run, std::string_view bytes, std::size_t skip);
    PictureBands Draw(Run& run);
    void Redraw(Run& run);
    PrinterSlices slices_;
    Geometry geometry_;  // the roll's (a POS=AUTO run's settings have another)
};
