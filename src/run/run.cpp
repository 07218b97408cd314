// The run's handler and the operations it is made of. Each event is one
// short function over the Run; what differs between the modes is the
// run's picture source (picture_source.h), asked at each turn.
#include "run/run.h"

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "display/inspect.h"
#include "display/painter.h"
#include "display/pixel_buffer.h"
#include "display/png.h"
#include "display/viewport.h"
#include "picture/guess.h"
#include "picture/picture.h"
#include "run/live_frames.h"
#include "run/picture_source.h"
#include "run/run_services.h"
#include "run/saving.h"
#include "serial/failure_text.h"
#include "serial/port.h"
#include "shell/shell.h"
#include "words/geometry_words.h"

std::string NumberText(std::int64_t value) { return std::to_string(value); }

namespace {

// ------------------------------------------------------------------ caption

// The caption without a byte count, after the port was set up or failed.
// A source that made a name of its own (a pseudo-terminal) is shown by it.
std::string CaptionBaseFor(const Run& run, bool opened) {
    const std::string made = run.ports.PortMadeName(run.SerialPort);
    if (opened)
        return run.caption.title + " - Port: " + (made.empty() ? run.settings.PortName : made) + " , " +
               "Baudrate: " + NumberText(run.settings.BaudRate);
    return run.caption.title + " - Unable to open Comport: " + run.settings.PortName;
}

}  // namespace

// Writes the composed caption.
void ShowCaption(Run& run, bool always) {
    const Caption& c = run.caption;
    const std::string text = c.base + (run.stepped ? c.stepped : c.status) + c.note + c.guessed + c.words + c.inspected;
    if (!always && text == run.caption.shown) return;
    run.caption.shown = text;
    if (run.output.window) WriteCaption(run.output.window, text);
    UpdateStatusLine(run);
    UpdateHexView(run);
}

// -------------------------------------------------------------- pictures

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

namespace {

// POS=GUESS: the guess for these bytes, made again only for other bytes.
const Run::Guess& GuessFor(Run& run, const std::string& bytes, const Geometry& given) {
    Run::Guess& kept = run.guess;
    const bool frames = run.settings.frames.bytes > 0;
    const std::size_t hash = frames ? 0 : std::hash<std::string_view>{}(bytes);
    if (kept.made && kept.bytes == bytes.size() && kept.hash == hash) return kept;
    const auto guesses = GuessGeometry(bytes, given, 1);
    kept = {bytes.size(), hash, guesses.empty() ? GuessedGeometry(bytes, given) : guesses.front().geometry,
            guesses.empty() ? 0.0 : guesses.front().confidence, true};
    return kept;
}

}  // namespace

Geometry GeometryFor(Run& run, const std::string& bytes) {
    const Geometry words = run.source->DrawnIn(run.settings);
    return words.guess ? GuessFor(run, bytes, words).geometry : words;
}

namespace {

// POS=GUESS: the caption names the guess the shown picture is drawn in.
void TellGuess(Run& run) {
    if (!run.settings.geometry.guess || ShownBytes(run).empty()) return;
    const Run::Guess& guess = GuessFor(run, ShownBytes(run), run.source->DrawnIn(run.settings));
    run.caption.guessed = "  [GUESS: " + GeometryWordsText(guess.geometry) + ", " +
                          NumberText(std::int64_t(guess.confidence * 100 + 0.5)) + "% sure]";
    ShowCaption(run, false);
}

}  // namespace

// A picture as the window shows it until the user moves the view: a
// printer's roll, its newest rows; a burst drawn larger than the raster,
// its top.
Picture UntouchedView(const PictureBands& picture, bool endIsNewest) {
    View untouched;
    untouched.endIsNewest = endIsNewest;
    const ViewPlace place = PlaceView(untouched, picture.width, picture.height);
    return std::make_shared<const std::string>(ViewOf(picture, place, SurfaceWidth, SurfaceHeight));
}

// "byte 12, bit 3: 0x08" for a dot; for a grey or colour pixel its bits or
// bytes: "byte 12, bits 4-7: 0x9A", "byte 12: 0x9A", "bytes 12-13: 0xF8 0x00".
std::string InspectedText(const std::string& bytes, const ByteAndBit& found, std::uint64_t base) {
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

namespace {

// The inspector's words for the dot under the pointer, or none.
void Inspect(Run& run) {
    std::string said;
    if (run.view.inspecting) {
        said = "  [no dot]";
        if (run.view.pointer) {
            const RasterPoint at = PicturePixel(run.view, *run.view.pointer);
            said = run.source->Inspected(run, ShownBytes(run), at);
        }
    }
    UpdateStatusLine(run);
    UpdateHexView(run);
    if (said == run.caption.inspected) return;
    run.caption.inspected = said;
    ShowCaption(run, false);
}

// A picture onto the run's surface, the window's.
void ShowOnSurface(const Run& run, const Picture& picture, ShowSteps steps,
                   std::optional<std::int32_t> inkRows = std::nullopt) {
    if (run.output.surface) run.output.surface->Show(picture, steps, inkRows);
}

}  // namespace

// The shown picture onto the window: as drawn, in the steps given, until the
// user has moved the view; then the part of it the view shows, in one step.
void ShowOnScreen(Run& run, ShowSteps steps) {
    if (!run.output.window) return;
    const PictureBands& picture = ShownPicture(run);
    const ViewPlace place = PlaceView(run.view, picture.width, picture.height);
    // A byte chosen in the hex view is lit on the view's copy.
    if (picture.bands.size() == 1 && ShowsAsDrawn(place, picture.width, picture.height) && !run.hex.chosen) {
        ShowOnSurface(run, picture.bands.front(), steps,
                      picture.bands.front() == run.newest.pixels ? run.newest.inkRows : std::nullopt);
    } else {
        std::string raster = ViewOf(picture, place, SurfaceWidth, SurfaceHeight);
        LightChosen(run, raster, place);
        ShowOnSurface(run, std::make_shared<const std::string>(std::move(raster)), ShowSteps::OneStep);
    }
    TellGuess(run);
    Inspect(run);
}

namespace {

// The newest burst or frame into the history; a position stepped to stays
// on its entry while older ones go. Only a source whose bytes alone cannot
// draw its picture again has the history keep the picture.
void Remember(Run& run) {
    HistoryEntry entry{run.ReceivedData, run.source->KeepsPictures() ? NewestPicture(run) : PictureBands{}};
    run.source->Remembered(entry);
    const std::size_t dropped = run.history.Add(std::move(entry));
    StatusArrival(run);
    if (!run.stepped) return;
    *run.stepped = *run.stepped > dropped ? *run.stepped - dropped : 0;
    run.caption.stepped = "  (" + NumberText(std::int64_t(ShownBytes(run).size())) + " bytes, " +
                          NumberText(std::int64_t(*run.stepped + 1)) + " of " +
                          NumberText(std::int64_t(run.history.Size())) + run.history.At(*run.stepped).note + ")";
    ShowCaption(run, false);
}

}  // namespace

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
void ShowPainting(Run& run, Painting painting, ShowSteps steps) {
    run.retired =
        std::exchange(run.newest, {std::make_shared<std::string>(std::move(painting.pixels)), painting.inkRows});
    ShowBands(run, Picture(run.newest.pixels), steps);
}

// A live frame's dots (or grey or colour pixel values), shown as they are while the window shows the newest
// picture as drawn: the window paints them where it shows them. False when
// they must be painted first: another drawing, an older picture or a moved
// view on the screen.
bool ShowAsDots(Run& run, const Geometry& geometry) {
    if (run.stepped || run.hex.chosen) return false;
    if (!ShowsAsDrawn(PlaceView(run.view, SurfaceWidth, SurfaceHeight), SurfaceWidth, SurfaceHeight)) return false;
    // A frame larger than the raster is drawn whole, to be scrolled.
    const PictureSize size = WholePictureSize(run.ReceivedData, geometry);
    if (size.width != SurfaceWidth || size.height != SurfaceHeight) return false;
    PixelImage spare;
    if (const auto retired = std::exchange(run.retiredDots, nullptr); retired && retired.use_count() == 1)
        spare = std::move(const_cast<PlacedDots&>(*retired).image);
    auto dots = PlacePictureDots(run.ReceivedData, geometry, std::move(spare));
    if (!dots) return false;
    // The pictures painted before go: nothing paints over them any more.
    run.newest = {};
    run.retired = {};
    const bool values = dots->scale > 0;
    auto before = std::exchange(run.newestDots, std::make_shared<PlacedDots>(std::move(*dots)));
    // Only pixel values lend their memory: a frame's dots are a small mask.
    if (values) run.retiredDots = std::move(before);
    Remember(run);
    if (run.output.window) {
        if (run.output.surface) run.output.surface->ShowDots(run.newestDots);
        TellGuess(run);
        Inspect(run);
    }
    return true;
}

namespace {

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
        run.steppedPicture = run.source->KeepsPictures()
                                 ? entry.picture
                                 : Picture(std::make_shared<const std::string>(
                                       RedrawWholePicture(entry.bytes, GeometryFor(run, entry.bytes), {}).pixels));
        run.caption.stepped = "  (" + NumberText(std::int64_t(entry.bytes.size())) + " bytes, " +
                              NumberText(std::int64_t(*run.stepped + 1)) + " of " + NumberText(std::int64_t(count)) +
                              entry.note + ")";
    }
    ShowCaption(run);
    ShowOnScreen(run, ShowSteps::OneStep);
}

// ------------------------------------------------------------ live words

struct TurnKey {
    ViewKey key;
    GeometryTurn turn;
};
constexpr TurnKey TurnKeys[] = {
    {ViewKey::WidthLess, GeometryTurn::WidthLess},     {ViewKey::WidthMore, GeometryTurn::WidthMore},
    {ViewKey::WidthLess8, GeometryTurn::WidthLess8},   {ViewKey::WidthMore8, GeometryTurn::WidthMore8},
    {ViewKey::SkipLess, GeometryTurn::SkipLess},       {ViewKey::SkipMore, GeometryTurn::SkipMore},
    {ViewKey::NextLayout, GeometryTurn::NextLayout},   {ViewKey::FlipBits, GeometryTurn::FlipBits},
    {ViewKey::FlipInvert, GeometryTurn::FlipInvert},   {ViewKey::NextPixel, GeometryTurn::NextPixel},
    {ViewKey::PreviousPixel, GeometryTurn::PreviousPixel}, {ViewKey::ScaleUp, GeometryTurn::ScaleUp},
    {ViewKey::ScaleDown, GeometryTurn::ScaleDown},
};

bool IsWordKey(ViewKey key) {
    return key == ViewKey::GuessNow || key == ViewKey::PrintWords ||
           std::any_of(std::begin(TurnKeys), std::end(TurnKeys), [&](const TurnKey& t) { return t.key == key; });
}

// The command line that gives the picture shown: the port, its speed and
// the words in force (with FRAME, QUEUE and SAVE when they were given).
std::string CommandLineOf(Run& run) {
    const Settings& s = run.settings;
    std::string line = "serialdots PORT=" + s.PortName + " BAUD=" + NumberText(s.BaudRate) + " " +
                       GeometryWordsText(s.geometry.guess ? GeometryFor(run, ShownBytes(run)) : s.geometry);
    if (s.QueueBytes != DefaultQueueBytes) line += " QUEUE=" + NumberText(s.QueueBytes);
    if (s.frames.bytes > 0) line += " FRAME=" + NumberText(s.frames.bytes);
    if (!s.SaveFolder.empty()) line += " SAVE=" + s.SaveFolder;
    return line;
}

// The words turned: the picture shown drawn again from its bytes in them
// (the newest, or the one stepped to), and the next bursts drawn in them
// too. Nothing is written to the port.
void ApplyWords(Run& run, const Geometry& words) {
    run.settings.geometry = words;
    run.guess = {};
    run.caption.guessed.clear();
    const std::string& bytes = ShownBytes(run);
    const Geometry drawn = GeometryFor(run, bytes);
    run.caption.words = "  [" + GeometryWordsText(drawn) + "]";
    Painting painting = RedrawWholePicture(bytes, drawn, {});
    if (run.stepped) {
        run.steppedPicture = Picture(std::make_shared<const std::string>(std::move(painting.pixels)));
    } else {
        run.newestDots.reset();
        run.retired = {};
        run.newest = {std::make_shared<std::string>(std::move(painting.pixels)), painting.inkRows};
        run.picture = Picture(run.newest.pixels);
    }
    ShowCaption(run);
    ShowOnScreen(run, ShowSteps::OneStep);
}

// A key of the live words. The printer's page is drawn by the printer's
// own commands, which no word turns: the caption says so for a moment.
void OnWordKey(Run& run, ViewKey key) {
    if (key == ViewKey::PrintWords) {
        const std::string line = CommandLineOf(run);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        if (run.output.window) CopyToClipboard(run.output.window, line);
        return;
    }
    if (run.source->KeepsPictures() || IsRollLayout(run.settings.geometry.layout)) {
        run.caption.note = "  (a printer's page takes no live words)";
        run.caption.passing = Caption::PassingNote{run.caption.note, FrameClockMs() + SavedNoteMs};
        ShowCaption(run);
        return;
    }
    const Geometry shown = GeometryFor(run, ShownBytes(run));
    if (key == ViewKey::GuessNow) {
        const auto guesses = GuessGeometry(ShownBytes(run), shown, 1);
        if (guesses.empty()) return;
        ApplyWords(run, guesses.front().geometry);
        run.caption.words = "  [" + GeometryWordsText(guesses.front().geometry) + ", guessed " +
                            NumberText(std::int64_t(guesses.front().confidence * 100 + 0.5)) + "% sure]";
        ShowCaption(run);
        return;
    }
    for (const TurnKey& t : TurnKeys)
        if (t.key == key) return ApplyWords(run, TurnGeometry(shown, t.turn));
}

void OnViewKey(Run& run, ViewKey key) {
    if (IsWordKey(key)) return OnWordKey(run, key);
    if (key == ViewKey::StatusLine) return ToggleStatusLine(run);
    if (key == ViewKey::HexView) return ToggleHexView(run);
    if (HexArrow(run, key)) return;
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

}  // namespace

// The picture as shown and the bytes that made it, into `folder`. It runs
// after the picture is shown, so saving never delays it; a failure is told
// and never stops the run. The name keeps the moment the picture was drawn
// (`when`), not the end of its present, which may wait for the display, nor
// the end of painting the saved picture: live frames saved a second apart
// by the run's clock are a second apart by their names, however loaded the
// machine. Returns the PNG's path, or nothing when it was not saved.
std::optional<std::string> SavePicture(Run& run, const std::string& folder, const std::string& bytes,
                                       const Picture& picture, std::string_view mark,
                                       std::chrono::system_clock::time_point when) {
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
void SaveNewest(Run& run, std::chrono::system_clock::time_point when) {
    SavePicture(run, run.save.folder, run.ReceivedData, run.source->ToSave(NewestPicture(run)), "", when);
}

namespace {

// Ctrl+S: the picture shown, an older one while the user steps back. A key
// that seemed to do nothing would be pressed again: the caption names the
// picture for a few seconds, stderr both files.
void SaveShownPicture(Run& run) {
    const auto png = SavePicture(run, run.save.folder, ShownBytes(run), run.source->ToSave(ShownPicture(run)));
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

// ------------------------------------------------------------------- port

// What the run asks of a source each time it opens, before anything is
// read: the recording's tap (RECORD), what the picture source asks of it
// and the printer's answers (ANSWER).
void StartSource(Run& run) {
    if (run.record)
        run.ports.TapPort(run.SerialPort, ByteSink{[](void* writer, const std::uint8_t* bytes, std::size_t count) {
                                             static_cast<RecordingWriter*>(writer)->Write(bytes, count);
                                             return true;  // written through: it never holds the reader back
                                         },
                                         run.record.get()});
    run.source->Opened(run);
    if (run.settings.Answer && !run.ports.AnswerPort(run.SerialPort, AnswerLanguageOf(run.settings.geometry)))
        TellUser(run.settings.PortName + ": cannot answer status requests: only listen: and pty sources are written to");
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
    {SourceEvent::CaptureEnded, ": ", ""},
    {SourceEvent::ClosedForWaitingClient, ": closed the connection from ",
     ": nothing received for 5 s while another client waits"},
    {SourceEvent::ClosedTricklingForWaitingClient, ": closed the connection from ",
     ": fewer than 512 bytes in 5 s while another client waits (a trickle holds the printer)"},
};

}  // namespace

void TellNotices(Run& run) {
    for (const SourceNotice& notice : run.ports.TakePortNotices(run.SerialPort)) {
        run.source->Noticed(notice);
        for (const NoticeWords& words : NoticeSentences)
            if (words.event == notice.event)
                TellUser(run.settings.PortName + words.before + notice.peer + run.source->NoticeWords(notice) + words.after);
    }
    run.source->NoticesTaken(run);
    if (run.record && !run.record->Failure().empty() && !std::exchange(run.recordFailureTold, true))
        TellUser("RECORD=" + run.settings.RecordFile + ": not written from here on: " + run.record->Failure());
}

// The device went away and all it received has been shown: close it at
// once, so that the system can give its name to the device when it returns.
// A pseudo-terminal named by its number is not looked for: the number goes
// to the next terminal opened, and that one would be a stranger's.
void LosePort(Run& run) {
    run.ports.ClosePort(run.SerialPort);
    run.PortLost = true;
    run.PortGoneForGood = !PortNameMayReturn(run.settings.PortName);
    run.caption.status = run.PortGoneForGood ? PortGoneText : PortLostText;
    run.caption.note.clear();
    ShowCaption(run);
    TellUser(run.settings.PortName + (run.PortGoneForGood
                                          ? ": gone; not looked for: a pseudo-terminal's number goes to the next "
                                            "terminal opened (a link to it is looked for)"
                                          : ": gone, waiting for it to come back"));
    run.source->Lost(run);
}

namespace {

// Each tick while the port is lost: look for the name, open it, apply the
// same settings as at start. A device that refuses a setting is taken as at
// start: the failure caption, and it stays open as it is.
void TryPortAgain(Run& run) {
    if (run.PortGoneForGood || !PortMayBePresent(run.settings.PortName)) return;
    if (!run.ports.OpenPort(run.SerialPort, run.settings.PortName, run.settings.bus)) return;
    run.PortLost = false;
    StartSource(run);
    TellUser(run.settings.PortName + ": back");
    run.caption.base = CaptionBaseFor(run, ApplyPortSettings(run));
    run.caption.status.clear();
    ShowCaption(run);
    run.source->Started(run);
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
    // it could not be opened until then; not a pseudo-terminal's number,
    // which only a stranger's terminal would take.
    run.PortLost = !run.ports.PortIsOpen(run.SerialPort) && OpenMaySucceedLater(run.ports.LastPortFailure()) &&
                   PortNameMayReturn(run.settings.PortName);
    // A name the source made (a pseudo-terminal's) is what the writer needs.
    if (const std::string made = run.ports.PortMadeName(run.SerialPort); !made.empty()) {
        std::printf("%s\n", made.c_str());
        std::fflush(stdout);
    }
    run.source->Started(run);
}

}  // namespace

namespace {

// With only the original program's words (the exact drawing, the default
// QUEUE) the caption keeps its original form; what a burst lost is said on
// stderr alone.
bool CaptionSaysLoss(const Run& run) {
    return !run.settings.geometry.exact || run.settings.QueueBytes != DefaultQueueBytes;
}

}  // namespace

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

namespace {

// Each tick: the look for a lost port, or the source's turn, and then
// whether the port has gone. A port that is back is counted from the next
// tick on, when its reader has taken in what was waiting.
void OnTimer(Run& run) {
    EndPassingNote(run);
    TellNotices(run);
    UpdateStatusLine(run);
    if (run.PortLost) return TryPortAgain(run);
    run.source->Tick(run);
    if (run.ports.PortGone(run.SerialPort)) LosePort(run);
}

// On Windows the bytes of live frames, and of the sources that have no
// driver's queue (sockets, pipes, a recording), are taken on the loop's idle
// turns; a serial port in the burst mode has nothing to pump.
void OnEnterIdle(Run& run) {
    if (run.ports.PortIsOpen(run.SerialPort) && run.source->Pumped()) run.ports.PumpPort(run.SerialPort);
}

void OnDestroy(Run& run, WindowHandle window) {
    if (window) StopWindowTimer(window, PollTimerId);
    if (run.SerialPort != 0) run.ports.ClosePort(run.SerialPort);
    run.source->Ended(run);
}

}  // namespace

Output WindowOutput(WindowHandle window, GraphicSurface* surface) {
    return Output{window, [](void* handle) { WakeWindow(static_cast<WindowHandle>(handle)); }, window, surface};
}

Run::Run(Settings words, Output where, SourceMaker makeSource)
    : settings(std::move(words)), output(where),
      picture(std::make_shared<const std::string>(BlankPixelBuffer(SurfaceWidth, SurfaceHeight, BackgroundColour))) {
    save.folder = settings.SaveFolder;
    source = makeSource(*this);
    // Only a printer's roll grows at its end; a burst drawn taller than the
    // raster is shown from its top.
    view.endIsNewest = source->GrowsAtItsEnd();
}

Run::~Run() = default;

// The questions every source answers alike unless it knows better: the
// run's own drawing of its bytes.
std::string PictureSource::Inspected(Run& run, const std::string& bytes, RasterPoint at) {
    if (const auto found = ByteAtPixel(bytes, GeometryFor(run, bytes), at.x, at.y))
        return "  [" + InspectedText(bytes, *found) + "]";
    return "  [no dot]";
}

// A burst drawn larger than the raster is saved as the raster showed it.
Picture PictureSource::ToSave(const PictureBands& drawn) const {
    if (drawn.bands.size() == 1 && drawn.width == SurfaceWidth && drawn.height == SurfaceHeight)
        return drawn.bands.front();
    return UntouchedView(drawn, GrowsAtItsEnd());
}

int OpenSerialPort(Run& run) {
    run.SerialPort = run.ports.AllocatePortNumber();
    if (!run.ports.OpenPort(run.SerialPort, run.settings.PortName, run.settings.bus)) {
        TellUser(PortFailureText(run.settings.PortName, run.ports.LastPortFailure()));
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
        if (run.ports.SetPortOption(run.SerialPort, option, value)) continue;
        TellUser(PortFailureText(run.settings.PortName, run.ports.LastPortFailure(), run.settings.BaudWord));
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
        case WM_FRAMEREADY: run.source->Woken(run); break;
        case WM_ENTERIDLE: OnEnterIdle(run); break;
        case WM_VIEWKEY: OnViewKey(run, ViewKey(wParam)); break;
        case WM_VIEWWHEEL: OnViewWheel(run, wParam, lParam); break;
        case WM_VIEWPOINTER: OnViewPointer(run, wParam, lParam); break;
        case WM_PANEPOINTER: HexPointer(run, PointerAction(wParam), {PositionX(lParam), PositionY(lParam)}); break;
        default: break;
    }
    // Always unhandled, so the window's default handling (painting the
    // surface, closing on the close command) follows.
    return 0;
}

std::optional<std::string> RunSummary(const Run& run) { return run.source->Summary(); }
