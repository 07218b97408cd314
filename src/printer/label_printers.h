// The label languages' table: the one place where a geometry's label layout
// (IsLabelLayout) picks its printer. Above every language, so that none of
// them, nor the face they share (label_printer.h), needs the others.
#pragma once

#include <memory>

#include "display/geometry.h"
#include "printer/label_printer.h"

// The printer of the geometry's label layout, at its DPI, WIDTH as the
// label's width until the job gives one.
std::unique_ptr<LabelPrinter> MakeLabelPrinter(const Geometry& geometry);
