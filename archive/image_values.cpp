/*
 * Turns the stored fields of one image into a duplicate-free list of values to count and filter
 * by, and its decimal settings into numbers. imageValuesOf drives it: has: states and generator
 * first, then LoRAs cut out of the prompt, then one pass over the settings, and last the tags of
 * what is left of the prompt. A Collector gathers everything and drops blanks and repeats, so the
 * order of the calls decides which spelling is kept and the order of the result.
 */
#include "archive/image_values.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "archive/wtf8.h"
#include "tags/prompt_tags.h"

namespace viewer {
namespace {

constexpr std::string_view kNovelAiGenerator = "NovelAI";

char foldByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `key` is folded, so `lowerName` must be given in lower case or it never matches. The size
// test comes first because std::equal here reads as many bytes of `lowerName` as `key` has.
bool keyIs(std::string_view key, std::string_view lowerName) {
    return key.size() == lowerName.size() &&
           std::equal(key.begin(), key.end(), lowerName.begin(), [](char a, char b) { return foldByte(a) == b; });
}

bool endsWithFolded(std::string_view text, std::string_view lowerSuffix) {
    return text.size() >= lowerSuffix.size() && keyIs(text.substr(text.size() - lowerSuffix.size()), lowerSuffix);
}

bool startsWithFolded(std::string_view text, std::string_view lowerPrefix) {
    return text.size() >= lowerPrefix.size() && keyIs(text.substr(0, lowerPrefix.size()), lowerPrefix);
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Collects the values of one image, each (kind, folded) once.
struct Collector {
    ImageValues out;

    // The first spelling wins: "Euler a" followed by "euler A" leaves one value, spelled "Euler
    // a". Blank text adds nothing, so callers need not test for it.
    void add(ValueKind kind, std::string_view spelling) {
        spelling = trimmed(spelling);
        if (spelling.empty()) return;
        std::string folded = foldedText(spelling);
        const bool seen = std::any_of(out.values.begin(), out.values.end(),
                                      [&](const ImageValue& v) { return v.kind == kind && v.folded == folded; });
        if (!seen) out.values.push_back({kind, std::string(spelling), std::move(folded)});
    }
    bool has(ValueKind kind) const {
        return std::any_of(out.values.begin(), out.values.end(), [&](const ImageValue& v) { return v.kind == kind; });
    }
    // Two different numbers under one key are both kept; only the same key and value together
    // count as a repeat.
    void addNumber(std::string_view key, double value) {
        std::string folded = foldedText(key);
        const bool seen = std::any_of(out.numbers.begin(), out.numbers.end(),
                                      [&](const ImageNumber& n) { return n.key == folded && n.value == value; });
        if (!seen) out.numbers.push_back({std::move(folded), value});
    }
};

// Every <lora:NAME:...> and <lyco:NAME:...> of a prompt, wherever it stands
// (WebUI reads them anywhere, not only as a piece of their own). Gives the
// prompt without them, so that "1girl <lora:x:1>" is the tag "1girl".
std::string addPromptLoras(Collector& values, std::string_view prompt) {
    std::string rest;
    std::size_t copied = 0;
    std::size_t at = 0;
    while ((at = prompt.find('<', at)) != std::string_view::npos) {
        // `at` steps past this '<' at once, so each `continue` below resumes behind it and the
        // loop cannot stall.
        const std::size_t open = at++;
        const std::string_view after = prompt.substr(at);
        if (!startsWithFolded(after, "lora:") && !startsWithFolded(after, "lyco:")) continue;
        const std::string_view body = after.substr(5);
        const std::size_t close = body.find('>');
        // With no '>' in the remainder, no later reference can close either, and the rest stays
        // prompt text.
        if (close == std::string_view::npos) break;
        const std::string_view inside = body.substr(0, close);
        // An inner '<' means the outer one was never closed: "<lora:a <lora:b:1>" gives only b,
        // found on a later turn, and "<lora:a " stays in the text.
        if (inside.find('<') != std::string_view::npos) continue;
        values.add(ValueKind::Lora, loraName(inside.substr(0, inside.find(':'))));
        rest.append(prompt.substr(copied, open - copied));
        // The 6 is '<' plus the five bytes of "lora:", the 1 is '>'. In "1girl <lora:x:1>", open
        // is 6 and close is 3, so copying resumes at 16, the end.
        copied = open + 6 + close + 1;
        at = copied;
    }
    rest.append(prompt.substr(copied));
    return rest;
}

// "name: hash, name: hash" as WebUI writes its "Lora hashes".
void addHashedLoras(Collector& values, std::string_view list) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        // The last colon parts name from hash, so a name may hold colons itself; an item without
        // one is taken whole.
        const std::size_t colon = item.rfind(':');
        values.add(ValueKind::Lora, loraName(item.substr(0, colon)));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
}

}  // namespace

// Works byte by byte, so the length stays the same and letters beyond ASCII are not folded: "É"
// and "é" remain two values.
std::string foldedText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = foldByte(c);
    return out;
}

std::string novelAiSourceOf(const std::vector<TextEntry>& texts) {
    for (const TextEntry& entry : texts) {
        if (entry.name == u"Source") return toWtf8(entry.text);
    }
    return {};
}

std::string loraName(std::string_view reference) {
    std::string_view name = trimmed(reference);
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    for (const std::string_view extension : {".safetensors", ".ckpt", ".pt", ".bin"}) {
        if (endsWithFolded(name, extension)) {
            name.remove_suffix(extension.size());
            // One extension at most is taken off: "x.pt.bin" becomes "x.pt".
            break;
        }
    }
    return std::string(trimmed(name));
}

// The form is checked by hand because from_chars alone would also take "1e5", "inf" or ".5".
bool readDecimal(std::string_view text, double& value) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t digitsFrom = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digitsFrom) return false;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fractionFrom = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == fractionFrom) return false;
    }
    if (i != text.size()) return false;
    // from_chars takes no '+', and reads without the locale's decimal point.
    const std::size_t from = text[0] == '+' ? 1 : 0;
    const auto [end, error] = std::from_chars(text.data() + from, text.data() + text.size(), value);
    // A well-formed number can still fail here, when it is out of range for a double.
    return error == std::errc() && end == text.data() + text.size();
}

ImageValues imageValuesOf(const SearchFieldsView& fields, std::string_view novelAiSource, bool failed) {
    Collector values;
    if (failed) values.add(ValueKind::Has, "error");
    // Without info the result holds at most the "error" state.
    if (!fields.hasInfo) return std::move(values.out);
    values.add(ValueKind::Has, "info");
    if (!trimmed(fields.negative).empty()) values.add(ValueKind::Has, "negative");
    values.add(ValueKind::Generator, fields.generator);
    const bool novelAi = fields.generator == kNovelAiGenerator;

    // The prompt's own spelling of a LoRA before the one of WebUI's hash list.
    const std::string tagText = addPromptLoras(values, fields.prompt);
    std::string_view width, height;
    bool sized = false;
    for (const auto& [key, value] : fields.settings) {
        if (keyIs(key, "model")) values.add(ValueKind::Model, value);
        if (keyIs(key, "sampler") || keyIs(key, "sampler_name")) values.add(ValueKind::Sampler, value);
        if (keyIs(key, "lora")) values.add(ValueKind::Lora, loraName(value));
        if (keyIs(key, "lora hashes")) addHashedLoras(values, value);
        // A blank size does not count, so width and height can still supply one below: 512 and 768
        // give "512x768".
        if (keyIs(key, "size") && !trimmed(value).empty()) {
            values.add(ValueKind::Size, value);
            sized = true;
        }
        if (keyIs(key, "width") && width.empty()) width = trimmed(value);
        if (keyIs(key, "height") && height.empty()) height = trimmed(value);
        double number = 0;
        if (readDecimal(trimmed(value), number)) values.addNumber(key, number);
    }
    if (novelAi) values.add(ValueKind::Model, novelAiSource);
    if (!sized && !width.empty() && !height.empty()) values.add(ValueKind::Size, std::string(width) + "x" + std::string(height));
    // Asked only after the prompt, the settings and the hash list have all had their chance to add
    // a LoRA.
    if (values.has(ValueKind::Lora)) values.add(ValueKind::Has, "lora");

    for (const PromptTag& tag : readPromptTags(fromWtf8(tagText), novelAi)) {
        if (isNetworkReference(tag.text)) continue;
        values.add(ValueKind::Tag, toWtf8(tag.text));
    }
    // `out` is a member, not a local variable, so without std::move it would be copied.
    return std::move(values.out);
}

}  // namespace viewer
