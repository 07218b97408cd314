// What the run does for every picture source (picture_source.h): a source
// takes its bytes in and hands the run its new picture; the run shows it,
// remembers it, saves it and says so in the caption.
//   NumberText       a number as the caption writes it
//   ShowCaption      the composed caption onto the window
//   NewestPicture    the newest picture, painted now if it was still as dots
//   ShownPicture     the picture on the screen: an older one while stepped back
//   ShownBytes       the bytes of that picture
//   ShowOnScreen     the shown picture onto the window, through the view
//   Spare            the picture before the newest, to paint the next one over
//   ShowPainting     a new picture drawn at once: kept, remembered, shown
//   ShowBands        the same for a picture in bands (a printer's roll)
//   ShowAsDots       a live frame of the general drawing shown as its dots
//   InspectedText    the inspector's words for a byte and bit
//   ShowsDot         whether a pixel of a picture is a dot's
//   UntouchedView    a picture as the window shows it before the user moves the view
//   GeometryFor      the geometry bytes are drawn in: the source's, or with POS=GUESS the guess for them
//   SavePicture      a picture and its bytes into a folder, told
//   SaveNewest       SAVE: the newest picture and its bytes
//   LossText         what a burst lost, for its caption
//   TellBurstLoss    the same on stderr
//   TellNotices      what the port did on its own, told; the source hears of it
//   LosePort         the port went away: closed, the caption says so
#pragma once

#include <chrono>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "display/inspect.h"
#include "display/painter.h"
#include "display/viewport.h"
#include "run/history.h"
#include "run/view.h"

struct Run;

std::string NumberText(std::int64_t value);

// `always`: also when the text is unchanged (a burst's caption is written
// for every burst).
void ShowCaption(Run& run, bool always = true);

const PictureBands& NewestPicture(Run& run);
const PictureBands& ShownPicture(Run& run);
const std::string& ShownBytes(const Run& run);  // the bytes of the picture shown
void ShowOnScreen(Run& run, ShowSteps steps);

Painting Spare(Run& run);
void ShowPainting(Run& run, Painting painting, ShowSteps steps);
void ShowBands(Run& run, PictureBands picture, ShowSteps steps);
// False when the dots must be painted first: another drawing, an older
// picture or a moved view on the screen.
bool ShowAsDots(Run& run, const Geometry& geometry);

// "byte 12, bit 3: 0x08"; `bytes` start at the byte `base` of what the
// offsets count.
std::string InspectedText(const std::string& bytes, const ByteAndBit& found, std::uint64_t base = 0);
bool ShowsDot(const PictureBands& picture, RasterPoint at);

// `endIsNewest`: a printer's roll shows its newest rows; a burst drawn
// larger than the raster, its top.
Picture UntouchedView(const PictureBands& picture, bool endIsNewest = true);

// The source's geometry (PictureSource::DrawnIn), or with POS=GUESS the
// guess for these bytes, made once for them.
Geometry GeometryFor(Run& run, const std::string& bytes);
// Returns the PNG's path, or nothing when it was not saved (told).
std::optional<std::string> SavePicture(Run& run, const std::string& folder, const std::string& bytes,
                                       const Picture& picture, std::string_view mark = "",
                                       std::chrono::system_clock::time_point when = std::chrono::system_clock::now());
// `when` is taken as it is called, before the newest picture is painted for
// the file: the name keeps the moment the frame was drawn.
void SaveNewest(Run& run, std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

std::string LossText(const Run& run, std::uint64_t dropped, bool overran);
void TellBurstLoss(const Run& run, std::int64_t drawn, std::uint64_t dropped, bool overran);

void TellNotices(Run& run);
void LosePort(Run& run);
