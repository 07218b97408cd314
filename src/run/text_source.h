// Log text beside the pictures (TEXT=1): live frames whose splitter takes
// the text lines out of the stream (text/mixed_stream.h). Each line goes to
// stdout with the local time it arrived, as a serial terminal shows it, and
// the newest into the caption; with SAVE the run's text is kept as a .log
// beside the pictures when the run ends. The pictures are drawn as the live
// frames' (picture files decoded, the newest good one kept).
#pragma once

#include <cstdint>
#include <string>

#include "run/picture_file_source.h"

class TextSource : public PictureFileSource {
public:
    explicit TextSource(Run& run);

    // The lines that came, out; then the caption.
    void Tick(Run& run) override;
    void Woken(Run& run) override;
    std::string Inspected(Run& run, const std::string& bytes, RasterPoint at) override;
    void Ended(Run& run) override;

private:
    bool pictureFiles_;     // the pictures are picture files (PIXEL=JPEG, PNG, BMP)
    std::string newest_;    // the newest line, for the caption
    std::string log_;       // with SAVE: the run's text, as printed
    std::uint64_t logDropped_ = 0;
};
