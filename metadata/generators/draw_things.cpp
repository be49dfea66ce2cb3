/*
 * Splits a description into line views, searches backwards for the settings line, then forwards
 * for the negative prompt above it, and joins the lines between those two indexes. The views point
 * into the caller's text, which must stay alive during the call.
 */
#include <vector>

#include "metadata/generators/description_generators.h"
#include "metadata/generators/generator_parsers.h"

namespace viewer {

namespace {

constexpr std::u16string_view kSettingsPrefix = u"Steps: ";
constexpr char16_t kNegativeMark = u'-';

// Lines as WebUI's infotext splits them: at LF, one CR before it dropped.
std::vector<std::u16string_view> splitLines(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    // Empty text still gives one empty line, and a final LF gives an empty last line.
    for (;;) {
        const std::size_t lf = text.find(u'\n');
        std::u16string_view line = text.substr(0, lf);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::u16string_view::npos) return lines;
        text.remove_prefix(lf + 1);
    }
}

// The flag, not an empty target, marks the first line, so a leading blank line keeps its LF.
void appendLine(std::u16string& to, std::u16string_view line, bool first) {
    if (!first) to += u'\n';
    to += line;
}

}  // namespace

GenerationInfo readDrawThingsDescription(std::u16string_view description) {
    GenerationInfo info;
    info.generator = kDrawThingsGenerator;
    const std::vector<std::u16string_view> lines = splitLines(description);
    std::size_t settings = lines.size();
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (lines[i].starts_with(kSettingsPrefix)) {
            settings = i;
            break;
        }
    }
    if (settings == lines.size()) {
        info.prompt = description;
        return info;
    }
    // Stays equal to the settings index when no line has the mark, which leaves the negative
    // prompt empty.
    std::size_t negative = settings;
    for (std::size_t i = 0; i < settings; ++i) {
        if (!lines[i].empty() && lines[i].front() == kNegativeMark) {
            negative = i;
            break;
        }
    }
    for (std::size_t i = 0; i < negative; ++i) appendLine(info.prompt, lines[i], i == 0);
    for (std::size_t i = negative; i < settings; ++i) {
        appendLine(info.negativePrompt, i == negative ? lines[i].substr(1) : lines[i], i == negative);
    }
    readWebUiSettingsLine(lines[settings], info.settings);
    return info;
}

}  // namespace viewer
