// The window as an instrument on a printer's page, through the run's own
// handler as the window drives it (over the unit tests' recording shell and
// scripted device, onto a windowless surface):
//   Step/zoom_at_4, Step/scroll_at_4: the 576 x 3000-dot receipt of
//     receipt_stream.h shown at zoom 4, one step an iteration (a zoom step
//     between 3 and 4, or one notch of the wheel): the view, ViewOf from
//     the picture already drawn, the surface; the bytes are not decoded
//     again (goal: at most 5 ms a step);
//   Burst/line_on_roll/N/0, Burst/receipt_on_roll/N/1: a burst of one line
//     of text, or of the whole receipt, on a roll of N rows, as the window
//     takes it: the printer, the roll's picture painted where the burst
//     changed it, the history, the view, the surface;
//   Roll/window_rows/N/K, Roll/bands/N/K: the picture of that burst alone:
//     the 480 rows the window painted before, next to the bands painted
//     again and the window's view of them now.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../tests/unit/fake_device.h"
#include "display/pixel_buffer.h"
#include "display/surface.h"
#include "printer/roll_picture.h"
#include "receipt_stream.h"
#include "roll_oracles.h"
#include "run/roll_source.h"
#include "run/run.h"
#include "words/words.h"
#include "run/sources.h"

namespace {

using namespace receipt_stream;

const WindowHandle Handle = reinterpret_cast<WindowHandle>(std::uintptr_t(0x4242));

// A run in a window, driven event by event.
class Window {
public:
    explicit Window(const std::string& words) {
        DestroyCurrentSurface();
        CreateMemorySurface(SurfaceWidth, SurfaceHeight);
        ResetFakeDevices();
        run_ = std::make_unique<Run>(ReadOptions(OptionText(words.begin(), words.end())),
                                     WindowOutput(Handle, CurrentSurface()), MakePictureSource);
        Send(WM_INITDIALOG, reinterpret_cast<WParam>(Handle));
        Send(WM_SIZE, 0, LParam(620 | (500 << 16)));
    }
    ~Window() {
        Send(WM_DESTROY);
        run_.reset();
        DestroyCurrentSurface();
    }

    void Send(MessageId message, WParam wParam = 0, LParam lParam = 0) {
        MainDialogHandler(run_.get(), Handle, message, wParam, lParam);
    }
    // A burst is taken on the second tick after it arrived.
    void Burst(const std::string& bytes) {
        FakeDeviceNamed("COM7").Receive(bytes);
        Send(WM_TIMER, PollTimerId);
        Send(WM_TIMER, PollTimerId);
        FakeDeviceLog().clear();
    }
    void Key(ViewKey key) { Send(WM_VIEWKEY, WParam(key)); }
    void Wheel(int notches) { Send(WM_VIEWWHEEL, WParam(std::uint16_t(notches)), PositionParam(300, 240)); }
    const View& ViewState() const { return run_->view; }
    std::int64_t RollHeight() const { return dynamic_cast<const RollSource&>(*run_->source).roll.printer.Height(); }

private:
    std::unique_ptr<Run> run_;
};

// The receipt in the window, zoomed to 4 around the middle of the raster.
std::unique_ptr<Window> ReceiptAtZoom4() {
    auto window = std::make_unique<Window>("PORT=COM7 POS=ESCPOS");
    window->Burst(Receipt());
    for (int step = 0; step < 3; ++step) window->Key(ViewKey::ZoomIn);
    return window;
}

void BM_ZoomStep(benchmark::State& state) {
    const auto window = ReceiptAtZoom4();
    if (window->ViewState().zoom != 4) state.SkipWithError("not at zoom 4");
    bool in = false;
    for (auto _ : state) {
        window->Key(in ? ViewKey::ZoomIn : ViewKey::ZoomOut);
        in = !in;
    }
    state.counters["page_rows"] = double(window->RollHeight());
}

void BM_ScrollStep(benchmark::State& state) {
    const auto window = ReceiptAtZoom4();
    window->Key(ViewKey::Top);
    window->Wheel(-20);  // into the page, where a notch either way moves it
    const std::int64_t top = window->ViewState().top;
    window->Wheel(1);
    if (window->ViewState().top == top || top == 0) state.SkipWithError("the wheel does not move the view");
    int notch = -1;
    for (auto _ : state) {
        window->Wheel(notch);
        notch = -notch;
    }
    state.counters["page_rows"] = double(window->RollHeight());
}

// Receipts until the roll is at least `rows` long.
std::string RollOf(std::int64_t rows) {
    const std::string receipt = Receipt();
    EscPosPrinter printer(PageWidth);
    std::string stream;
    while (printer.Height() < rows) {
        printer.Feed(receipt);
        stream += receipt;
    }
    return stream;
}

// The n-th burst: a line of text (kind 0) or the receipt (kind 1).
std::string Burst(std::int64_t kind, std::int64_t n) {
    static const std::string receipt = Receipt();
    return kind == 0 ? "line " + std::to_string(n) + " of the roll\n" : receipt;
}

void BM_BurstOnRoll(benchmark::State& state) {
    Window window("PORT=COM7 POS=ESCPOS");
    window.Burst(RollOf(state.range(0)));
    std::int64_t n = 0;
    for (auto _ : state) window.Burst(Burst(state.range(1), n++));
    state.counters["roll_rows_at_end"] = double(window.RollHeight());
}

// The printer's part of a burst, the same in both.
EscPosPrinter PrinterWithRoll(std::int64_t rows) {
    EscPosPrinter printer(PageWidth);
    printer.Feed(RollOf(rows));
    return printer;
}

void BM_WindowRows(benchmark::State& state) {
    EscPosPrinter printer = PrinterWithRoll(state.range(0));
    const Geometry geometry = PageGeometry();
    std::int64_t n = 0;
    for (auto _ : state) {
        printer.Feed(Burst(state.range(1), n++));
        benchmark::DoNotOptimize(EscPosWindowPicture(printer, geometry));
    }
}

void BM_Bands(benchmark::State& state) {
    EscPosPrinter printer = PrinterWithRoll(state.range(0));
    const Geometry geometry = PageGeometry();
    const std::int64_t held = PrinterRoll::PictureBytes / (PageWidth * std::int64_t(BytesPerPixel));
    EscPosRollPicture picture;
    std::int64_t n = 0;
    for (auto _ : state) {
        printer.Feed(Burst(state.range(1), n++));
        picture = DrawRollPicture(printer, geometry, std::max<std::int64_t>(0, printer.Height() - held), picture);
        View untouched;
        const ViewPlace place = PlaceView(untouched, picture.picture.width, picture.picture.height);
        benchmark::DoNotOptimize(ViewOf(picture.picture, place, SurfaceWidth, SurfaceHeight));
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("Step/zoom_at_4", BM_ZoomStep)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Step/scroll_at_4", BM_ScrollStep)->Unit(benchmark::kMicrosecond);
    for (const std::int64_t kind : {0, 1})
        for (const std::int64_t rows : {3000, 15000, 100000}) {
            const std::string what = kind == 0 ? "line" : "receipt";
            benchmark::RegisterBenchmark(("Burst/" + what + "_on_roll").c_str(), BM_BurstOnRoll)
                ->Args({rows, kind})
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("Roll/window_rows", BM_WindowRows)
                ->Args({rows, kind})
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("Roll/bands", BM_Bands)->Args({rows, kind})->Unit(benchmark::kMicrosecond);
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
