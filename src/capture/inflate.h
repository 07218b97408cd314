// A zip entry's deflated bytes inflated whole into a buffer of the size the
// zip's directory gives; the caller bounds that size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace capture {

// True when `in` inflates (raw deflate, no zlib header) to exactly
// `out.size()` bytes; `in` gets a few bytes of padding at its end.
bool InflateRaw(std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out);

}  // namespace capture
