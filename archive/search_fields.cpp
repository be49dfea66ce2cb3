#include "archive/search_fields.h"

#include <stdexcept>

#include "archive/wtf8.h"
#include "metadata/prompt_sources.h"

namespace viewer {
namespace {

constexpr const char* kDamagedFieldsMessage = "索引の記録が壊れています。--index で作り直してください。";

#ifdef _WIN32
constexpr std::string_view kPathSeparators = "\\/";
#else
constexpr std::string_view kPathSeparators = "/";
#endif

void putVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>(0x80 | (value & 0x7F)));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

void putText(std::string& out, std::string_view text) {
    putVarint(out, text.size());
    out += text;
}

struct Reader {
    std::string_view bytes;

    std::uint64_t varint() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (bytes.empty()) throw std::runtime_error(kDamagedFieldsMessage);
            const auto b = static_cast<unsigned char>(bytes.front());
            bytes.remove_prefix(1);
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (b < 0x80) return value;
        }
        throw std::runtime_error(kDamagedFieldsMessage);
    }

    std::string text() {
        const std::uint64_t n = varint();
        if (n > bytes.size()) throw std::runtime_error(kDamagedFieldsMessage);
        std::string out(bytes.substr(0, n));
        bytes.remove_prefix(n);
        return out;
    }

    // A count of items that each take at least `minBytes`: never more than the bytes left could hold.
    std::size_t count(std::size_t minBytes) {
        const std::uint64_t n = varint();
        if (n > bytes.size() / minBytes) throw std::runtime_error(kDamagedFieldsMessage);
        return n;
    }
};

}  // namespace

SearchFields searchFieldsOf(std::string path, const std::optional<ImageMetadata>& meta) {
    SearchFields fields;
    fields.path = std::move(path);
    if (!meta || !meta->info) return fields;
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
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

std::string encodeSearchFields(const SearchFields& fields) {
    std::string out;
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

SearchFields decodeSearchFields(std::string_view bytes) {
    Reader in{bytes};
    SearchFields fields;
    for (std::string* text : {&fields.path, &fields.prompt, &fields.negative, &fields.generator}) *text = in.text();
    for (std::size_t n = in.count(1); n > 0; --n) fields.sourceTexts.push_back(in.text());
    for (std::size_t n = in.count(2); n > 0; --n) {
        std::string key = in.text();
        fields.settings.emplace_back(std::move(key), in.text());
    }
    if (!in.bytes.empty()) throw std::runtime_error(kDamagedFieldsMessage);
    return fields;
}

}  // namespace viewer
