#include "run/sources.h"

#include "run/auto_source.h"
#include "run/burst_source.h"
#include "run/frame_source.h"
#include "run/label_source.h"
#include "run/panel_source.h"
#include "run/picture_file_source.h"
#include "run/roll_source.h"
#include "run/run.h"
#include "run/text_source.h"

std::unique_ptr<PictureSource> MakePictureSource(Run& run) {
    const Settings& settings = run.settings;
    if (!settings.panel.name.empty()) return std::make_unique<PanelSource>(run);
    if (settings.frames.text) return std::make_unique<TextSource>(run);
    if (settings.frames.byMarkers) return std::make_unique<PictureFileSource>(run);
    if (settings.frames.bytes > 0) return std::make_unique<FrameSource>(run);
    if (IsRollLayout(settings.geometry.layout)) return std::make_unique<RollSource>(settings.geometry);
    if (IsLabelLayout(settings.geometry.layout)) return std::make_unique<LabelSource>(settings.geometry);
    if (settings.geometry.layout == Layout::Auto) return std::make_unique<AutoSource>(settings.geometry);
    return std::make_unique<BurstSource>();
}
