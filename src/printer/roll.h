// POS=ESCPOS over a whole run: one printer, its settings, stored images and
// roll of paper carrying on from burst to burst, the window's picture of the
// roll, and the rules of what is kept and saved. The run feeds it, shows
// its picture and saves what it gives; what needs the run (the caption,
// telling the user, the files) stays there.
//   PrinterRoll::PictureTop       the roll's row at the top of the window's picture
//   PrinterRoll::PaintPicture     the picture again after a feed, where it changed
//   PrinterRoll::ReceiptsToSave   the receipts cut since the last call (and the open one at the end)
//   PrinterRoll::SavedPicture     a receipt's picture for saving, bounded by ReceiptBytes
//   PrinterRoll::ReceiptStream    the bytes that printed a receipt
//   PrinterRoll::LetGoOfOldRows   rows of old receipts above the window let go
//   DotOnRollPicture              what drew a pixel of a picture of the roll
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "display/geometry.h"
#include "printer/escpos.h"
#include "printer/roll_picture.h"

// SAVE keeps each receipt once it is cut, and the one still printing when
// the run ends.
struct PrinterRoll {
    explicit PrinterRoll(std::int32_t width) : printer(width) {}
    // The roll of the geometry's layout (IsRollLayout): its language and width.
    explicit PrinterRoll(const Geometry& geometry) : printer(RollLanguageOf(geometry), geometry.width) {}
    // Rows of paper above the window held before old receipts are let go:
    // about 33 m of paper, 19 MB at 576 dots.
    static constexpr std::int64_t RowsHeld = std::int64_t(1) << 18;
    // The window's picture of the roll holds at most its newest rows that
    // take this many bytes of pixels: about 1.8 m of paper at 576 dots.
    static constexpr std::int64_t PictureBytes = std::int64_t(32) << 20;
    // A receipt saved holds at most this many bytes of pixels, as much as
    // the window's picture: its first rows, the rest said to be cut.
    static constexpr std::int64_t ReceiptBytes = PictureBytes;
    EscPosPrinter printer;
    std::size_t receiptsSaved = 0;  // cut receipts already saved
    EscPosRollPicture picture;      // the window's, as drawn after the last slice
    // The source's bytes fed to the printer since the source opened, and
    // where its connections ended in them (the source's count of bytes
    // taken in, and who) beyond those: a command a connection left cut is
    // ended where that connection ended.
    struct ConnectionEnd {
        std::uint64_t at = 0;
        std::string peer;
    };
    std::uint64_t sourceFed = 0;
    std::deque<ConnectionEnd> connectionEnds;

    // The roll's row at the top of the window's picture: the first the
    // printer keeps, or the first of the newest rows PictureBytes holds.
    std::int64_t PictureTop(const Geometry& geometry) const;
    // The roll's picture after the printer was fed: painted again where
    // the bytes changed it, from PictureTop on.
    void PaintPicture(const Geometry& geometry);

    // The receipts to save now: those cut since the last call, counted as
    // saved, and when `end` also the one still printing, when any byte
    // went to it.
    std::vector<EscPosReceipt> ReceiptsToSave(bool end);
    // A receipt as a picture to save: its first rows up to ReceiptBytes of
    // pixels, only rows the printer still holds (none: no pixels).
    EscPosReceiptPicture SavedPicture(const EscPosReceipt& receipt, const Geometry& geometry) const;
    // The stream's bytes that printed the receipt, those still held (Stream()).
    std::string ReceiptStream(const EscPosReceipt& receipt) const;

    // A day of receipts would hold every row of paper: once the rows held
    // pass RowsHeld, the rows of saved (`saving`; otherwise any) cut
    // receipts above the window are let go. The stream's newest bytes stay
    // (EscPosPrinter::StreamBytesKept).
    void LetGoOfOldRows(const Geometry& geometry, bool saving);
};

// What drew pixel (px, py) of a picture of the roll whose top is roll row
// `top`, drawn when the rows above `settled` were settled: the printer's
// record where those rows are still its rows now; none where they are not
// (the picture alone then says whether a dot is there).
std::optional<EscPosDotSource> DotOnRollPicture(const EscPosPrinter& printer, const Geometry& geometry,
                                                std::int64_t top, std::int64_t settled, std::int64_t px,
                                                std::int64_t py);
