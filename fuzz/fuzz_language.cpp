// POS=AUTO's detector over whole streams: the stream split into jobs, each
// job's first bytes given as they would arrive, a read at a time. A
// verdict once given must stay the same for every longer prefix and for
// the job's end, and none may wait past LanguageDetectBytes.
// Input: one byte for the reads' length, then the stream, jobs split at
// each 0xFF 0xFE pair.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "printer/language.h"

namespace {

#define HARNESS __attribute__((no_sanitize("coverage")))

HARNESS void Job(std::string_view job, std::size_t read) {
    std::optional<LanguageVerdict> told;
    for (std::size_t n = 0;; n = std::min(job.size(), n + read)) {
        const LanguageVerdict verdict = DetectLanguage(job.substr(0, n), false);
        if (verdict.state == LanguageVerdict::State::NeedMore) {
            if (told || n >= LanguageDetectBytes) std::abort();
        } else if (told && !(*told == verdict)) {
            std::abort();
        } else {
            told = verdict;
        }
        if (n == job.size()) break;
    }
    const LanguageVerdict end = DetectLanguage(job, true);
    if (end.state == LanguageVerdict::State::NeedMore || (told && !(*told == end))) std::abort();
    if (end.state == LanguageVerdict::State::Known && LanguageName(end.language)[0] == '\0') std::abort();
    if (FirstBytesText(job).size() > 16 * 3 + 4) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t read = std::size_t(data[0] % 64) + 1;
    std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
    while (!stream.empty()) {
        const std::size_t split = stream.find("\xff\xfe");
        Job(stream.substr(0, split), read);
        if (split == std::string_view::npos) break;
        stream.remove_prefix(split + 2);
    }
    return 0;
}
