#include "metadata/xmp_generation.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/text.h"
#include "metadata/generators/description_generators.h"

namespace viewer {

namespace {

constexpr std::u16string_view kIptcGenerator = u"IPTC";
// IPTC's digital source types (http://cv.iptc.org/newscodes/digitalsourcetype/)
// for pictures a model made or took part in.
constexpr std::array<std::u16string_view, 4> kGeneratedSourceTypes = {
    u"trainedAlgorithmicMedia", u"compositeWithTrainedAlgorithmicMedia", u"algorithmicMedia", u"compositeSynthetic"};

// A property as a value to use: written with the white space of a
// pretty-printed packet around it, and an empty one is as good as none.
std::optional<std::u16string> valueOf(const std::optional<std::u16string>& property) {
    if (!property) return std::nullopt;
    std::u16string value = trimWhitespace(*property);
    if (value.empty()) return std::nullopt;
    return value;
}

// The code of a source-type URI is its last path segment.
std::u16string lastPathSegment(std::u16string_view uri) {
    const std::size_t slash = uri.rfind(u'/');
    return std::u16string(slash == std::u16string_view::npos ? uri : uri.substr(slash + 1));
}

}  // namespace

std::optional<GenerationInfo> readDrawThingsXmp(const XmpProperties& xmp) {
    const std::optional<std::u16string> tool = valueOf(xmp.creatorTool);
    if (!tool || !tool->starts_with(kDrawThingsGenerator)) return std::nullopt;
    return readDrawThingsDescription(xmp.description ? std::u16string_view(*xmp.description) : std::u16string_view());
}

std::optional<GenerationInfo> readIptcAiXmp(const XmpProperties& xmp) {
    const std::optional<std::u16string> sourceTypeUri = valueOf(xmp.digitalSourceType);
    const std::optional<std::u16string> sourceType =
        sourceTypeUri ? std::optional(lastPathSegment(*sourceTypeUri)) : std::nullopt;
    const std::optional<std::u16string> system = valueOf(xmp.aiSystemUsed);
    const bool generated =
        sourceType && std::find(kGeneratedSourceTypes.begin(), kGeneratedSourceTypes.end(), *sourceType) !=
                          kGeneratedSourceTypes.end();
    if (!generated && !system) return std::nullopt;

    const std::optional<std::u16string> tool = valueOf(xmp.creatorTool);
    const std::optional<std::u16string> credit = valueOf(xmp.credit);
    GenerationInfo info;
    if (system) {
        info.generator = *system;
        if (const auto version = valueOf(xmp.aiSystemVersionUsed)) info.generator += u' ' + *version;
    } else {
        info.generator = tool ? *tool : credit ? *credit : std::u16string(kIptcGenerator);
    }
    if (xmp.aiPromptInformation) info.prompt = *xmp.aiPromptInformation;
    if (sourceType) info.settings.push_back({u"IPTC digital source type", *sourceType});
    if (tool) info.settings.push_back({u"XMP creator tool", *tool});
    if (credit) info.settings.push_back({u"Credit", *credit});
    return info;
}

}  // namespace viewer
