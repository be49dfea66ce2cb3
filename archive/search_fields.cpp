/*
 * Gathers the searchable texts of one image and turns them into a flat byte record and back.
 * searchFieldsOf converts the metadata to WTF-8 once, encodeSearchFields writes the result, and
 * the two decoders read it again, one into views and one into owned strings. The record names no
 * fields, so writer and decoders agree by order alone: flag, path, prompt, negative, generator,
 * source texts, settings. A change to that order has to be made in all three functions.
 */
#include "archive/search_fields.h"

#include <stdexcept>

#include "archive/byte_coding.h"
#include "archive/wtf8.h"
#include "metadata/prompt_sources.h"

namespace viewer {
namespace {

#ifdef _WIN32
constexpr std::string_view kPathSeparators = "\\/";
#else
constexpr std::string_view kPathSeparators = "/";
#endif

}  // namespace

SearchFields searchFieldsOf(std::string path, const std::optional<ImageMetadata>& meta) {
    SearchFields fields;
    fields.path = std::move(path);
    // An image without generation information keeps hasInfo false and carries only its path.
    if (!meta || !meta->info) return fields;
    fields.hasInfo = true;
    const GenerationInfo& info = *meta->info;
    fields.prompt = toWtf8(info.prompt);
    fields.negative = toWtf8(info.negativePrompt);
    fields.generator = toWtf8(info.generator);
    const std::vector<PromptSource> sources = buildPromptSources(meta->info);
    // Source 0 is the generated pair, the prompt and negative above.
    for (std::size_t i = 1; i < sources.size(); ++i) {
        if (!sources[i].prompt.empty()) fields.sourceTexts.push_back(toWtf8(sources[i].prompt));
        if (!sources[i].negative.empty()) fields.sourceTexts.push_back(toWtf8(sources[i].negative));
    }
    for (const SettingEntry& setting : info.settings) fields.settings.emplace_back(toWtf8(setting.key), toWtf8(setting.value));
    return fields;
}

std::string_view fileNamePart(std::string_view path) {
    const std::size_t at = path.find_last_of(kPathSeparators);
    // With no separator the whole path is the name; a path ending in one gives an empty name. For
    // a/b.png the separator is at 1, so the result starts at 2 and is b.png.
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

std::string encodeSearchFields(const SearchFields& fields) {
    std::string out;
    out.push_back(fields.hasInfo ? 1 : 0);
    for (const std::string* text : {&fields.path, &fields.prompt, &fields.negative, &fields.generator}) putText(out, *text);
    putVarint(out, fields.sourceTexts.size());
    for (const std::string& text : fields.sourceTexts) putText(out, text);
    putVarint(out, fields.settings.size());
    for (const auto& [key, value] : fields.settings) {
        putText(out, key);
        putText(out, value);
    }
    return out;
}

// The views point into the strings of fields, which must stay alive and unchanged while the view
// is used.
SearchFieldsView viewOf(const SearchFields& fields) {
    SearchFieldsView view;
    view.hasInfo = fields.hasInfo;
    view.path = fields.path;
    view.prompt = fields.prompt;
    view.negative = fields.negative;
    view.generator = fields.generator;
    for (const std::string& text : fields.sourceTexts) view.sourceTexts.push_back(text);
    for (const auto& [key, value] : fields.settings) view.settings.emplace_back(key, value);
    return view;
}

bool decodeSearchFieldsView(std::string_view bytes, SearchFieldsView& out) try {
    ByteReader in{bytes};
    // Only 0 and 1 are valid flags; the cast keeps a byte above 127 from passing as a negative
    // char.
    if (in.bytes.empty() || static_cast<unsigned char>(in.bytes[0]) > 1) return false;
    out.hasInfo = in.bytes[0] == 1;
    in.bytes.remove_prefix(1);
    for (std::string_view* text : {&out.path, &out.prompt, &out.negative, &out.generator}) *text = in.textView();
    out.sourceTexts.clear();
    for (std::size_t n = in.count(1); n > 0; --n) out.sourceTexts.push_back(in.textView());
    out.settings.clear();
    for (std::size_t n = in.count(2); n > 0; --n) {
        // The key is read in its own statement because C++ leaves the order of evaluating function
        // arguments open, and the value follows the key in the bytes.
        const std::string_view key = in.textView();
        out.settings.emplace_back(key, in.textView());
    }
    in.end();
    return true;
} catch (const std::runtime_error&) {
    return false;
}

SearchFields decodeSearchFields(std::string_view bytes) {
    ByteReader in{bytes};
    SearchFields fields;
    if (in.bytes.empty() || static_cast<unsigned char>(in.bytes[0]) > 1) throw std::runtime_error(kDamagedRecordMessage);
    fields.hasInfo = in.bytes[0] == 1;
    in.bytes.remove_prefix(1);
    for (std::string* text : {&fields.path, &fields.prompt, &fields.negative, &fields.generator}) *text = in.text();
    for (std::size_t n = in.count(1); n > 0; --n) fields.sourceTexts.push_back(in.text());
    for (std::size_t n = in.count(2); n > 0; --n) {
        std::string key = in.text();
        fields.settings.emplace_back(std::move(key), in.text());
    }
    in.end();
    return fields;
}

}  // namespace viewer
