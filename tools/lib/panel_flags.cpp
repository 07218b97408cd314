#include "panel_flags.h"

#include <algorithm>
#include <cctype>

#include "geometry_flags.h"
#include "words/words.h"

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

std::vector<std::string> PanelFlagsWithValue() { return {"--panel", "--xoff", "--yoff", "--rotate", "--gap"}; }

bool PanelRequested(const std::vector<CommandLineItem>& items) {
    return std::any_of(items.begin(), items.end(), [](const CommandLineItem& item) { return item.option == "--panel"; });
}

std::optional<PanelRequest> ReadPanelFlags(const std::vector<CommandLineItem>& items,
                                           std::vector<CommandLineItem>& rest, std::string& error) {
    const std::vector<std::string> panelFlags = PanelFlagsWithValue(), geometryFlags = GeometryFlagsWithValue(),
                                   geometrySwitches = GeometryFlagsWithoutValue();
    std::vector<OptionWord> words;
    for (const CommandLineItem& item : items) {
        const bool switchFlag = Contains(geometrySwitches, item.option);
        if (!Contains(panelFlags, item.option) && !Contains(geometryFlags, item.option) && !switchFlag) {
            rest.push_back(item);
            continue;
        }
        // --layout is POS; every other flag is its word.
        const std::string name = item.option == "--layout" ? "POS" : Upper(item.option.substr(2));
        const std::string word = name + "=" + (switchFlag ? "1" : item.value);
        words.push_back(OptionWord{Upper(word), word});
    }
    const Settings settings = ReadOptionWords(words);
    if (!settings.Refusal.empty()) {
        error = settings.Refusal;
        return std::nullopt;
    }
    return PanelRequest{settings.panel, settings.geometry.scale, settings.frames.gapMs};
}
