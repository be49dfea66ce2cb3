#include "tools/info/info_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// What each ASCII unit becomes in a JSON string: 0 itself, 'u' a \u00XX
// escape, any other letter that letter after a backslash.
constexpr std::array<char, 0x80> kJsonEscapes = [] {
    std::array<char, 0x80> escapes{};
    for (std::size_t c = 0; c < 0x20; ++c) escapes[c] = 'u';
    escapes['\n'] = 'n';
    escapes['\r'] = 'r';
    escapes['\t'] = 't';
    escapes['"'] = '"';
    escapes['\\'] = '\\';
    return escapes;
}();

// The most bytes one UTF-16 unit becomes: a \uXXXX escape (a pair's four
// UTF-8 bytes are two per unit, the rest of the plane three).
constexpr std::size_t kMaxBytesPerUnit = 6;

char* writeHexEscape(char* to, char16_t unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    *to++ = '\\';
    *to++ = 'u';
    for (int shift = 12; shift >= 0; shift -= 4) *to++ = kHex[(unit >> shift) & 0xF];
    return to;
}

// Writes text[i] (and its low half, for a pair) as JSON; returns the index
// after what it wrote.
std::size_t writeUnit(std::u16string_view text, std::size_t i, char*& to) {
    const char16_t c = text[i];
    if (c < 0x80) {
        const char escape = kJsonEscapes[c];
        if (escape == 0) {
            *to++ = static_cast<char>(c);
        } else if (escape == 'u') {
            to = writeHexEscape(to, c);
        } else {
            *to++ = '\\';
            *to++ = escape;
        }
    } else if (c < 0x800) {
        *to++ = static_cast<char>(0xC0 | (c >> 6));
        *to++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
        const std::uint32_t cp = 0x10000 + ((static_cast<std::uint32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        *to++ = static_cast<char>(0xF0 | (cp >> 18));
        *to++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *to++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *to++ = static_cast<char>(0x80 | (cp & 0x3F));
        return i + 2;
    } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
        to = writeHexEscape(to, c);
    } else {
        *to++ = static_cast<char>(0xE0 | (c >> 12));
        *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *to++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return i + 1;
}

#if defined(__SSE2__)
// Copies the plain ASCII units from text[i] on, eight at a time, stopping at
// the first unit that needs more than itself; returns its index. Eight units
// are narrowed and stored whether or not all are plain: with eight units
// left there is room for 48 bytes, and the bytes after the last plain one
// are written over next.
std::size_t copyPlainRun(std::u16string_view text, std::size_t i, std::size_t stop, char*& to) {
    const __m128i space = _mm_set1_epi16(0x20);
    const __m128i pastAscii = _mm_set1_epi16(0x60);  // 0x80 - 0x20
    const __m128i quote = _mm_set1_epi16('"');
    const __m128i backslash = _mm_set1_epi16('\\');
    while (stop - i >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        // 0x20 <= c < 0x80 is c - 0x20 < 0x60 unsigned; SSE2 compares 16-bit
        // units signed only, so both sides are moved by 0x8000 first.
        const __m128i fromSpace = _mm_sub_epi16(units, space);
        const __m128i inRange = _mm_cmplt_epi16(_mm_xor_si128(fromSpace, _mm_set1_epi16(-0x8000)),
                                                _mm_xor_si128(pastAscii, _mm_set1_epi16(-0x8000)));
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash));
        const __m128i plain = _mm_andnot_si128(special, inRange);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(units, units));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(plain));
        if (mask == 0xFFFF) {
            to += 8;
            i += 8;
            continue;
        }
        const auto run = static_cast<std::size_t>(__builtin_ctz(~mask)) / 2;
        to += run;
        return i + run;
    }
    return i;
}
#else
std::size_t copyPlainRun(std::u16string_view, std::size_t i, std::size_t, char*&) { return i; }
#endif

// One pass over the text, writing into room made ahead: generation texts are
// mostly ASCII, copied eight units at a time, and ComfyUI's JSON graphs put a
// quote to escape every dozen units, so a run ends at the unit that needs
// escaping and the next starts after it.
void appendJsonString(RecordOut& record, std::u16string_view text) {
    std::string& out = record.text;
    out.push_back('"');
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // The room made for a run is kMaxBytesPerUnit a unit, so a text of
        // millions of units never asks for six times its size at once.
        const std::size_t stop = std::min(size, i + kRunUnits);
        const std::size_t at = out.size();
        out.resize(at + (stop - i) * kMaxBytesPerUnit);
        char* const begin = out.data() + at;
        char* to = begin;
        while (i < stop) {
            i = copyPlainRun(text, i, stop, to);
            // A pair may end one unit past `stop`: its four bytes fit the room of its first unit.
            if (i < stop) i = writeUnit(text, i, to);
        }
        out.resize(at + static_cast<std::size_t>(to - begin));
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
