// The questions every source answers alike unless it knows better, and the
// one place where the settings pick the source.
#include "run/picture_source.h"

#include "display/inspect.h"
#include "display/pixel_buffer.h"
#include "run/burst_source.h"
#include "run/frame_source.h"
#include "run/label_source.h"
#include "run/panel_source.h"
#include "run/picture_file_source.h"
#include "run/text_source.h"
#include "run/roll_source.h"
#include "run/run_services.h"

std::string PictureSource::Inspected(Run& run, const std::string& bytes, RasterPoint at) {
    if (const auto found = ByteAtPixel(bytes, GeometryFor(run, bytes), at.x, at.y))
        return "  [" + InspectedText(bytes, *found) + "]";
    return "  [no dot]";
}

// A burst drawn larger than the raster is saved as the raster showed it.
Picture PictureSource::ToSave(const PictureBands& drawn) const {
    if (drawn.bands.size() == 1 && drawn.width == SurfaceWidth && drawn.height == SurfaceHeight)
        return drawn.bands.front();
    return UntouchedView(drawn, GrowsAtItsEnd());
}

std::unique_ptr<PictureSource> MakePictureSource(Run& run) {
    const Settings& settings = run.settings;
    if (!settings.panel.name.empty()) return std::make_unique<PanelSource>(run);
    if (settings.frames.text) return std::make_unique<TextSource>(run);
    if (settings.frames.byMarkers) return std::make_unique<PictureFileSource>(run);
    if (settings.frames.bytes > 0) return std::make_unique<FrameSource>(run);
    if (settings.geometry.layout == Layout::EscPos) return std::make_unique<RollSource>(settings.geometry.width);
    if (settings.geometry.layout == Layout::Zpl) return std::make_unique<LabelSource>(settings.geometry);
    return std::make_unique<BurstSource>();
}
