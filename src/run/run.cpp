// The run's handler and the operations it is made of. Each event is one
// short function over the Run; the modes differ only in where a picture's
// bytes come from (a burst taken on a tick, or the newest frame).
#include "run/run.h"

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "display/inspect.h"
#include "display/painter.h"
#include "display/pixel_buffer.h"
#include "display/png.h"
#include "display/viewport.h"
#include "picture/picture.h"
#include "run/saving.h"
#include "serial/failure_text.h"
#include "serial/port.h"
#include "shell/shell.h"

namespace {

std::string NumberText(std::int64_t value) { return std::to_string(value); }

// ------------------------------------------------------------------ caption

// The caption without a byte count, after the port was set up or failed.
// A source that made a name of its own (a pseudo-terminal) is shown by it.
std::string CaptionBaseFor(const Run& run, bool opened) {
    const std::string made = PortMadeName(run.SerialPort);
    if (opened)
        return run.caption.title + " - Port: " + (made.empty() ? run.settings.PortName : made) + " , " +
               "Baudrate: " + NumberText(run.settings.BaudRate);
    return run.caption.title + " - Unable to open Comport: " + run.settings.PortName;
}

// Writes the composed caption; `always`: also when the text is unchanged (a
// burst's caption is written for every burst).
void ShowCaption(Run& run, bool always = true) {
    const Caption& c = run.caption;
    const std::string text = c.base + (run.stepped ? c.stepped : c.status) + c.note + c.inspected;
    if (!always && text == run.caption.shown) return;
    run.caption.shown = text;
    if (run.output.window) WriteCaption(run.output.window, text);
}

// -------------------------------------------------------------- pictures

// The geometry the shown bytes were drawn in: a frame is drawn in one step
// by the general drawing.
Geometry ShownGeometry(const Run& run) {
    return run.mode == Mode::Frames ? FrameGeometry(run.settings.geometry) : run.settings.geometry;
}

// The newest picture, painted now if it was still as dots.
const PictureBands& NewestPicture(Run& run) {
    if (const auto dots = std::exchange(run.newestDots, nullptr))
        run.picture = Picture(std::make_shared<const std::string>(PaintDots(*dots)));
    return run.picture;
}

// The picture and bytes shown: an older one while the user steps back, else the newest.
const PictureBands& ShownPicture(Run& run) { return run.stepped ? run.steppedPicture : NewestPicture(run); }
const std::string& ShownBytes(const Run& run) {
    return run.stepped ? run.history.At(*run.stepped).bytes : run.ReceivedData;
}

// A printer's page depends on everything printed before: the history keeps
// it as drawn.
bool KeepsPictures(const Run& run) { return run.settings.geometry.layout == Layout::EscPos; }

// The picture as drawn, for saving: a printer's roll as the window shows it
// until the user moves the view (its newest rows).
Picture AsDrawn(const Run& run, const PictureBands& picture) {
    if (!run.roll && picture.bands.size() == 1) return picture.bands.front();
    View untouched;
    const ViewPlace place = PlaceView(untouched, picture.width, picture.height);
    return std::make_shared<const std::string>(ViewOf(picture, place, SurfaceWidth, SurfaceHeight));
}

// "byte 12, bit 3: 0x08" for a dot; for a grey or colour pixel its bits or
// bytes: "byte 12, bits 4-7: 0x9A", "byte 12: 0x9A", "bytes 12-13: 0xF8 0x00".
// `bytes` start at the byte `base` of what the offsets count.
std::string InspectedText(const std::string& bytes, const ByteAndBit& found, std::uint64_t base = 0) {
    const auto first = std::int64_t(found.offset);
    std::string where = "byte " + NumberText(first);
    if (found.bytes > 1) where = "bytes " + NumberText(first) + "-" + NumberText(first + found.bytes - 1);
    else if (found.bits == 1) where += ", bit " + NumberText(found.bit);
    else if (found.bits < 8) where += ", bits " + NumberText(found.bit) + "-" + NumberText(found.bit + found.bits - 1);
    std::string values;
    for (int i = 0; i < found.bytes; ++i) {
        char value[8];
        std::snprintf(value, sizeof value, " 0x%02X", static_cast<unsigned char>(bytes[found.offset - base + std::size_t(i)]));
        values += value;
    }
    return where + ":" + values;
}

// Whether pixel (x, y) of a picture is a dot's.
bool ShowsDot(const PictureBands& picture, RasterPoint at) {
    const std::string pixel = ViewOf(picture, {at.x, at.y, 1}, 1, 1);
    return (LoadLE32(pixel.data() + PixelBufferHeaderSize) & 0xFFFFFFu) == ColourToPixel(DotColour);
}

// A printer's roll: what drew the dot at pixel `at` of the picture shown,
// as the printer recorded it. An older picture's rows are the printer's
// rows now only where they were settled then and are still kept; elsewhere
// its dots are named by no byte.
std::string InspectedOnRoll(Run& run, RasterPoint at) {
    const PictureBands& picture = ShownPicture(run);
    if (at.x < 0 || at.y < 0 || at.x >= picture.width || at.y >= picture.height) return "  [no dot]";
    const EscPosPrinter& printer = run.roll->printer;
    std::int64_t top = run.roll->picture.top, settled = printer.Height();
    if (run.stepped) {
        top = run.history.At(*run.stepped).rollTop;
        settled = run.history.At(*run.stepped).rollSettled;
    }
    const auto found = DotOnRollPicture(printer, run.settings.geometry, top, settled, at.x, at.y);
    if (!found) return ShowsDot(picture, at) ? "  [dot, byte not known]" : "  [no dot]";
    const EscPosDotSource source = *found;
    switch (source.kind) {
        case EscPosDotSource::Kind::NoDot: return "  [no dot]";
        case EscPosDotSource::Kind::Unknown: return "  [dot, byte not known]";
        case EscPosDotSource::Kind::Byte:
            return "  [" + InspectedText(printer.Stream(), {source.offset, 0, 1, 8}, printer.StreamStart()) + "]";
        case EscPosDotSource::Kind::Bit: break;
    }
    return "  [" + InspectedText(printer.Stream(), {source.offset, source.bit}, printer.StreamStart()) + "]";
}

// The inspector's words for the dot under the pointer, or none.
void Inspect(Run& run) {
    std::string said;
    if (run.view.inspecting) {
        said = "  [no dot]";
        if (run.view.pointer) {
            const RasterPoint at = PicturePixel(run.view, *run.view.pointer);
            const std::string& bytes = ShownBytes(run);
            if (run.roll)
                said = InspectedOnRoll(run, at);
            else if (const auto found = ByteAtPixel(bytes, ShownGeometry(run), at.x, at.y))
                said = "  [" + InspectedText(bytes, *found) + "]";
        }
    }
    if (said == run.caption.inspected) return;
    run.caption.inspected = said;
    ShowCaption(run, false);
}

// The shown picture onto the window: as drawn, in the steps given, until the
// user has moved the view; then the part of it the view shows, in one step.
void ShowOnScreen(Run& run, ShowSteps steps) {
    if (!run.output.window) return;
    const PictureBands& picture = ShownPicture(run);
    const ViewPlace place = PlaceView(run.view, picture.width, picture.height);
    if (picture.bands.size() == 1 && ShowsAsDrawn(place, picture.width, picture.height))
        ShowPicture(picture.bands.front(), steps,
                    picture.bands.front() == run.newest.pixels ? run.newest.inkRows : std::nullopt);
    else
        ShowPicture(std::make_shared<const std::string>(ViewOf(picture, place, SurfaceWidth, SurfaceHeight)),
                    ShowSteps::OneStep);
    Inspect(run);
}

// The newest burst or frame into the history; a position stepped to stays
// on its entry while older ones go.
void Remember(Run& run) {
    HistoryEntry entry{run.ReceivedData, KeepsPictures(run) ? NewestPicture(run) : PictureBands{}};
    if (run.roll) {
        entry.rollTop = run.roll->picture.top;
        entry.rollSettled = run.roll->picture.settled;
    }
    const std::size_t dropped = run.history.Add(std::move(entry));
    if (!run.stepped) return;
    *run.stepped = *run.stepped > dropped ? *run.stepped - dropped : 0;
    run.caption.stepped = "  (" + NumberText(std::int64_t(ShownBytes(run).size())) + " bytes, " +
                          NumberText(std::int64_t(*run.stepped + 1)) + " of " +
                          NumberText(std::int64_t(run.history.Size())) + ")";
    ShowCaption(run, false);
}

// The picture before the newest, to paint the next one over, when nothing
// holds it any more (the surface has the newest).
Painting Spare(Run& run) {
    if (!run.retired.pixels || run.retired.pixels.use_count() > 1) return {};
    const auto [pixels, inkRows] = std::exchange(run.retired, {});
    return Painting{std::move(*pixels), inkRows};
}

// A new picture: kept, remembered, and shown unless the user looks at an
// older one. Without a window it is only kept, for saving.
void ShowBands(Run& run, PictureBands picture, ShowSteps steps) {
    run.newestDots.reset();
    run.picture = std::move(picture);
    Remember(run);
    if (!run.stepped) ShowOnScreen(run, steps);
}

// A picture drawn at once (over the one before, when free).
void Show(Run& run, Painting painting, ShowSteps steps) {
    run.retired =
        std::exchange(run.newest, {std::make_shared<std::string>(std::move(painting.pixels)), painting.inkRows});
    ShowBands(run, Picture(run.newest.pixels), steps);
}

// A live frame's dots (or grey or colour pixel values), shown as they are while the window shows the newest
// picture as drawn: the window paints them where it shows them. False when
// they must be painted first: another drawing, an older picture or a moved
// view on the screen.
bool ShowAsDots(Run& run, const Geometry& geometry) {
    if (run.stepped) return false;
    if (!ShowsAsDrawn(PlaceView(run.view, SurfaceWidth, SurfaceHeight), SurfaceWidth, SurfaceHeight)) return false;
    auto dots = PlacePictureDots(run.ReceivedData, geometry);
    if (!dots) return false;
    // The pictures painted before go: nothing paints over them any more.
    run.newest = {};
    run.retired = {};
    run.newestDots = std::make_shared<const PlacedDots>(std::move(*dots));
    Remember(run);
    if (run.output.window) {
        ShowDots(run.newestDots);
        Inspect(run);
    }
    return true;
}

// [ and ]: an older or a newer entry; past the newest, the live picture again.
void Step(Run& run, int by) {
    const std::size_t count = run.history.Size();
    if (count == 0) return;
    std::int64_t to = run.stepped ? std::int64_t(*run.stepped) + by : std::int64_t(count) - 1 + std::min(by, 0);
    if (to >= std::int64_t(count)) {
        run.stepped.reset();
        run.caption.stepped.clear();
    } else {
        run.stepped = std::size_t(std::max<std::int64_t>(to, 0));
        const HistoryEntry& entry = run.history.At(*run.stepped);
        run.steppedPicture =
            KeepsPictures(run) ? entry.picture
                               : Picture(std::make_shared<const std::string>(DrawPicture(entry.bytes, ShownGeometry(run))));
        run.caption.stepped = "  (" + NumberText(std::int64_t(entry.bytes.size())) + " bytes, " +
                              NumberText(std::int64_t(*run.stepped + 1)) + " of " + NumberText(std::int64_t(count)) + ")";
    }
    ShowCaption(run);
    ShowOnScreen(run, ShowSteps::OneStep);
}

void OnViewKey(Run& run, ViewKey key) {
    if (key == ViewKey::Inspect) {
        run.view.inspecting = !run.view.inspecting;
        return Inspect(run);
    }
    if (key == ViewKey::Older || key == ViewKey::Newer) return Step(run, key == ViewKey::Older ? -1 : 1);
    // End returns to the live picture as well as to the newest rows.
    if (key == ViewKey::End && run.stepped) Step(run, int(run.history.Size()));
    const PictureBands& shown = ShownPicture(run);
    if (ApplyViewKey(run.view, key, shown.width, shown.height)) ShowOnScreen(run, ShowSteps::OneStep);
}

void OnViewWheel(Run& run, WParam wParam, LParam lParam) {
    const PictureBands& shown = ShownPicture(run);
    const RasterPoint at{PositionX(lParam), PositionY(lParam)};
    if (ApplyWheel(run.view, WheelNotches(wParam), (wParam & ViewWheelZoom) != 0, at, shown.width, shown.height))
        ShowOnScreen(run, ShowSteps::OneStep);
    else
        Inspect(run);
}

void OnViewPointer(Run& run, WParam wParam, LParam lParam) {
    const PictureBands& shown = ShownPicture(run);
    const RasterPoint at{PositionX(lParam), PositionY(lParam)};
    if (ApplyPointer(run.view, PointerAction(wParam), at, shown.width, shown.height))
        ShowOnScreen(run, ShowSteps::OneStep);
    else
        Inspect(run);
}

// Without a window, each saved picture is one line on stdout: local time,
// byte count, the picture's file.
void TellSaved(std::chrono::system_clock::time_point when, std::size_t bytes, const std::string& png) {
    const LocalTime t = LocalTimeOf(when);
    std::printf("%04d-%02d-%02d %02d:%02d:%02d.%03d  %zu bytes  %s\n", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.millisecond, bytes, png.c_str());
    std::fflush(stdout);
}

// The picture as shown and the bytes that made it, into `folder`. It runs
// after the picture is shown, so saving never delays it; a failure is told
// and never stops the run. The name keeps the moment the picture was drawn
// (`when`), not the end of its present, which may wait for the display, nor
// the end of painting the saved picture: live frames saved a second apart
// by the run's clock are a second apart by their names, however loaded the
// machine. Returns the PNG's path, or nothing when it was not saved.
std::optional<std::string> SavePicture(Run& run, const std::string& folder, const std::string& bytes,
                                       const Picture& picture, std::string_view mark = "",
                                       std::chrono::system_clock::time_point when = std::chrono::system_clock::now()) {
    if (run.output.window) PresentNow(run.output.window);
    const CaptureResult saved = SaveCapture(folder, bytes, PixelBufferToPng(*picture), when, mark);
    if (!saved.Saved()) {
        run.caption.note = NoteNotSaved(saved.error);
        if (!run.caption.note.empty()) ShowCaption(run);
        return std::nullopt;
    }
    if (!run.caption.note.empty()) {
        run.caption.note.clear();
        ShowCaption(run);
    }
    if (run.output.Headless()) TellSaved(when, bytes.size(), saved.pngPath);
    return saved.pngPath;
}

// SAVE: the newest burst or frame, whatever the user looks at.
void SaveNewest(Run& run, std::chrono::system_clock::time_point when = std::chrono::system_clock::now()) {
    SavePicture(run, run.save.folder, run.ReceivedData, AsDrawn(run, NewestPicture(run)), "", when);
}

// Ctrl+S: the picture shown, an older one while the user steps back. A key
// that seemed to do nothing would be pressed again: the caption names the
// picture for a few seconds, stderr both files.
void SaveShownPicture(Run& run) {
    const auto png = SavePicture(run, run.save.folder, ShownBytes(run), AsDrawn(run, ShownPicture(run)));
    if (!png) return;
    const std::filesystem::path path(*png);
    TellUser("saved " + *png + " and " + std::filesystem::path(path).replace_extension(".bin").string());
    run.caption.note = "  (saved " + path.filename().string() + ")";
    run.caption.passing = Caption::PassingNote{run.caption.note, FrameClockMs() + SavedNoteMs};
    ShowCaption(run);
}

// Each tick: a passing note whose time is up goes, unless another note
// took its place meanwhile.
void EndPassingNote(Run& run) {
    Caption& c = run.caption;
    if (!c.passing || FrameClockMs() < c.passing->endsMs) return;
    const bool shown = c.note == c.passing->text;
    c.passing.reset();
    if (!shown) return;
    c.note.clear();
    ShowCaption(run);
}

// --------------------------------------------------------------- receipts

// One receipt as the PNG of its whole length and the bytes that printed it.
// A receipt taller than PrinterRoll::ReceiptBytes of pixels (a feed-heavy
// or hostile job) is saved as its first rows, marked "-cut" in its name and
// said; rows the printer no longer holds are never saved as blank paper.
void SaveReceipt(Run& run, const EscPosReceipt& receipt) {
    EscPosReceiptPicture drawn = run.roll->SavedPicture(receipt, run.settings.geometry);
    const std::int64_t rows = receipt.bottom - receipt.top;
    if (drawn.pixels.empty()) {
        TellUser("SAVE: a receipt of " + NumberText(rows) + " rows is not saved: the printer no longer holds its rows");
        return;
    }
    const Picture picture = std::make_shared<const std::string>(std::move(drawn.pixels));
    const auto saved =
        SavePicture(run, run.save.folder, run.roll->ReceiptStream(receipt), picture, drawn.cut ? "-cut" : "");
    if (saved && receipt.from < run.roll->printer.StreamStart())
        TellUser("SAVE: a receipt of " + NumberText(std::int64_t(receipt.to - receipt.from)) + " bytes was saved with its newest " +
                 NumberText(std::int64_t(receipt.to - std::min<std::uint64_t>(receipt.to, run.roll->printer.StreamStart()))) +
                 " bytes, the most the printer holds: " + *saved);
    if (drawn.cut && saved)
        TellUser("SAVE: a receipt of " + NumberText(rows) + " rows was saved cut to rows " + NumberText(drawn.first) +
                 " to " + NumberText(drawn.first + drawn.rows) + " (at most " + NumberText(drawn.mostRows) +
                 " rows a picture): " + *saved);
}

// The receipts cut since the last burst; at the end of the run also the
// one still printing, when any byte went to it.
void SaveReceipts(Run& run, bool end) {
    if (!run.roll || run.save.folder.empty()) return;
    for (const EscPosReceipt& receipt : run.roll->ReceiptsToSave(end)) SaveReceipt(run, receipt);
}

// A connection ended (`peer`; empty: the source went away): a command it
// left cut is printed as far as its bytes go, and the next byte starts
// afresh. Answers whether the printer had a command waiting.
bool EndConnectionOnRoll(Run& run, const std::string& peer) {
    EscPosPrinter& printer = run.roll->printer;
    const std::size_t cut = printer.EndOfConnection();
    if (cut == 0) return false;
    const std::string who = peer.empty() ? "the source went away" : "the connection from " + peer + " ended";
    TellUser(run.settings.PortName + ": " + who + " inside a command: its " + NumberText(std::int64_t(cut)) +
             " bytes from byte " + NumberText(std::int64_t(printer.StreamStart() + printer.Stream().size() - cut)) +
             " printed as far as they go, the rest is missing");
    return true;
}

// Ends the connections that ended at or before the source's byte `at`;
// answers whether one cut a command.
bool EndConnectionsUpTo(Run& run, std::uint64_t at) {
    bool cut = false;
    auto& ends = run.roll->connectionEnds;
    for (; !ends.empty() && ends.front().at <= at; ends.pop_front())
        cut = EndConnectionOnRoll(run, ends.front().peer) || cut;
    return cut;
}

// The source's next bytes to the printer, up to and after each place where
// a connection ended; the first `skip` of them are not printed (SKIP).
void FeedRoll(Run& run, std::string_view bytes, std::size_t skip) {
    PrinterRoll& roll = *run.roll;
    const std::uint64_t first = roll.sourceFed;
    roll.sourceFed += bytes.size();
    EndConnectionsUpTo(run, first);
    std::size_t from = std::min(skip, bytes.size());
    while (!roll.connectionEnds.empty() && roll.connectionEnds.front().at <= roll.sourceFed) {
        const std::size_t to = std::max(from, std::size_t(roll.connectionEnds.front().at - first));
        roll.printer.Feed(bytes.substr(from, to - from));
        for (const std::string& notice : roll.printer.TakeNotices()) TellUser(notice);
        from = to;
        EndConnectionsUpTo(run, first + to);
    }
    roll.printer.Feed(bytes.substr(from));
    for (const std::string& notice : roll.printer.TakeNotices()) TellUser(notice);
}

// The roll's picture after the printer was fed: painted again where the
// bytes changed it. Rows that go from the picture's top leave a view the
// user scrolled on what it showed.
PictureBands DrawRoll(Run& run) {
    const Geometry& geometry = run.settings.geometry;
    PrinterRoll& roll = *run.roll;
    const std::int64_t top = roll.picture.top;
    roll.PaintPicture(geometry);
    if (!run.view.followsEnd && !run.stepped) run.view.top -= (roll.picture.top - top) * CellOf(geometry).pitchY;
    return roll.picture.picture;
}

// Old receipts' rows let go by the roll's rule (PrinterRoll::LetGoOfOldRows).
void LetGoOfOldRows(Run& run) { run.roll->LetGoOfOldRows(run.settings.geometry, !run.save.folder.empty()); }

// ------------------------------------------------------------------- port

void StartFrames(Run& run);

// What the run asks of a source each time it opens, before anything is
// read: the recording's tap (RECORD) and the printer's answers (ANSWER).
void StartSource(Run& run) {
    if (run.record)
        TapPort(run.SerialPort, ByteSink{[](void* writer, const std::uint8_t* bytes, std::size_t count) {
                                             static_cast<RecordingWriter*>(writer)->Write(bytes, count);
                                             return true;  // written through: it never holds the reader back
                                         },
                                         run.record.get()});
    if (run.roll) HoldSender(run.SerialPort);
    if (run.settings.Answer && !AnswerPort(run.SerialPort))
        TellUser(run.settings.PortName + ": cannot answer status requests: only listen: and pty sources are written to");
    // The places where connections end are counted in this source's bytes.
    if (run.roll) {
        run.roll->sourceFed = 0;
        run.roll->connectionEnds.clear();
    }
}

// What the source did on its own, one line each.
struct NoticeWords {
    SourceEvent event;
    const char* before;  // the sentence around the connection's address
    const char* after;
};
constexpr NoticeWords NoticeSentences[] = {
    {SourceEvent::ClosedIdleConnection, ": closed the connection from ", ": nothing received for 60 s"},
    {SourceEvent::ReplayStopped, ": ", "; stopping"},
    {SourceEvent::ClosedForWaitingClient, ": closed the connection from ",
     ": nothing received for 5 s while another client waits"},
};

// The printer's roll again after it changed outside a burst.
void RedrawRoll(Run& run) {
    PrinterRoll& roll = *run.roll;
    roll.PaintPicture(run.settings.geometry);
    run.newestDots.reset();
    run.picture = roll.picture.picture;
    if (!run.stepped) ShowOnScreen(run, ShowSteps::OneStep);
    SaveReceipts(run, false);
}

void TellNotices(Run& run) {
    for (const SourceNotice& notice : TakePortNotices(run.SerialPort)) {
        if (notice.event == SourceEvent::ConnectionEnded && run.roll)
            run.roll->connectionEnds.push_back({notice.at, notice.peer});
        for (const NoticeWords& words : NoticeSentences)
            if (words.event == notice.event) TellUser(run.settings.PortName + words.before + notice.peer + words.after);
    }
    // A connection that ended after its bytes were printed ends its command now.
    if (run.roll && EndConnectionsUpTo(run, run.roll->sourceFed)) RedrawRoll(run);
    if (run.record && !run.record->Failure().empty() && !std::exchange(run.recordFailureTold, true))
        TellUser("RECORD=" + run.settings.RecordFile + ": not written from here on: " + run.record->Failure());
}

// The device went away and all it received has been shown: close it at
// once, so that the system can give its name to the device when it returns.
void LosePort(Run& run) {
    ClosePort(run.SerialPort);
    run.PortLost = true;
    run.LastQueueCount = 0;
    if (run.live) run.live->streaming = false;
    run.caption.status = PortLostText;
    run.caption.note.clear();
    ShowCaption(run);
    TellUser(run.settings.PortName + ": gone, waiting for it to come back");
    // What comes when it is back is never the rest of a command it cut.
    if (run.roll && EndConnectionOnRoll(run, "")) RedrawRoll(run);
}

// Each tick while the port is lost: look for the name, open it, apply the
// same settings as at start. A device that refuses a setting is taken as at
// start: the failure caption, and it stays open as it is.
void TryPortAgain(Run& run) {
    if (!PortMayBePresent(run.settings.PortName)) return;
    if (!OpenPort(run.SerialPort, run.settings.PortName)) return;
    run.PortLost = false;
    StartSource(run);
    TellUser(run.settings.PortName + ": back");
    run.caption.base = CaptionBaseFor(run, ApplyPortSettings(run));
    run.caption.status.clear();
    ShowCaption(run);
    StartFrames(run);
}

// The live frame mode takes the open port's bytes as they arrive, also on a
// port that refused a setting (as bursts are still read from one). A port
// that will not stream is no source of frames: it is taken as lost and
// looked for again.
void StartFrames(Run& run) {
    if (!run.live || !PortIsOpen(run.SerialPort)) return;
    const ByteSink sink{[](void* feed, const std::uint8_t* bytes, std::size_t count) {
                            return static_cast<FrameFeed*>(feed)->Feed(bytes, count, FrameClockMs());
                        },
                        &run.live->feed,
                        [](void* feed) { return static_cast<const FrameFeed*>(feed)->Missing(); },
                        run.live->feed.LongestWait()};
    run.live->streaming = StreamPort(run.SerialPort, sink);
    if (run.live->streaming) return;
    TellUser(run.settings.PortName + ": cannot take its bytes as they arrive (error " + NumberText(LastPortError()) +
             ")");
    LosePort(run);
}

// ------------------------------------------------------------------ events

void OnInitDialog(Run& run, WindowHandle window) {
    // The timer runs whatever the open gives; its first tick comes only once
    // the message loop runs, after this returns.
    if (window) StartWindowTimer(window, PollTimerId, PollTimerPeriodMs);
    run.caption.title = window ? ReadCaption(window) : "";
    run.caption.base = CaptionBaseFor(run, OpenSerialPort(run) != 0);
    ShowCaption(run);
    // A source that is not there yet is looked for on every tick, as one
    // that went away, and taken as if it had opened now; the caption says
    // it could not be opened until then.
    run.PortLost = !PortIsOpen(run.SerialPort) && OpenMaySucceedLater(LastPortFailure());
    // A name the source made (a pseudo-terminal's) is what the writer needs.
    if (const std::string made = PortMadeName(run.SerialPort); !made.empty()) {
        std::printf("%s\n", made.c_str());
        std::fflush(stdout);
    }
    StartFrames(run);
}

// With only the original program's words (the exact drawing, the default
// QUEUE) the caption keeps its original form; what a burst lost is said on
// stderr alone.
bool CaptionSaysLoss(const Run& run) {
    return !run.settings.geometry.exact || run.settings.QueueBytes != DefaultQueueBytes;
}

// What a burst lost, for its caption: ", 133600 more dropped", or an
// overrun the driver reported without a count.
std::string LossText(const Run& run, std::uint64_t dropped, bool overran) {
    if (!CaptionSaysLoss(run)) return "";
    if (dropped > 0) return ", " + NumberText(std::int64_t(dropped)) + " more dropped";
    return overran ? ", bytes lost: the receive queue overran" : "";
}

// The same on stderr, with the QUEUE that would have held the burst.
void TellBurstLoss(const Run& run, std::int64_t drawn, std::uint64_t dropped, bool overran) {
    const std::string queue = "QUEUE=" + NumberText(run.settings.QueueBytes);
    if (dropped > 0) {
        const std::uint64_t whole = std::uint64_t(drawn) + dropped;
        const std::string holds = whole <= std::uint64_t(MaxQueueBytes)
                                      ? "QUEUE=" + NumberText(std::int64_t(whole)) + " holds it"
                                      : "no QUEUE holds it; FRAME=n takes it as live frames";
        TellUser(run.settings.PortName + ": a burst of " + NumberText(std::int64_t(whole)) + " bytes: the first " +
                 NumberText(drawn) + " drawn, " + NumberText(std::int64_t(dropped)) + " dropped beyond " + queue +
                 "; " + holds);
    } else if (overran) {
        TellUser(run.settings.PortName + ": the receive queue overran (" + queue +
                 "): bytes of this burst were lost before it was read");
    }
}

// A burst is complete when the count is non-zero and unchanged over a tick,
// or when its sender has ended it (a connection closed). Bytes that a full
// queue dropped since the last count are bytes still arriving: the rest of
// a burst too large for the queue is dropped until a tick sees none come,
// and is never a burst of its own.
void ReceiveCycle(Run& run) {
    const std::int32_t n = InputQueueCount(run.SerialPort);
    const BurstLoss loss = CountedLoss(run.SerialPort);
    if ((n != run.LastQueueCount || loss.droppedAtLastCount) && !CountedBurstEnded(run.SerialPort)) {
        run.LastQueueCount = n;
        return;
    }
    if (n <= 0) return;
    run.ReceivedData = ReadPortBytes(run.SerialPort, n);
    // The caption shows the count asked for, even after a short read.
    run.caption.status = "  (" + NumberText(n) + " bytes" + LossText(run, loss.dropped, loss.overran) + ")";
    run.caption.note.clear();
    ShowCaption(run);
    TellBurstLoss(run, n, loss.dropped, loss.overran);
    const Geometry& geometry = run.settings.geometry;
    Show(run, RedrawPicture(run.ReceivedData, geometry, Spare(run)),
         geometry.exact ? ShowSteps::ClearCopyWrite : ShowSteps::OneStep);
    run.LastQueueCount = 0;
    if (!run.save.folder.empty()) SaveNewest(run);
}

// A printer's stream is fed as it comes, in slices: each takes what waits,
// a read at a time, until PrinterSliceTime has passed or, with SAVE, a
// receipt is cut (saving one costs as much as printing many), then draws
// the roll once, saves, and asks for a wake, which brings the next slice at
// the window's pace. So no slice holds the window's thread much longer
// than PrinterSliceTime and one read's printing and saving, and the queue,
// which holds the sender back while full (HoldSender), never drops a byte
// of a socket's or a terminal's stream. A burst is the bytes drawn slice
// after slice while more waited; once all that waited is drawn, the next
// bytes start another. The caption counts the burst's bytes drawn so far.
constexpr std::int32_t PrinterReadBytes = 4096;
constexpr auto PrinterSliceTime = std::chrono::milliseconds(50);

void FeedPrinter(Run& run) {
    PrinterRoll& roll = *run.roll;
    const auto until = std::chrono::steady_clock::now() + PrinterSliceTime;
    std::string taken;
    bool drained = false;
    for (;;) {
        const std::int32_t n = InputQueueCount(run.SerialPort);
        if (n <= 0) break;
        const BurstLoss loss = CountedLoss(run.SerialPort);
        std::string piece = ReadPortBytes(run.SerialPort, std::min(n, PrinterReadBytes));
        if (piece.empty()) break;
        if (std::exchange(roll.burstOver, false)) {
            roll.burstBytes = 0;
            roll.burstDropped = 0;
            roll.burstOverran = false;
            roll.skipLeft = run.settings.geometry.skip;
        }
        roll.burstBytes += std::int64_t(piece.size());
        roll.burstDropped += loss.dropped;
        roll.burstOverran = roll.burstOverran || loss.overran;
        const auto skipped = std::size_t(std::min<std::int64_t>(roll.skipLeft, std::int64_t(piece.size())));
        roll.skipLeft -= std::int64_t(skipped);
        // Every connection that ended before these bytes came is known once
        // they are read: its end is placed before the next connection's.
        TellNotices(run);
        FeedRoll(run, piece, skipped);
        taken += piece;
        drained = std::int64_t(piece.size()) >= n;
        const bool cut = !run.save.folder.empty() && roll.printer.CutReceipts().size() > roll.receiptsSaved;
        if (drained || cut || std::chrono::steady_clock::now() >= until) break;
    }
    if (taken.empty()) return;
    run.ReceivedData = std::move(taken);
    run.caption.status =
        "  (" + NumberText(roll.burstBytes) + " bytes" + LossText(run, roll.burstDropped, roll.burstOverran) + ")";
    run.caption.note.clear();
    ShowCaption(run);
    ShowBands(run, DrawRoll(run), ShowSteps::OneStep);
    SaveReceipts(run, false);
    LetGoOfOldRows(run);
    if (drained) {
        roll.burstOver = true;
        TellBurstLoss(run, roll.burstBytes, roll.burstDropped, roll.burstOverran);
    }
    if (run.output.wake) run.output.wake(run.output.wakeContext);
}

// The frame rate, written when it changed.
void ShowFrameRate(Run& run) {
    if (!run.live->streaming) return;
    run.caption.status = "  (" + NumberText(run.settings.frames.bytes) + " bytes, " +
                         NumberText(run.live->rate.PerSecond(FrameClockMs())) + " frames/s)";
    ShowCaption(run, false);
}

// Each tick: the look for a lost port, or the mode's work, and then whether
// the port has gone. A port that is back is counted from the next tick on,
// when its reader has taken in what was waiting.
void OnTimer(Run& run) {
    EndPassingNote(run);
    TellNotices(run);
    if (run.PortLost) return TryPortAgain(run);
    if (run.mode == Mode::Frames)
        ShowFrameRate(run);
    else if (run.roll)
        FeedPrinter(run);
    else
        ReceiveCycle(run);
    if (PortGone(run.SerialPort)) LosePort(run);
}

// The newest complete frame, drawn in one step; its bytes become the
// received data, so that Ctrl+S saves them with the picture. A stream of
// frames would fill a disk: SAVE keeps at most one frame a second.
void OnFrameReady(Run& run) {
    // A printer's next slice.
    if (run.roll && !run.PortLost) return FeedPrinter(run);
    if (!run.live) return;
    std::optional<std::string> frame = run.live->feed.TakeNewest();
    if (!frame) return;
    run.ReceivedData = std::move(*frame);
    const Geometry geometry = FrameGeometry(run.settings.geometry);
    if (!ShowAsDots(run, geometry)) Show(run, RedrawPicture(run.ReceivedData, geometry, Spare(run)), ShowSteps::OneStep);
    const std::int64_t now = FrameClockMs();
    // The name's moment beside the run's: the painting of the saved picture
    // comes between them and the save.
    const auto when = std::chrono::system_clock::now();
    run.live->rate.Drawn(now);
    if (run.save.folder.empty()) return;
    if (run.save.lastFrameSavedMs && now - *run.save.lastFrameSavedMs < 1000) return;
    run.save.lastFrameSavedMs = now;
    SaveNewest(run, when);
}

// On Windows the bytes of live frames, and of the sources that have no
// driver's queue (sockets, pipes, a recording), are taken on the loop's idle
// turns; a serial port in the burst mode has nothing to pump.
void OnEnterIdle(Run& run) {
    if (PortIsOpen(run.SerialPort) && (!run.live || run.live->streaming)) PumpPort(run.SerialPort);
}

void OnDestroy(Run& run, WindowHandle window) {
    if (window) StopWindowTimer(window, PollTimerId);
    if (run.SerialPort != 0) ClosePort(run.SerialPort);
    SaveReceipts(run, true);
}

}  // namespace

Output WindowOutput(WindowHandle window) {
    return Output{window, [](void* handle) { WakeWindow(static_cast<WindowHandle>(handle)); }, window};
}

Run::Run(Settings words, Output where)
    : settings(std::move(words)), mode(settings.frames.bytes > 0 ? Mode::Frames : Mode::Bursts), output(where),
      picture(std::make_shared<const std::string>(BlankPixelBuffer(SurfaceWidth, SurfaceHeight, BackgroundColour))) {
    save.folder = settings.SaveFolder;
    if (mode == Mode::Bursts && settings.geometry.layout == Layout::EscPos)
        roll = std::make_unique<PrinterRoll>(settings.geometry.width);
    if (mode == Mode::Frames)
        live = std::make_unique<LiveFrames>(
            settings.frames,
            [](void* run) {
                const Output& out = static_cast<Run*>(run)->output;
                if (out.wake) out.wake(out.wakeContext);
            },
            this);
}

int OpenSerialPort(Run& run) {
    run.SerialPort = AllocatePortNumber();
    if (!OpenPort(run.SerialPort, run.settings.PortName)) {
        TellUser(PortFailureText(run.settings.PortName, LastPortFailure()));
        return 0;
    }
    StartSource(run);
    return ApplyPortSettings(run) ? 1 : 0;
}

bool ApplyPortSettings(Run& run) {
    // Each setting reaches the device at once, in this order; the first
    // failure stops the rest but leaves the port open for reading.
    const std::pair<PortOption, std::int32_t> steps[] = {
        {PortOption::LineSpeed, run.settings.BaudRate},
        {PortOption::ReceiveBufferSize, run.settings.QueueBytes},
        {PortOption::BreakState, 0},
        {PortOption::StopBitCode, 0},
        {PortOption::HandshakingOff, 0},
        {PortOption::DataBits, 8},
    };
    for (const auto& [option, value] : steps) {
        if (SetPortOption(run.SerialPort, option, value)) continue;
        TellUser(PortFailureText(run.settings.PortName, LastPortFailure(), run.settings.BaudWord));
        return false;
    }
    return true;
}

LResult MainDialogHandler(void* context, WindowHandle window, MessageId message, WParam wParam, LParam lParam) {
    Run& run = *static_cast<Run*>(context);
    switch (message) {
        case WM_INITDIALOG: OnInitDialog(run, window); break;
        case WM_TIMER: OnTimer(run); break;
        // Ctrl+S: the picture shown, into SAVE's folder or the current one.
        case WM_COMMAND:
            if ((wParam & 0xFFFF) == SaveCommandId) SaveShownPicture(run);
            break;
        case WM_DESTROY: OnDestroy(run, window); break;
        case WM_FRAMEREADY: OnFrameReady(run); break;
        case WM_ENTERIDLE: OnEnterIdle(run); break;
        case WM_VIEWKEY: OnViewKey(run, ViewKey(wParam)); break;
        case WM_VIEWWHEEL: OnViewWheel(run, wParam, lParam); break;
        case WM_VIEWPOINTER: OnViewPointer(run, wParam, lParam); break;
        default: break;
    }
    // Always unhandled, so the window's default handling (painting the
    // surface, closing on the close command) follows.
    return 0;
}

std::optional<std::string> RunSummary(const Run& run) {
    if (!run.live) return std::nullopt;
    return FrameSummary(run.live->feed.CountsAtEnd());
}
