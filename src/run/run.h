// One run of the program. The words are read once, at start, into Settings;
// one Run owns those settings, the port, its picture source (the mode:
// bursts, live frames, the printer's roll; picture_source.h), the save
// policy and the output (the window, or no window with a line per saved
// picture on stdout) for the whole run, and is handed to everything that
// acts. Nothing reads a setting back from anywhere else.
//
// The handler (MainDialogHandler) is what the window's events drive: when
// the window is initialised it starts the poll timer, opens the port and
// shows the outcome in the caption; each tick hands the source its turn
// (a burst taken, the frame rate, the printer fed); a port that goes away
// is closed and looked for again on every tick; at the end it stops the
// timer and closes the port. What every mode shares stays here: the
// caption, the view and the history, saving, the port's life.
//   MainDialogHandler   the event handler, as the shell calls it
//   OpenSerialPort      opens the port and applies the settings
//   ApplyPortSettings   the six settings, in order
//   RunSummary          the line for the end of a run
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/surface.h"
#include "run/history.h"
#include "run/pane_text.h"
#include "run/view.h"
#include "serial/port.h"
#include "serial/recording.h"
#include "shell/messages.h"
#include "words/settings.h"

class PictureSource;

inline constexpr std::uintptr_t PollTimerId = 0xFFFFFEED;
inline constexpr std::uint32_t PollTimerPeriodMs = 250;

// Appended to the caption's base while a lost port is waited for.
inline constexpr const char* PortLostText = "  (port lost, waiting for it)";
// ... and for a pseudo-terminal named by its own number, which is not looked for.
inline constexpr const char* PortGoneText = "  (port lost)";

// Where the run shows what it does.
struct Output {
    WindowHandle window = nullptr;  // none: no window, and each saved picture is a line on stdout
    // Called from the port's thread when a frame is complete: the window's
    // WakeWindow, or the headless loop's own wake.
    void (*wake)(void* context) = nullptr;
    void* wakeContext = nullptr;
    // The window's surface, which the shell made and keeps as long as the
    // window: the pictures go there. None without a window.
    GraphicSurface* surface = nullptr;

    bool Headless() const { return window == nullptr; }
};

// The output of a run in a window: its pictures go to the window's surface,
// and its frames wake the window.
Output WindowOutput(WindowHandle window, GraphicSurface* surface);

// The caption, composed: the base (port and speed, or the failure to open),
// what follows it (the last burst, the frame rate, a lost port), and a note
// that a save failed where the caption is the only place to say so. One
// record, so nothing writes over what another part put there.
struct Caption {
    std::string title;      // the window's caption at initialisation
    std::string base;
    std::string status;     // the live picture's: "  (n bytes)", the frame rate, a lost port
    std::string stepped;    // in place of the status while an older picture is shown: "  (n bytes, k of N)"
    std::string note;
    std::string inspected;  // the inspector's: "  [byte N, bit B: 0xVV]"
    std::string guessed;    // POS=GUESS: "  [GUESS: POS=ROWS WIDTH=384, 93% sure]"
    std::string words;      // once a key turned them, the words in force: "  [POS=ROWS WIDTH=320]"
    std::string shown;      // the text last written
    // A note that goes by itself (Ctrl+S's "  (saved NAME)"): its text, and
    // when (FrameClockMs) the first tick after it takes it away, if it is
    // still the note then.
    struct PassingNote {
        std::string text;
        std::int64_t endsMs = 0;
    };
    std::optional<PassingNote> passing;
};

// How long Ctrl+S's "  (saved NAME)" stays in the caption.
inline constexpr std::int64_t SavedNoteMs = 3000;

// SAVE: where pictures go.
struct SavePolicy {
    std::string folder;  // empty: pictures are not saved; Ctrl+S saves into the current folder
    bool Saving() const { return !folder.empty(); }
};

struct Run {
    // `makeSource` picks the run's picture source from the settings
    // (MakePictureSource, run/sources.h): the run knows sources only by
    // their interface.
    using SourceMaker = std::unique_ptr<PictureSource> (*)(Run& run);
    Run(Settings words, Output where, SourceMaker makeSource);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    Settings settings;
    Output output;
    SavePolicy save;
    Caption caption;

    std::int32_t SerialPort = 0;  // 0 until OpenSerialPort hands one out (from `ports`), then non-zero even after a failed open
    bool PortLost = false;        // the device went away, or was not there at start; its name is tried again each tick
    bool PortGoneForGood = false; // lost under a name that only another device can take (PortNameMayReturn): not tried
    std::string ReceivedData;     // the newest burst or frame
    PictureBands picture;         // its picture, as drawn
    // A live frame of the general drawing goes to the window as its dots,
    // which the window paints where it shows them: the frame's own picture
    // is painted from them only when something asks for it (saving, the
    // view). Until then `picture` is an older one.
    std::shared_ptr<const PlacedDots> newestDots;
    // The dots shown before them: a grey or colour frame's pixel values
    // lend their memory to the next frame's once the window holds the
    // newest (made as PlacedDots of their own, so that their last holder
    // may take it).
    std::shared_ptr<const PlacedDots> retiredDots;
    // The newest picture and the one before, whose memory the next picture
    // takes once nobody shows it any more: frames come many a second.
    struct SharedPainting {
        std::shared_ptr<std::string> pixels;
        std::optional<std::int32_t> inkRows;  // as a Painting's (painter.h)
    } newest, retired;
    // Where the pictures come from, picked once from the settings.
    std::unique_ptr<PictureSource> source;
    // RECORD=FILE: the source's bytes as they arrive, with their times;
    // made at start (run/source_files.h), kept across a lost port's returns.
    std::unique_ptr<RecordingWriter> record;
    bool recordFailureTold = false;

    // The run's port table: its port, opened under SerialPort, with what the
    // last operation on it gave. Declared after what the port's bytes go to
    // (the frame feed, the recording), so that a port still open at the end
    // is closed before they go.
    PortTable ports;

    // The window as an instrument: the view of the picture, the last bursts
    // or frames, and which of them is shown while the user steps back.
    View view;
    History history;
    std::optional<std::size_t> stepped;  // an entry of the history; none: the newest, live
    PictureBands steppedPicture;          // its picture, drawn when stepped to

    // POS=GUESS: the last guess and the bytes it was made for (their count
    // and hash; with FRAME, their count alone: a stream of frames keeps its
    // geometry, and a guess takes longer than a frame).
    struct Guess {
        std::size_t bytes = 0;
        std::size_t hash = 0;
        Geometry geometry;
        double confidence = 0;
        bool made = false;
    } guess;

    // The status line (T, run/status_line.h): shown or not, the text drawn
    // last, and when the last bursts or frames came (FrameClockMs).
    struct StatusLine {
        bool shown = false;
        std::optional<PaneText> drawn;
        std::deque<std::int64_t> arrivals;
    } statusLine;

    // The hex view (H, run/hex_view.h): shown or not, the byte chosen in it,
    // its first row shown, and the text drawn last.
    struct HexView {
        bool shown = false;
        std::optional<std::uint64_t> chosen;
        std::int64_t top = 0;
        std::optional<PaneText> drawn;
    } hex;
};

// The event handler, as the shell calls it (`context` is the Run).
LResult MainDialogHandler(void* context, WindowHandle window, MessageId message, WParam wParam, LParam lParam);

// Opens and configures the port with the run's settings; 1 or 0. Why it
// failed is told to the user (TellUser) with the system's reason.
int OpenSerialPort(Run& run);

// Applies the six settings to the open port in order; false at the first
// failure, which it tells the user.
bool ApplyPortSettings(Run& run);

// The source's line for the end of a run (the frame counts of live frames);
// nothing for the others.
std::optional<std::string> RunSummary(const Run& run);

// The panes, the run's own (the status line, run/status_line.h and
// status_line.cpp; the hex view, run/hex_view.h and hex_view.cpp): what the
// handler calls as keys, the pointer and bursts come.
PaneText StatusLineText(Run& run);
void ToggleStatusLine(Run& run);
void UpdateStatusLine(Run& run);
void StatusArrival(Run& run);  // a burst or frame came, for the rate

PaneText HexViewText(Run& run);
void ToggleHexView(Run& run);
void UpdateHexView(Run& run);
void HexPointer(Run& run, PointerAction action, RasterPoint at);
bool HexArrow(Run& run, ViewKey key);
// The picture pixels (x, y) the chosen byte's bits draw, as the inspector
// names them: each one's ByteAtPixel is that byte. Empty with no byte
// chosen, or for a printer's page or a label, whose dots are drawn by
// commands, not by a byte's bits.
std::vector<RasterPoint> LitPixels(Run& run);
// The raster's picture (a PixelBuffer of the view at `place`) with the
// chosen byte's pixels lit: a dot orange, paper light orange.
void LightChosen(Run& run, std::string& raster, const ViewPlace& place);
