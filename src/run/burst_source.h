// Bursts: the original receive cycle, in every layout but the printer's. A
// burst is complete when the count of waiting bytes is non-zero and
// unchanged over a whole tick; it is read at once and drawn by itself.
#pragma once

#include <cstdint>

#include "run/picture_source.h"

class BurstSource : public PictureSource {
public:
    void Lost(Run&) override { lastQueueCount = 0; }
    void Tick(Run& run) override;

    std::int32_t lastQueueCount = 0;  // the count at the last tick; 0 after a burst
};
