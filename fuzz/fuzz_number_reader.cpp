// The portable number reader and the x87 long double reader side by side:
// the same 80 bits and the same speed for every text. Each input is read
// twice: as the text it is, and as a decimal built from its first ten bytes
// (an 18-digit mantissa and a power across the whole range), which reaches
// the far ends of the range much sooner than random text does.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "words/number_reader.h"
#include "x87_number_reader.h"

namespace {

void CompareReaders(std::string_view text) {
    const long double reference = X87NumberFromText(text);
    const Extended value = NumberFromText(text);
    if (!(EncodeExtended(value) == X87Bits(reference))) std::abort();
    if (RoundToInt32(value) != X87RoundToInt32(reference)) std::abort();
}

std::string DecimalFromBytes(const std::uint8_t* data, std::size_t size) {
    std::uint8_t bytes[10] = {};
    std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    std::uint64_t mantissa = 0;
    std::memcpy(&mantissa, bytes, 8);
    const int power = int((bytes[8] | (bytes[9] << 8)) % 9900) - 4960;
    std::string text = std::to_string(mantissa % 1000000000000000000u);
    if (bytes[9] & 0x80) text.insert(0, "-");
    return text + "E" + std::to_string(power);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CompareReaders(std::string_view(reinterpret_cast<const char*>(data), size));
    CompareReaders(DecimalFromBytes(data, size));
    return 0;
}
