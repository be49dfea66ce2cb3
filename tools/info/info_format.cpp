#include "tools/info/info_format.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/text.h"
#include "core/work_meter.h"
#include "metadata/detail_texts.h"
#include "metadata/generation_text.h"
#include "metadata/key_settings.h"
#include "metadata/prompt_sources.h"

namespace viewer {
namespace {

// A record as it is written: bytes gather in `text` and, with a writer, are
// handed to it each time they pass kRecordPieceBytes, so that a record of any
// length is never held whole. Without one everything stays in `text`.
struct RecordOut {
    explicit RecordOut(const WriteRecordPiece* writer = nullptr) : write(writer) {}
    std::string text;
    const WriteRecordPiece* write;

    void spillIfFull() {
        if (write && text.size() >= kRecordPieceBytes) spill();
    }
    void spill() {
        if (!write || text.empty()) return;
        (*write)(text);
        text.clear();
    }
};

// A run copied or escaped at once is cut at this many units, so a piece
// passes kRecordPieceBytes by at most one run's escapes.
constexpr std::size_t kRunUnits = kRecordPieceBytes / 8;

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void appendHexEscape(std::string& out, char16_t unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
}

// Walks the text as code points; `lone` receives every surrogate without its partner.
template <typename OnPoint, typename OnLone>
void forEachCodePoint(std::u16string_view text, OnPoint onPoint, OnLone lone) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (isHighSurrogate(c) && text.size() - i >= 2 && isLowSurrogate(text[i + 1])) {
            onPoint(0x10000 + ((static_cast<std::uint32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            lone(c);
        } else {
            onPoint(c);
        }
    }
}

void appendEscapedCodePoints(std::string& out, std::u16string_view text) {
    forEachCodePoint(
        text,
        [&](std::uint32_t cp) {
            switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (cp < 0x20) appendHexEscape(out, static_cast<char16_t>(cp));
                else appendUtf8(out, cp);
            }
        },
        [&](char16_t lone) { appendHexEscape(out, lone); });
}

bool isPlainAscii(char16_t c) { return c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\'; }

void appendJsonString(RecordOut& record, std::u16string_view text) {
    std::string& out = record.text;
    out.push_back('"');
    // Generation texts are mostly plain ASCII: such runs are copied as they are
    // and only the rest is walked by code point, which was a third of the
    // tool's instructions over a folder of images. A run of the slow path ends
    // before an ASCII character or a low surrogate, so a pair is never split.
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && end - i < kRunUnits && isPlainAscii(text[end])) ++end;
        const std::size_t at = out.size();
        out.resize(at + (end - i));
        for (std::size_t k = i; k < end; ++k) out[at + (k - i)] = static_cast<char>(text[k]);
        i = end;
        while (end < text.size() && end - i < kRunUnits && !isPlainAscii(text[end])) ++end;
        while (end < text.size() && end > i && isLowSurrogate(text[end]) && isHighSurrogate(text[end - 1])) ++end;
        appendEscapedCodePoints(out, text.substr(i, end - i));
        i = end;
        record.spillIfFull();
    }
    out.push_back('"');
}

void appendMember(std::string& out, std::string_view name, bool first = false) {
    if (!first) out.push_back(',');
    out.push_back('"');
    out += name;
    out += "\":";
}

// [{"a": x, "b": y}, ...] for records with string fields only.
template <typename Item, typename... Fields>
void appendObjects(RecordOut& record, const std::vector<Item>& items, Fields... fields) {
    record.text.push_back('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) record.text.push_back(',');
        record.text.push_back('{');
        bool first = true;
        ([&] {
            appendMember(record.text, fields.first, first);
            appendJsonString(record, items[i].*(fields.second));
            first = false;
        }(), ...);
        record.text.push_back('}');
    }
    record.text.push_back(']');
}

template <typename Item>
std::pair<std::string_view, std::u16string Item::*> field(std::string_view name, std::u16string Item::*member) {
    return {name, member};
}

// Control characters a terminal acts on (ESC starts cursor moves, screen
// clears and title changes, CR returns over the line, the C1 range holds the
// same commands in one code point) are shown as escapes a reader can see;
// tab and line feed are left to lay the text out, a line feed as `lineBreak`.
void appendForTerminal(RecordOut& record, std::u16string_view text, std::string_view lineBreak) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string& out = record.text;
    forEachCodePoint(
        text,
        [&](std::uint32_t cp) {
            if (cp == '\n') {
                out += lineBreak;
            } else if (cp == '\r') {
                out += "\\r";
            } else if ((cp < 0x20 && cp != '\t') || cp == 0x7F) {
                out += "\\x";
                out.push_back(kHex[cp >> 4]);
                out.push_back(kHex[cp & 0xF]);
            } else if (cp >= 0x80 && cp <= 0x9F) {
                appendHexEscape(out, static_cast<char16_t>(cp));
            } else {
                appendUtf8(out, cp);
            }
            record.spillIfFull();
        },
        [&](char16_t) { appendUtf8(out, 0xFFFD); });
}

// One "label: value" line; the continuation lines of a multi-line label or
// value line up under its first line.
void appendIndented(RecordOut& record, std::u16string_view label, std::u16string_view value) {
    constexpr std::string_view kContinuation = "\n    ";
    record.text += "  ";
    appendForTerminal(record, label, kContinuation);
    record.text += ": ";
    appendForTerminal(record, value, kContinuation);
    record.text.push_back('\n');
}

std::size_t bytesOf(std::u16string_view text) { return text.size() * sizeof(char16_t); }

void writeJsonRecord(const FileReport& report, RecordOut& record) {
    const ImageMetadata& meta = report.meta;
    // Everything derived is made before the first byte goes out, so that a
    // failure (out of memory) can still replace the whole record.
    const std::vector<PromptSource> sources = buildPromptSources(meta.info);
    // The views' default remembered kind, so tab 2 reads the generated source.
    const std::size_t selected = rememberedSourceIndex(sources, kGeneratedSourceKey);
    const std::vector<KeySettingRow> rows = keySettingRows(meta.info);
    const std::u16string fullText = fullGenerationText(meta);
    std::array<std::u16string, kDetailTabCount> details;
    for (int tab = 0; tab < kDetailTabCount; ++tab) details[tab] = detailText(tab, meta, sources, selected);
    std::size_t derived = bytesOf(fullText);
    for (const std::u16string& detail : details) derived += bytesOf(detail);
    for (const PromptSource& source : sources) derived += bytesOf(source.prompt) + bytesOf(source.negative);
    chargeWork(derived);

    std::string& out = record.text;
    out += "{";
    appendMember(out, "path", true);
    appendJsonString(record, report.path);
    appendMember(out, "error");
    if (report.error) appendJsonString(record, *report.error);
    else out += "null";

    appendMember(out, "texts");
    appendObjects(record, meta.texts, field("name", &TextEntry::name), field("text", &TextEntry::text));
    // Only for an image whose information came from a file beside it.
    if (meta.sidecar) {
        appendMember(out, "sidecar");
        out.push_back('{');
        appendMember(out, "name", true);
        appendJsonString(record, meta.sidecar->name);
        appendMember(out, "text");
        appendJsonString(record, meta.sidecar->text);
        out.push_back('}');
    }

    appendMember(out, "info");
    if (meta.info) {
        const GenerationInfo& info = *meta.info;
        out.push_back('{');
        appendMember(out, "generator", true);
        appendJsonString(record, info.generator);
        appendMember(out, "prompt");
        appendJsonString(record, info.prompt);
        appendMember(out, "negativePrompt");
        appendJsonString(record, info.negativePrompt);
        appendMember(out, "settings");
        appendObjects(record, info.settings, field("key", &SettingEntry::key), field("value", &SettingEntry::value));
        out.push_back('}');
    } else {
        out += "null";
    }

    appendMember(out, "fullText");
    appendJsonString(record, fullText);
    appendMember(out, "promptSources");
    appendObjects(record, sources, field("label", &PromptSource::label), field("prompt", &PromptSource::prompt),
                  field("negative", &PromptSource::negative), field("key", &PromptSource::key));
    appendMember(out, "keySettings");
    appendObjects(record, rows, field("label", &KeySettingRow::label), field("value", &KeySettingRow::value));

    appendMember(out, "details");
    out.push_back('[');
    for (int tab = 0; tab < kDetailTabCount; ++tab) {
        if (tab) out.push_back(',');
        appendJsonString(record, details[tab]);
    }
    out += "]}\n";
}

void writePlainRecord(const FileReport& report, RecordOut& record) {
    std::string& out = record.text;
    appendForTerminal(record, report.path, "\\n");
    out.push_back('\n');
    if (report.error) {
        appendIndented(record, u"エラー", *report.error);
    } else if (!report.meta.info) {
        out += "  生成情報なし\n";
    } else {
        const std::vector<PromptSource> sources = buildPromptSources(report.meta.info);
        const std::vector<KeySettingRow> rows = keySettingRows(report.meta.info);
        std::size_t derived = 0;
        for (const PromptSource& source : sources) derived += bytesOf(source.prompt) + bytesOf(source.negative);
        chargeWork(derived);
        // Where the information came from, when it is not the image; then row
        // 0, the generator, and the prompt pair between it and the settings.
        if (report.meta.sidecar) appendIndented(record, kSidecarLabel, report.meta.sidecar->name);
        appendIndented(record, rows.front().label, rows.front().value);
        appendIndented(record, u"Prompt", sources.front().prompt);
        appendIndented(record, u"Negative", sources.front().negative);
        for (std::size_t i = 1; i < rows.size(); ++i) appendIndented(record, rows[i].label, rows[i].value);
        if (sources.size() > 1) {
            std::u16string labels;
            for (std::size_t i = 1; i < sources.size(); ++i) {
                if (i > 1) labels += u" / ";
                labels += sources[i].label;
            }
            appendIndented(record, u"ほかのプロンプト", labels);
        }
    }
    out.push_back('\n');
}

}  // namespace

std::string jsonString(std::u16string_view text) {
    RecordOut record;
    appendJsonString(record, text);
    return std::move(record.text);
}

std::string terminalLine(std::u16string_view text) {
    RecordOut record;
    appendForTerminal(record, text, "\\n");
    return std::move(record.text);
}

std::string formatJsonLine(const FileReport& report) {
    RecordOut record;
    writeJsonRecord(report, record);
    return std::move(record.text);
}

std::string formatPlainBlock(const FileReport& report) {
    RecordOut record;
    writePlainRecord(report, record);
    return std::move(record.text);
}

void writeJsonLine(const FileReport& report, const WriteRecordPiece& write) {
    RecordOut record(&write);
    writeJsonRecord(report, record);
    record.spill();
}

void writePlainBlock(const FileReport& report, const WriteRecordPiece& write) {
    RecordOut record(&write);
    writePlainRecord(report, record);
    record.spill();
}

}  // namespace viewer
