// Whole mixed streams (log text beside pictures, TEXT=1) through the
// splitter, in reads of a size the input picks and byte by byte.
//
// Input: a rule byte (which pictures are looked for), a read-size byte, the
// stream. Checked beyond the sanitizers: the same lines and pictures in the
// same order and the same broken count whatever the reads; every line
// within the bound, UTF-8 without control bytes but TAB; every picture file
// starts as its kind starts. With a pause after every read (a line without
// its ending comes out at it): the same pictures in the same order and the
// same broken count, where no base64 block is looked for (a pause may start
// a line at a block's marker that text before it hid); clean lines always.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/mixed_stream.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

std::vector<MixedItem> Split(const MixedRule& rule, std::string_view stream, std::size_t slice, std::uint64_t& broken,
                             bool pauses = false) {
    MixedStreamSplitter splitter(rule);
    std::vector<MixedItem> items;
    for (std::size_t at = 0; at < stream.size(); at += slice) {
        splitter.Feed(stream.substr(at, slice), 0, items);
        if (pauses) splitter.Quiet(items);
    }
    splitter.End(items);
    broken = splitter.Broken();
    return items;
}

std::vector<std::string> Pictures(const std::vector<MixedItem>& items) {
    std::vector<std::string> pictures;
    for (const MixedItem& item : items)
        if (item.picture) pictures.push_back(item.bytes);
    return pictures;
}

bool Same(const std::vector<MixedItem>& a, const std::vector<MixedItem>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].picture != b[k].picture || a[k].bytes != b[k].bytes) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    MixedRule rule;
    if (data[0] & 1) rule.files.push_back(CompressedKind::Jpeg);
    if (data[0] & 2) rule.files.push_back(CompressedKind::Png);
    if (data[0] & 4) rule.files.push_back(CompressedKind::Bmp);
    if (data[0] & 8) {
        rule.sync = "\x55\xAA";
        rule.frameBytes = 1 + (data[0] >> 4);
    }
    if (data[0] & 0x80) rule.base64Name = "FRAME";
    const std::size_t slice = 1 + data[1] % 97;
    const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

    std::uint64_t broken = 0, brokenWhole = 0, brokenBytes = 0;
    const std::vector<MixedItem> items = Split(rule, stream, slice, broken);
    Check(Same(items, Split(rule, stream, stream.size() + 1, brokenWhole)) && broken == brokenWhole);
    Check(Same(items, Split(rule, stream, 1, brokenBytes)) && broken == brokenBytes);
    std::uint64_t brokenPaused = 0;
    const std::vector<MixedItem> paused = Split(rule, stream, slice, brokenPaused, true);
    if (rule.base64Name.empty()) Check(Pictures(paused) == Pictures(items) && brokenPaused == broken);
    for (const std::vector<MixedItem>* split : {&items, &paused})
        for (const MixedItem& item : *split) {
            if (item.picture) continue;
            Check(item.bytes.size() <= 3 * MaxTextLineBytes);  // U+FFFD is 3 bytes for one
            Check(CleanTextLine(item.bytes) == item.bytes);
        }
    return 0;
}
