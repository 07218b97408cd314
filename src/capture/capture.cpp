// Which form a capture is, from its first bytes.
#include "capture/capture.h"

#include <cstring>

namespace capture {

std::unique_ptr<CaptureReader> OpenCapture(std::unique_ptr<std::istream> in, std::string& problem) {
    char head[16] = {};
    in->read(head, sizeof head);
    const std::size_t got = std::size_t(in->gcount());
    in->clear();
    in->seekg(0);
    if (got >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0) {
        auto session = OpenSigrokSession(std::move(in), problem);
        if (!session) problem = "a zip but no sigrok session: " + problem;
        return session;
    }
    std::size_t first = 0;
    if (got >= 3 && static_cast<unsigned char>(head[0]) == 0xEF) first = 3;  // a byte order mark
    while (first < got && (head[first] == ' ' || head[first] == '\t' || head[first] == '\r' || head[first] == '\n'))
        ++first;
    if (first < got && head[first] == '$') return OpenVcd(std::move(in), problem);
    if (first < got && (head[first] == 'T' || head[first] == '"')) return OpenAnalyzerCsv(std::move(in), problem);
    problem = got == 0 ? "not a capture: the file is empty"
                       : "not a capture: neither a sigrok session (.sr), a VCD nor an analyzer's CSV export";
    return nullptr;
}

}  // namespace capture
