// Stable Diffusion WebUI infotext: prompt lines, an optional "Negative prompt:"
// block and a final "Steps: ..." line of comma-separated key: value pairs.
//
// Everything works on views into the input; only the prompts, keys and values
// that end up in the result are copied.
#include "metadata/generators/generator_parsers.h"

#include "core/text.h"

namespace viewer {

namespace {

constexpr std::u16string_view kWebUiGenerator = u"Stable Diffusion WebUI";
// The settings line is recognised by this prefix of its trimmed form, the
// space included and case-sensitive.
constexpr std::u16string_view kSettingsPrefix = u"Steps: ";
constexpr std::u16string_view kNegativePrefix = u"Negative prompt:";
// A quoted value longer than this is kept raw: it is the same ceiling the
// JSON reader applies to whole metadata texts, and no PNG or EXIF text the
// readers hand over is longer anyway.
constexpr std::size_t kMaxQuotedValueUnits = kMaxJsonTextUnits;

std::u16string_view trimView(std::u16string_view s) {
    std::size_t begin = 0;
    while (begin < s.size() && isAsciiWhitespace(s[begin])) ++begin;
    std::size_t end = s.size();
    while (end > begin && isAsciiWhitespace(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// One line as the infotext model sees it: a single CR before the LF belongs
// to a CR LF line end; any other CR is part of the text.
std::u16string_view stripLineEnd(std::u16string_view line) {
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    return line;
}

struct SettingsLine {
    std::size_t start = 0;  // offset of the line in the text
    std::u16string_view line;
};

// The last line whose trimmed form starts with "Steps: ". Walking backwards
// finds it without splitting the whole text; an earlier "Steps: " line is
// ordinary prompt text.
std::optional<SettingsLine> findSettingsLine(std::u16string_view text) {
    std::size_t end = text.size();
    for (;;) {
        const std::size_t lf = end == 0 ? std::u16string_view::npos : text.rfind(u'\n', end - 1);
        const std::size_t start = lf == std::u16string_view::npos ? 0 : lf + 1;
        const std::u16string_view line = stripLineEnd(text.substr(start, end - start));
        if (trimView(line).starts_with(kSettingsPrefix)) return SettingsLine{start, line};
        if (lf == std::u16string_view::npos) return std::nullopt;
        end = lf;
    }
}

// Fills prompt and negative prompt from the lines before the settings line.
void readPrompts(std::u16string_view block, GenerationInfo& info) {
    std::u16string* target = &info.prompt;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t lf = block.find(u'\n', pos);
        const std::size_t end = lf == std::u16string_view::npos ? block.size() : lf;
        std::u16string_view line = stripLineEnd(block.substr(pos, end - pos));
        // Only a line that starts in column 0 switches; the switch is one-way.
        if (line.starts_with(kNegativePrefix)) {
            line.remove_prefix(kNegativePrefix.size());
            target = &info.negativePrompt;
        }
        // A separator only after text, so leading empty lines vanish.
        if (!target->empty()) target->push_back(u'\n');
        target->append(line);
        if (lf == std::u16string_view::npos) break;
        pos = lf + 1;
    }
    info.prompt = trimWhitespace(info.prompt);
    info.negativePrompt = trimWhitespace(info.negativePrompt);
}

// A quoted value decodes as a JSON string only when the JSON reader takes the
// whole span; anything else (unterminated, unknown escape) is kept verbatim.
std::u16string quotedValue(std::u16string_view span) {
    if (span.size() <= kMaxQuotedValueUnits) {
        JsonCursor cursor{span.data(), span.size(), 0};
        const JsonPtr value = parseJsonValue(cursor, 0);
        if (value && value->kind() == JsonValue::Kind::String) {
            while (cursor.pos < cursor.length && isAsciiWhitespace(cursor.text[cursor.pos])) ++cursor.pos;
            if (cursor.pos == cursor.length) return std::u16string(value->string());
        }
    }
    return std::u16string(span);
}

}  // namespace

void readWebUiSettingsLine(std::u16string_view line, std::vector<SettingEntry>& settings) {
    std::size_t p = 0;
    for (;;) {
        while (p < line.size() && (line[p] == u' ' || line[p] == u',')) ++p;
        if (p >= line.size()) return;
        const std::size_t colon = line.find(u':', p);
        if (colon == std::u16string_view::npos) return;
        const std::u16string_view key = trimView(line.substr(p, colon - p));
        p = colon + 1;
        while (p < line.size() && line[p] == u' ') ++p;

        std::u16string value;
        if (p < line.size() && line[p] == u'"') {
            std::size_t q = p + 1;
            bool closed = false;
            while (q < line.size()) {
                if (line[q] == u'\\') {
                    // The escaped unit may be past the end; clamp below.
                    q += 2;
                    continue;
                }
                if (line[q] == u'"') {
                    ++q;
                    closed = true;
                    break;
                }
                ++q;
            }
            if (!closed) q = line.size();
            value = quotedValue(line.substr(p, q - p));
            p = q;
        } else {
            const std::size_t comma = line.find(u',', p);
            const std::size_t end = comma == std::u16string_view::npos ? line.size() : comma;
            value = std::u16string(trimView(line.substr(p, end - p)));
            p = end;
        }
        if (!key.empty() && settings.size() < kMaxListEntries) {
            settings.push_back(SettingEntry{std::u16string(key), std::move(value)});
        }
    }
}

std::optional<GenerationInfo> parseWebUiParameters(std::u16string_view text) {
    const std::optional<SettingsLine> settingsLine = findSettingsLine(text);
    if (!settingsLine) return std::nullopt;

    GenerationInfo info;
    info.generator = kWebUiGenerator;
    // The lines before the settings line end at the LF that precedes it.
    if (settingsLine->start > 0) readPrompts(text.substr(0, settingsLine->start - 1), info);
    readWebUiSettingsLine(settingsLine->line, info.settings);
    return info;
}

}  // namespace viewer
