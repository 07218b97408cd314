// The one place the settings pick a run's picture source: above the run
// and every source, so that the run knows sources only by their interface
// (picture_source.h). Whoever makes a Run hands it MakePictureSource.
#pragma once

#include <memory>

#include "run/picture_source.h"

struct Run;

// The run's source, picked by its settings: a display panel (PANEL=name),
// log text beside the pictures (TEXT=1), picture files as live frames
// (PIXEL=JPEG, PNG, BMP), live frames (FRAME=n, in any layout: each frame
// is drawn by itself), the receipt printer's roll (POS=ESCPOS), the label
// printer's labels (POS=ZPL), any printer's jobs each in its own language
// (POS=AUTO), or bursts.
std::unique_ptr<PictureSource> MakePictureSource(Run& run);
