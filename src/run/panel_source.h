// A display panel (PANEL=name) as a picture source: the port's bytes go to
// the panel's feed as they arrive (panel_feed.h); each wake draws the
// panel's newest state, the glass at the raster's top-left. The caption
// counts the bytes read and the updates drawn a second; the inspector names
// the data byte that last wrote a pixel and its command. From a capture,
// each update is a picture of the history with its capture time, the
// caption and the inspector say the capture's time, and the capture's last
// line counts the updates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string>

#include "run/live_frames.h"
#include "run/panel_feed.h"
#include "run/picture_source.h"

class PanelSource : public PictureSource {
public:
    explicit PanelSource(Run& run);

    // A port that will not stream is no source of a panel's bytes: it is
    // taken as lost and looked for again.
    void Started(Run& run) override;
    void Lost(Run&) override { streaming = false; }
    bool Pumped() const override { return streaming; }

    // The caption's counts; framing errors and unknown commands, told.
    void Tick(Run& run) override;
    // The newest state, drawn; with SAVE its bytes wait to be saved.
    void Woken(Run& run) override;
    // SAVE: what is still to save, with the picture at the end.
    void Ended(Run& run) override;

    // A panel's state is everything its packets did: the history keeps
    // each picture as drawn.
    bool KeepsPictures() const override { return true; }
    void Remembered(HistoryEntry& entry) const override { entry.note = rememberedNote; }
    std::string NoticeWords(const SourceNotice& notice) const override;
    std::string Inspected(Run& run, const std::string& bytes, RasterPoint at) override;
    std::optional<std::string> Summary() const override;

    PanelFeed feed;
    // "1.234567 s": a capture's time, to the microsecond.
    static std::string CaptureTimeText(std::int64_t ns);
    FrameRate rate;
    bool streaming = false;
    std::uint64_t drawn = 0;
    std::string unknownTold;  // the unknown commands last said
    std::string rememberedNote;  // the update being remembered: its capture time
    // SAVE keeps a burst at a time: the picture once the line has been quiet
    // for GAP, with every packet since the last one saved.
    std::string unsaved;
    bool unsavedUpdate = false;

private:
    void SaveBurst(Run& run);
};
