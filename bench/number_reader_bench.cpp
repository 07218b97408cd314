// Texts per second through the number reader: the portable Extended
// arithmetic, and next to it (on x86-64) the x87 long double reader it
// replaced, over the same texts. Each text kind takes a different path:
// no scaling, an exact power, a division, a table power, two divisions.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "words/number_reader.h"
#ifdef SERIALDOTS_X87_REFERENCE
#include "x87_number_reader.h"
#endif

namespace {

struct TextKind {
    const char* name;
    std::vector<std::string> texts;
};

const std::vector<TextKind>& Kinds() {
    static const std::vector<TextKind> kinds = {
        {"integer", {"115200", "9600", "921600", "3000000"}},
        {"exact_power", {"1.152E5", "9.6E3", "9216E2", "3E6"}},
        {"fraction", {"1152d-1", "0.000123456789012345678", "2.5", "1.5"}},
        {"radix", {"&H1C200", "&B101", "&O17", "&HFFFFFFFF&&"}},
        {"large_power", {"123456789012345678E300", "1E4931", "7E1000", "9.9E4000"}},
        {"denormal", {"123456789012345678E-4950", "1E-4933", "5E-4940", "3.3E-4932"}},
    };
    return kinds;
}

template <typename Read>
void ReadTexts(benchmark::State& state, const TextKind& kind, Read read) {
    for (auto _ : state) {
        for (const std::string& text : kind.texts) benchmark::DoNotOptimize(read(text));
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kind.texts.size()));
}

void RegisterAll() {
    for (const TextKind& kind : Kinds()) {
        benchmark::RegisterBenchmark((std::string("Portable/") + kind.name).c_str(), [&kind](benchmark::State& state) {
            ReadTexts(state, kind, [](const std::string& text) { return NumberFromText(text); });
        });
#ifdef SERIALDOTS_X87_REFERENCE
        benchmark::RegisterBenchmark((std::string("X87/") + kind.name).c_str(), [&kind](benchmark::State& state) {
            ReadTexts(state, kind, [](const std::string& text) { return X87NumberFromText(text); });
        });
#endif
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
