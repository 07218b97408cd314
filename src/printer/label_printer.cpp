#include "printer/label_printer.h"

#include "printer/epl.h"
#include "printer/tspl.h"
#include "printer/cpcl.h"
#include "printer/dymo.h"
#include "printer/zpl.h"

std::unique_ptr<LabelPrinter> MakeLabelPrinter(const Geometry& geometry) {
    switch (geometry.layout) {
        case Layout::Epl: return std::make_unique<EplPrinter>(geometry.dpi, geometry.width);
        case Layout::Tspl: return std::make_unique<TsplPrinter>(geometry.dpi, geometry.width);
        case Layout::Dymo: return std::make_unique<DymoPrinter>(geometry.dpi, geometry.width);
        case Layout::Cpcl: return std::make_unique<CpclPrinter>(geometry.dpi, geometry.width);
        case Layout::Zpl:
        default: return std::make_unique<ZplPrinter>(geometry.dpi, geometry.width);
    }
}

const LabelDrawn* LabelDotSource(const PrintedLabel& label, std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= label.dots.Across() || y >= label.dots.Down() || !label.dots.At(x, y)) return nullptr;
    for (auto it = label.drawn.rbegin(); it != label.drawn.rend(); ++it)
        if (x >= it->left && x < it->right && y >= it->top && y < it->bottom) return &*it;
    return nullptr;
}
