// Where a run's pictures come from: one source per mode, built once at start
// from the settings (MakePictureSource in sources.h, the one place that picks
// it, above the run and every source). The
// run keeps what every mode shares (the caption, the view and the history,
// saving, the port's life) and asks its source the same few questions; a
// source owns its state and its buffers.
//
//   the port's life
//     Opened          the port opened (at start, or back): what the source asks of it first
//     Started         the port set up and its caption shown: its bytes may flow
//     Lost            the port went away and was closed
//     Noticed         a connection ended, as the port told it
//     NoticeWords     what the source adds to a notice's sentence
//     NoticesTaken    after each round of the port's notices
//     Pumped          whether the port is pumped on the loop's idle turns (Windows)
//   bytes in, and a new picture drawn and shown
//     Tick            the poll timer's tick, with the port present
//     Woken           a wake the source asked for (WM_FRAMEREADY)
//   what was drawn
//     DrawnIn         the geometry a picture's bytes are drawn in again (stepping back)
//     KeepsPictures   whether the history keeps each picture (the bytes alone cannot draw it again)
//     GrowsAtItsEnd   whether the window follows a tall picture's newest rows
//     Remembered      what the source adds to a history entry
//     Inspected       what byte drew a pixel of the picture shown
//   what to save
//     ToSave          the picture as saved, from the picture as drawn
//     Ended           the run ends: what is still to save
//     Summary         the line for the end of a run, if any
//
// A new mode is a new source: a class beside these, and one line in
// MakePictureSource (sources.cpp). The run's own operations a source may use are
// run_services.h's.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "display/geometry.h"
#include "display/viewport.h"
#include "run/history.h"
#include "run/view.h"
#include "serial/port_types.h"
#include "words/settings.h"

struct Run;

class PictureSource {
public:
    virtual ~PictureSource() = default;

    virtual void Opened(Run&) {}
    virtual void Started(Run&) {}
    virtual void Lost(Run&) {}
    virtual void Noticed(const SourceNotice&) {}
    virtual std::string NoticeWords(const SourceNotice&) const { return {}; }
    virtual void NoticesTaken(Run&) {}
    virtual bool Pumped() const { return true; }

    virtual void Tick(Run& run) = 0;
    virtual void Woken(Run&) {}

    virtual Geometry DrawnIn(const Settings& settings) const { return settings.geometry; }
    virtual bool KeepsPictures() const { return false; }
    // Whether a picture taller than the window has its news at its end (a
    // printer's roll), so that the window follows its newest rows.
    virtual bool GrowsAtItsEnd() const { return false; }
    virtual void Remembered(HistoryEntry&) const {}
    // The inspector's words, "  [byte 12, bit 3: 0x08]" or "  [no dot]",
    // for pixel `at` of the picture shown, drawn from `bytes`.
    virtual std::string Inspected(Run& run, const std::string& bytes, RasterPoint at);

    virtual Picture ToSave(const PictureBands& drawn) const;
    virtual void Ended(Run&) {}
    virtual std::optional<std::string> Summary() const { return std::nullopt; }
};

