#include "printer/label_printers.h"

#include "printer/cpcl.h"
#include "printer/dymo.h"
#include "printer/epl.h"
#include "printer/tspl.h"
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
