// What the ZPL printer's public face (zpl.h) and its state (zpl_state.h)
// both speak of: the label's bounds (and, through printed_label.h, the
// label and what drew it). So neither header includes the other.
#pragma once

#include "display/geometry.h"
#include "printer/printed_label.h"

inline constexpr int ZplMaxWidth = LabelMaxWidth;
inline constexpr int ZplMaxLength = 32000;
inline constexpr int ZplMaxCopies = 1000;
