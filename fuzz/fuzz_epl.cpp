// Whole EPL2 jobs through the printer: line_labels_fuzz.h.
#include "line_labels_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return line_labels_fuzz::Run(Layout::Epl, data, size);
}
