// The printer page: a receipt printer's command stream (ESC/POS), read the
// way the printer reads it and drawn as the paper it prints (POS=ESCPOS).
//
// An EscPosPrinter is one printer with its roll of paper: it is fed bytes as
// they arrive, and its settings, its stored images and the paper so far
// carry on from one feed to the next, as on a printer. A command whose last
// bytes have not come yet waits for them. The paper is `width` dots wide
// (576 for 80 mm paper, 384 for 58 mm) and grows downward as it feeds.
//
// What it offers (the commands it reads follow below):
//   Feed, EndOfStream              the stream's bytes, and its end
//   EndOfConnection                one sender's end: a command it cut ends there
//   Width, Height, Rows            the roll: its size and its rows of dots
//   TakeNotices                    what the printer did on its own, for the user
//   CutReceipts, OpenReceipt       the receipts, by rows and by stream bytes
//   Stream, StreamStart            the bytes fed, the newest of a long stream
//   Forget, FirstRowKept,          rows let go of, and rows whose dots were
//     FirstRowLost                   never kept
//   SettledRows                    the rows nothing prints on any more
//   DotSource                      what drew a dot of the roll
// It reads ESC/POS, or with RollLanguage::Star Star's StarPRNT and Star Line
// Mode (star_commands.cpp lists what of them).
// Its pictures are roll_picture.h's, its life over a run roll.h's; the
// parts inside are escpos_state.h's (EscPosState), their shared vocabulary
// escpos_types.h's.
//
// Text (0x20-0xFF) prints in font A (12 x 24) or B (9 x 17) through the
// code page (ESC t) and international set (ESC R) of font.h, with
//   ESC ! n    font, emphasis, double height and width, underline at once
//   GS ! n     width and height 1 to 8 each        ESC E n, ESC G n  emphasis
//   ESC - n    underline 1 or 2 dots               GS B n   reverse
//   ESC { n    the line upside down                ESC V n  90 degrees clockwise
//   ESC M n    font A or B                         ESC SP n right-side spacing
//   HT, ESC D  tab stops (every 8 font-A cells unless set).
// Characters of different sizes in a line stand on its bottom (their
// baselines line up: both fonts have 5 dots below the baseline).
//
// A line prints on LF, ESC J n, ESC d n, when it is full, or before
// anything that prints at once; the paper then feeds by the line spacing
// (ESC 2: 30 dots, ESC 3 n) or n dots / n lines, and always at least by the
// height of the tallest thing printed in the line.
//
// Printed at once, from the top of the current line, placed by ESC a, GS L
// and GS W (which, as on the printer, act at the start of a line), the paper
// then moving on by their height:
//   GS v 0                       raster images (escpos_images.h)
//   GS ( L / GS 8 L  112, 50     the graphics buffer: store, print
//                    67, 83      store a raster under a key (NV / download),
//                    69, 85      print it, 65/66 and 81/82 delete
//   FS q, FS p                   NV bit images: store, print
//   GS *, GS /                   the downloaded bit image: store, print
//   GS k                         barcodes (codes.h) at GS w module
//                                width and GS h height, HRI text per GS H in
//                                the font of GS f
//   GS ( k                       QR code (49) and PDF417 (48): settings,
//                                store, print
// ESC * column images sit in the line like text.
//
// Cuts (GS V, ESC i, ESC m) print the line, feed (GS V 65/66 n), and end a
// receipt: the roll shows a dashed line one dot tall (dotted for a partial
// cut) and the next receipt starts below it.
//
// Page mode: ESC L enters it, ESC W sets the area, ESC T the direction,
// GS $ / GS \ the vertical position (the top of the next line), ESC $ /
// ESC \ the horizontal one; FF prints the page and returns to standard
// mode, ESC FF prints it and stays, CAN clears it, ESC S leaves it unprinted.
//
// What the printer holds is bounded as a real printer's buffers are: a
// command declaring more than 4 MiB of data (GS v 0, GS 8 L, an FS q
// image), image stores past 4 MiB of dots (FS q, GS ( L / GS 8 L keyed
// graphics), ESC D without a NUL within 32 stops or GS k within 255 bytes
// are refused: the header read so far is skipped and the bytes after it are
// read as commands again, and a notice says so (TakeNotices). A page area
// (ESC W) is at most 16384 rows from its top of at most 16384 rows.
//
// ESC @ resets the settings and drops the unprinted line and page, not the
// paper nor the stored images. Every other command is skipped by its known
// length (status requests DLE EOT, GS r, GS I among them); an unknown ESC,
// GS or FS sequence skips its introducer and command byte. Nothing is ever
// sent back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/dot_mask.h"
#include "display/geometry.h"
#include "printer/escpos_types.h"

struct EscPosState;

class EscPosPrinter {
public:
    // A printer just switched on, with an empty roll `width` dots wide that
    // keeps the dots of at most `rowsKept` rows (in chunks of 256 where dots
    // were drawn, the first ones drawn; paper fed blank takes no room; the
    // length still counts the whole roll), and at least the newest
    // `streamKept` bytes of its stream (Stream()).
    explicit EscPosPrinter(std::int32_t width, std::int64_t rowsKept = DefaultRowsKept,
                           std::size_t streamKept = StreamBytesKept);
    // The same printer reading another command language (Star: star_commands.cpp).
    EscPosPrinter(RollLanguage language, std::int32_t width, std::int64_t rowsKept = DefaultRowsKept,
                  std::size_t streamKept = StreamBytesKept);
    ~EscPosPrinter();
    EscPosPrinter(EscPosPrinter&&) noexcept;
    EscPosPrinter& operator=(EscPosPrinter&&) noexcept;

    static constexpr std::int64_t DefaultRowsKept = EscPosDefaultRowsKept;
    static constexpr std::size_t StreamBytesKept = EscPosStreamBytesKept;

    // The next bytes of the stream. A command cut by the end waits for the
    // rest.
    void Feed(std::string_view bytes);

    // The end of the stream: a command still waiting takes the bytes that
    // are there (an image draws the data it has).
    void EndOfStream();

    // The end of one sender's part of the stream (a connection that
    // ended): a command still waiting ends here as at the end of the
    // stream, and the next byte starts a command of its own; the roll and
    // the settings carry on. Answers how many bytes the command cut short
    // had (0: none was waiting), the last of the stream so far.
    std::size_t EndOfConnection();

    std::int32_t Width() const;
    // The roll's length: to the last feed, the lowest printed row or the
    // bottom of the line not yet printed, whichever is lowest.
    std::int64_t Height() const;
    // Rows top .. top + count - 1 of the roll, with the line not yet printed
    // drawn where it will print (a printer holds it until the next feed).
    DotMask Rows(std::int64_t top, std::int64_t count) const;

    // What the printer did on its own since the last call, one short text
    // each ("printer: refused GS 8 at byte 0: ..."), for the user: at most
    // a few dozen, the rest counted in a last one.
    std::vector<std::string> TakeNotices();

    // The receipts ended by a cut, in order, and the one still printing.
    const std::vector<EscPosReceipt>& CutReceipts() const;
    EscPosReceipt OpenReceipt() const;

    // The bytes fed, in order, from the stream's byte StreamStart() on: all
    // of them (a replay gives the same roll) until the stream passes twice
    // `streamKept`, then the newest `streamKept` at least. Every
    // place in the stream (receipts, what drew a dot) counts from its first
    // byte ever fed.
    const std::string& Stream() const;
    std::uint64_t StreamStart() const;

    // Drops the dots of the rows above `row` (a long run keeps only what it
    // still shows or saves; Rows() gives them blank from then on). The
    // `rowsKept` count starts again from the first row kept.
    void Forget(std::int64_t row);
    std::int64_t FirstRowKept() const;
    // The first row at or below `from` whose dots were not kept (drawn once
    // the rows kept were full), or INT64_MAX.
    std::int64_t FirstRowLost(std::int64_t from) const;

    // The top of the line being printed: nothing prints above it any more,
    // so the rows above it stay as they are.
    std::int64_t SettledRows() const;

    // What drew dot (x, y) of the roll as Rows() gives it.
    EscPosDotSource DotSource(std::int64_t x, std::int64_t y) const;

    RollLanguage Language() const;
    // The commands refused or skipped so far (each also said in a notice).
    std::uint64_t Skipped() const;

private:
    std::unique_ptr<EscPosState> state_;
};

// The language of the geometry's roll layout (IsRollLayout).
RollLanguage RollLanguageOf(const Geometry& geometry);
