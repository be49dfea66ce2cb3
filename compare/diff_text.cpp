/*
 * Turns a finished comparison into marked lines of text. diffLines lays the sections out in a
 * fixed order and addPromptSection fills in each prompt; diffPlainText joins those same lines, so
 * the plain text and the marked lines cannot drift apart. Prompt texts, setting keys, values and
 * generators go through escapeLine on their way in, so a line feed inside one cannot split a line.
 * No state is kept between calls.
 */
#include "compare/diff_text.h"

#include "core/text.h"
#include "tags/prompt_tags.h"

namespace viewer {
namespace {

constexpr std::u16string_view kArrow = u" → ";

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Writes the lowest `digits` hex digits, highest first and padded with zeros: 0x1B with 2 digits
// is shifted by 4, then by 0, and gives "1b". Higher bits are dropped, so the caller picks a width
// that holds the value.
void appendHex(std::u16string& out, unsigned value, int digits) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

std::u16string weightText(double weight) { return toWide(formatWeight(weight)); }

void add(std::vector<DiffLine>& lines, DiffMark mark, std::u16string text) {
    lines.push_back(DiffLine{mark, std::move(text)});
}

// Only `text` is escaped; the prefix goes in as it stands and has to be a fixed string.
std::u16string marked(std::u16string_view prefix, std::u16string_view text) {
    std::u16string line(prefix);
    line += escapeLine(text);
    return line;
}

void addPromptSection(std::vector<DiffLine>& lines, std::u16string_view heading, const PromptDiff& diff) {
    add(lines, DiffMark::Heading, std::u16string(heading));
    if (!hasDifference(diff)) {
        add(lines, DiffMark::Note, kNoDifference);
        return;
    }
    // Returns before the tag lists below: in words mode `removed` and `added` hold the same texts
    // as `runs`, so going on would print each run twice. Only `runs` keeps the two kinds in text
    // order.
    if (diff.mode == PromptDiffMode::Words) {
        for (const WordRun& run : diff.runs) {
            add(lines, run.added ? DiffMark::Added : DiffMark::Removed, marked(run.added ? u"+ " : u"- ", run.text));
        }
        return;
    }
    for (const std::u16string& tag : diff.removed) add(lines, DiffMark::Removed, marked(u"- ", tag));
    for (const std::u16string& tag : diff.added) add(lines, DiffMark::Added, marked(u"+ ", tag));
    for (const WeightChange& change : diff.changed) {
        std::u16string line = marked(u"~ ", change.text);
        line += u": ";
        line += weightText(change.a);
        line += kArrow;
        line += weightText(change.b);
        add(lines, DiffMark::Changed, std::move(line));
    }
    if (diff.orderChanged) add(lines, DiffMark::Changed, kOrderChanged);
}

// For a changed setting the caller passes A's value and appends the arrow and B's value itself,
// giving for example "~ Steps: 20 → 30".
std::u16string settingLine(std::u16string_view prefix, std::u16string_view key, std::u16string_view value) {
    std::u16string line = marked(prefix, key);
    line += u": ";
    line += escapeLine(value);
    return line;
}

}  // namespace

std::u16string escapeLine(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A whole pair is copied and its low half stepped over here; left for the next round, that
        // half would look unpaired and become U+FFFD.
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            out.push_back(c);
            out.push_back(text[++i]);
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            out.push_back(u'\uFFFD');
        } else if (c == u'\n') {
            out += u"\\n";
        } else if (c == u'\r') {
            // Line feed and CR have to be tested before the range below, which covers them too and
            // would write them as "\x0a" and "\x0d".
            out += u"\\r";
        } else if ((c < 0x20 && c != u'\t') || c == 0x7F) {
            out += u"\\x";
            appendHex(out, c, 2);
        } else if (c >= 0x80 && c <= 0x9F) {
            out += u"\\u";
            appendHex(out, c, 4);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<DiffLine> diffLines(const ImageDiff& diff) {
    std::vector<DiffLine> lines;
    // An absent generator shows the no-information text, while one that is present but empty shows
    // nothing on its side of the arrow.
    if (diff.generatorChanged) {
        std::u16string line = u"~ 生成元: ";
        line += diff.generatorA ? escapeLine(*diff.generatorA) : std::u16string(kNoInformation);
        line += kArrow;
        line += diff.generatorB ? escapeLine(*diff.generatorB) : std::u16string(kNoInformation);
        add(lines, DiffMark::Changed, std::move(line));
    }
    addPromptSection(lines, kPromptHeading, diff.prompt);
    addPromptSection(lines, kNegativeHeading, diff.negative);

    add(lines, DiffMark::Heading, kSettingsHeading);
    const SettingsDiff& s = diff.settings;
    for (const SettingChange& change : s.changed) {
        std::u16string line = settingLine(u"~ ", change.key, change.a);
        line += kArrow;
        line += escapeLine(change.b);
        add(lines, DiffMark::Changed, std::move(line));
    }
    for (const SettingEntry& entry : s.removed) add(lines, DiffMark::Removed, settingLine(u"- ", entry.key, entry.value));
    for (const SettingEntry& entry : s.added) add(lines, DiffMark::Added, settingLine(u"+ ", entry.key, entry.value));
    // Added even when no setting differs, so this section never stands as a bare heading and needs
    // no kNoDifference line.
    add(lines, DiffMark::Note, u"同じ設定 " + toWide(std::to_string(s.same)) + u" 件");
    return lines;
}

std::u16string diffPlainText(const ImageDiff& diff) {
    std::u16string out;
    for (const DiffLine& line : diffLines(diff)) {
        out += line.text;
        out.push_back(u'\n');
    }
    return out;
}

}  // namespace viewer
