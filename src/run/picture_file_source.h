// Picture files as frames (PIXEL=JPEG, PNG, BMP): live frames whose
// splitter finds each frame by its own markers (FrameRule::byMarkers,
// codec/frame_finder.h). A frame that does not decode is counted and
// dropped: the newest good picture stays, and so do its bytes for Ctrl+S.
#pragma once

#include "run/frame_source.h"

class PictureFileSource : public FrameSource {
public:
    using FrameSource::FrameSource;

    // The newest frame's bytes and the frame rate into the caption.
    void Tick(Run& run) override;
    // The newest complete frame decoded and drawn, or counted as corrupt.
    void Woken(Run& run) override;
    // A picture file's pixels are no bytes of their own: the frame is named,
    // its number and where it began in the stream, and its size.
    std::string Inspected(Run& run, const std::string& bytes, RasterPoint at) override;

private:
    FrameSplitter::FramePlace shownPlace_;  // of the newest frame drawn
};
