// The label printer (POS=ZPL, without FRAME): the stream is fed to one
// label printer for the whole run as it comes, in slices at the window's
// pace; the picture is the label being read, else the newest one printed,
// and with SAVE each label is saved as it ends, once per copy of its ^PQ.
// What knows the printer is printer/labels.h's; this is what the run does
// with it: the slices, the caption, the connections' ends, saving and
// inspecting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "printer/labels.h"
#include "run/picture_source.h"
#include "run/printer_slices.h"

class LabelSource : public PictureSource {
public:
    explicit LabelSource(const Geometry& geometry) : labels(geometry), geometry_(geometry) {}

    // Holds the sender back while the queue is full, and counts the
    // connections' ends in this source's bytes.
    void Opened(Run& run) override;
    // What comes when it is back is never the rest of a command it cut.
    void Lost(Run& run) override;
    void Noticed(const SourceNotice& notice) override;
    void NoticesTaken(Run& run) override;

    void Tick(Run& run) override { Feed(run); }
    void Woken(Run& run) override;

    // A label depends on what was stored before (graphics, formats, settings).
    bool KeepsPictures() const override { return true; }
    // The label shown, so that the inspector reads an older one too.
    void Remembered(HistoryEntry& entry) const override { entry.label = labels.Shown(); }
    // The command that drew the dot, with its byte.
    std::string Inspected(Run& run, const std::string& bytes, RasterPoint at) override;
    // A label still open is printed as far as it got, said, and saved.
    void Ended(Run& run) override;

    LabelRun labels;

    // For a source that hands this printer its jobs (POS=AUTO): one read
    // of the stream, `skipped` of its first bytes dropped by SKIP; the
    // connection that carried the job ended; after a slice, the caption
    // with the slice's `status` and the label shown and saved.
    void Print(Run& run, std::string_view piece, std::size_t skipped);
    void EndJob(Run&, const std::string&) { labels.EndConnection(); }
    void Save(Run& run) { SaveLabels(run); }
    void Show(Run& run, const std::string& status);
    const Geometry& DrawnGeometry() const { return geometry_; }

private:
    void Feed(Run& run);
    void Tell(std::vector<std::string> notices);
    void SaveLabels(Run& run);
    PrinterSlices slices_;
    Geometry geometry_;  // the labels' (a POS=AUTO run's settings have another)
    std::uint64_t labelsShown_ = 0;
};
