// The label printer: a 4 x 6 inch label at 203 dpi with 20 text fields, 10
// barcodes, a QR code and an 800 x 400 ^GF graphic, read and drawn into its
// picture as serialdots-render and SAVE make it, next to painting the
// label's pixels once (the picture of a label already drawn). Goal: at most
// 20 ms, and at most 3 times the painting. Prints the ratio at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "printer/label_picture.h"
#include "printer/zpl.h"

namespace {

std::string Label() {
    std::string job = "^XA^PW812^LL1218^CI28";
    for (int i = 0; i < 20; ++i)
        job += "^FO" + std::to_string(20 + (i % 2) * 400) + "," + std::to_string(10 + (i / 2) * 40) + "^A0N," +
               std::to_string(24 + i % 3 * 6) + "^FDField " + std::to_string(i) + " Grüße 0123456789^FS";
    const char* codes[] = {"^BCN,60,Y^FD12345678", "^B3N,N,60^FDCODE39", "^BEN,60^FD590123412345",
                           "^B2N,60^FD1234567890", "^BAN,60^FDCODE93",  "^B8N,60^FD1234567",
                           "^BUN,60^FD01234567890", "^BKN,N,60^FD12345", "^BCN,60,N,N,N,A^FDLABEL-0042",
                           "^B7N,4,3^FDPDF417 data"};
    for (int i = 0; i < 10; ++i)
        job += "^BY2^FO" + std::to_string(20 + (i % 2) * 400) + "," + std::to_string(420 + (i / 2) * 90) + codes[i] +
               "^FS";
    job += "^FO600,880^BQN,2,5^FDQA,https://example.com/track/1234567890^FS";
    // 800 x 400 dots: 100 bytes a row of a pattern, in compressed hexadecimal.
    job += "^FO6,810^GFA,40000,40000,100,";
    for (int y = 0; y < 400; ++y) job += y % 4 == 0 ? std::string(":") : y % 4 == 1 ? "gAF0F0,\n" : "IFO0F0F0F!\n";
    job += "^FS^XZ";
    return job;
}

double labelSeconds = 0, paintSeconds = 0;

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const double seconds = run.cpu_accumulated_time / double(run.iterations);
            if (run.run_name.str().rfind("Zpl/", 0) == 0) labelSeconds = seconds;
            if (run.run_name.str().rfind("Floor/", 0) == 0) paintSeconds = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string job = Label();
    const Geometry geometry = LabelGeometry(203);
    const PrintedLabels once = PrintLabels(job, geometry);
    if (once.labels.size() != 1 || once.skipped != 0) {
        std::fprintf(stderr, "zpl_bench: the label did not print whole (%zu labels, %llu skipped)\n",
                     once.labels.size(), static_cast<unsigned long long>(once.skipped));
        for (const std::string& n : once.notices) std::fprintf(stderr, "%s\n", n.c_str());
        return 1;
    }
    benchmark::RegisterBenchmark("Zpl/label_4x6_203dpi_read_drawn_painted", [&](benchmark::State& state) {
        for (auto _ : state) {
            ZplPrinter printer(geometry.dpi, geometry.width);
            printer.Feed(job);
            const std::vector<PrintedLabel> labels = printer.TakeLabels();
            std::string picture = LabelPicture(labels.front(), geometry);
            benchmark::DoNotOptimize(picture.data());
        }
        state.counters["job_bytes"] = double(job.size());
        state.counters["things_drawn"] = double(once.labels.front().drawn.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Floor/paint_the_label_pixels_once", [&](benchmark::State& state) {
        for (auto _ : state) {
            std::string picture = LabelPicture(once.labels.front(), geometry);
            benchmark::DoNotOptimize(picture.data());
        }
    })->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (paintSeconds > 0)
        std::printf("label: %.2f ms, %.2f x painting its pixels once (goal: at most 20 ms and 3 x)\n",
                    labelSeconds * 1e3, labelSeconds / paintSeconds);
    return 0;
}
