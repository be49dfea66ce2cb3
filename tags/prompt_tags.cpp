#include "tags/prompt_tags.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/ascii_case.h"

namespace viewer {
namespace {

// Emphasis factors: WebUI multiplies by 1.1 per round pair and divides by it
// per square pair; NovelAI uses 1.05 for braces and square brackets.
constexpr double kRoundFactor = 1.1;
constexpr double kNovelAiFactor = 1.05;

// Groups nested deeper than this are read as plain text: the reader recurses
// once per level, and no prompt a person writes goes near it.
constexpr int kMaxGroupDepth = 32;

// A weight longer than this is not one ("1.25", "-0.8"): it keeps the product
// of nested weights finite and stops a digit run from reading as a number.
constexpr std::size_t kMaxWeightUnits = 8;

enum class Bracket : std::uint8_t { Round, Square, Curly, Numeric };

struct Group {
    std::size_t open = 0;       // where the opening form starts
    std::size_t openLen = 0;    // "(" is 1, "1.2::" is 5
    std::size_t close = 0;      // where the closing form starts
    std::size_t closeLen = 0;   // ")" is 1, "::" is 2
    Bracket kind = Bracket::Round;
    double numeric = 1.0;       // the W of W::t::
};

bool isTrimUnit(char16_t c) { return c == u' ' || c == u'\u3000' || c == u'\u00a0'; }
// A carriage return before a line feed belongs to the line break.
bool isSeparator(char16_t c) { return c == u',' || c == u'\n' || c == u'\r'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A weight in text[pos, end): [+-]? digits [. digits] or [+-]? . digits.
// Gives the length read, 0 when there is none.
std::size_t readWeight(std::u16string_view text, std::size_t pos, std::size_t end, double& value) {
    std::size_t i = pos;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) ++i;
    std::size_t digits = 0;
    while (i < end && isDigit(text[i])) ++i, ++digits;
    if (i < end && text[i] == u'.') {
        ++i;
        while (i < end && isDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0 || i - pos > kMaxWeightUnits) return 0;
    std::string ascii;
    for (std::size_t k = pos; k < i; ++k) ascii.push_back(static_cast<char>(text[k]));
    value = std::strtod(ascii.c_str(), nullptr);
    return i - pos;
}

struct TagReader {
    std::u16string_view text;
    bool novelAi = false;
    std::vector<Group> groups;  // matched pairs, sorted by `open`
    std::vector<PromptTag> out;

    // Pairs every opening form with its closing one, with one stack for all
    // kinds: a closer that does not close the innermost open form is plain
    // text, and so is an opener never closed. Escaped units are skipped.
    void matchBrackets() {
        std::vector<Group> stack;
        const std::size_t n = text.size();
        std::size_t i = 0;
        while (i < n) {
            const char16_t c = text[i];
            if (c == u'\\') {
                i += 2;
                continue;
            }
            if (c == u'(' || c == u'[' || (novelAi && c == u'{')) {
                Group g;
                g.open = i;
                g.openLen = 1;
                g.kind = c == u'(' ? Bracket::Round : c == u'[' ? Bracket::Square : Bracket::Curly;
                stack.push_back(g);
                ++i;
                continue;
            }
            if (c == u')' || c == u']' || (novelAi && c == u'}')) {
                const Bracket kind = c == u')' ? Bracket::Round : c == u']' ? Bracket::Square : Bracket::Curly;
                if (!stack.empty() && stack.back().kind == kind) {
                    Group g = stack.back();
                    stack.pop_back();
                    g.close = i;
                    g.closeLen = 1;
                    groups.push_back(g);
                }
                ++i;
                continue;
            }
            if (novelAi) {
                // W:: opens only where a piece or a bracket form may begin, so
                // that "x1.5::" inside a word is text.
                const bool atBoundary = i == 0 || isTrimUnit(text[i - 1]) || isSeparator(text[i - 1]) ||
                                        text[i - 1] == u'(' || text[i - 1] == u'[' || text[i - 1] == u'{' ||
                                        text[i - 1] == u':';
                double value = 0;
                const std::size_t len = atBoundary ? readWeight(text, i, n, value) : 0;
                if (len > 0 && i + len + 1 < n && text[i + len] == u':' && text[i + len + 1] == u':') {
                    Group g;
                    g.open = i;
                    g.openLen = len + 2;
                    g.kind = Bracket::Numeric;
                    g.numeric = value;
                    stack.push_back(g);
                    i += len + 2;
                    continue;
                }
                if (c == u':' && i + 1 < n && text[i + 1] == u':' && !stack.empty() &&
                    stack.back().kind == Bracket::Numeric) {
                    Group g = stack.back();
                    stack.pop_back();
                    g.close = i;
                    g.closeLen = 2;
                    groups.push_back(g);
                    i += 2;
                    continue;
                }
                if (len > 0) {
                    i += len;
                    continue;
                }
            }
            ++i;
        }
        std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.open < b.open; });
    }

    const Group* groupOpeningAt(std::size_t pos) const {
        auto it = std::lower_bound(groups.begin(), groups.end(), pos,
                                   [](const Group& g, std::size_t p) { return g.open < p; });
        return it != groups.end() && it->open == pos ? &*it : nullptr;
    }

    std::size_t skipTrim(std::size_t pos, std::size_t end) const {
        while (pos < end && isTrimUnit(text[pos])) ++pos;
        return pos;
    }

    // True when text[begin, end) holds a colon outside nested brackets: the
    // [from:to:when] of prompt editing, which is not emphasis.
    bool hasTopLevelColon(std::size_t begin, std::size_t end) const {
        int depth = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const char16_t c = text[i];
            if (c == u'\\') {
                ++i;
            } else if (c == u'(' || c == u'[' || c == u'{') {
                ++depth;
            } else if (c == u')' || c == u']' || c == u'}') {
                depth = std::max(0, depth - 1);
            } else if (c == u':' && depth == 0) {
                return true;
            }
        }
        return false;
    }

    void emit(std::size_t begin, std::size_t end, double factor) {
        while (end > begin && isTrimUnit(text[end - 1])) --end;
        if (begin == end) return;
        std::u16string_view piece = text.substr(begin, end - begin);
        if (emitNetworkReference(piece)) return;
        out.push_back(PromptTag{std::u16string(piece), roundWeight(factor)});
    }

    // <lora:NAME:W[:...]> spanning the whole piece: the tag <lora:NAME>, its
    // weight W whatever groups enclose it (the network's strength is its own).
    bool emitNetworkReference(std::u16string_view piece) {
        if (piece.size() < 7 || piece.front() != u'<' || piece.back() != u'>') return false;
        const std::u16string kind = lowerAscii(piece.substr(1, 5));
        if (kind != u"lora:" && kind != u"lyco:") return false;
        const std::u16string_view body = piece.substr(6, piece.size() - 7);
        if (body.find(u'>') != std::u16string_view::npos || body.find(u'<') != std::u16string_view::npos) return false;
        const std::size_t colon = body.find(u':');
        const std::u16string_view name = body.substr(0, colon);
        if (name.empty()) return false;
        double weight = 1.0;
        if (colon != std::u16string_view::npos) {
            const std::size_t from = colon + 1;
            const std::size_t to = std::min(body.size(), body.find(u':', from));
            double value = 0;
            if (to > from && readWeight(body, from, to, value) == to - from) weight = value;
        }
        std::u16string tagText = u"<";
        tagText.append(piece.substr(1, 4));
        tagText.push_back(u':');
        tagText.append(name);
        tagText.push_back(u'>');
        out.push_back(PromptTag{std::move(tagText), roundWeight(weight)});
        return true;
    }

    // A bracket form opening at `pos` that spans whole pieces of [pos, end):
    // its closer is followed, past trimming, by a separator or by `end`.
    bool readGroup(std::size_t pos, std::size_t end, double factor, int depth, std::size_t& after) {
        if (depth >= kMaxGroupDepth) return false;
        const Group* g = groupOpeningAt(pos);
        if (!g || g->close + g->closeLen > end) return false;
        const std::size_t next = skipTrim(g->close + g->closeLen, end);
        if (next != end && !isSeparator(text[next])) return false;

        std::size_t contentBegin = g->open + g->openLen;
        std::size_t contentEnd = g->close;
        double groupFactor = 1.0;
        switch (g->kind) {
        case Bracket::Round: {
            groupFactor = kRoundFactor;
            // (t:W): WebUI allows spaces around W.
            std::size_t i = contentEnd;
            while (i > contentBegin && isTrimUnit(text[i - 1])) --i;
            std::size_t numberEnd = i;
            while (i > contentBegin && (isDigit(text[i - 1]) || text[i - 1] == u'.' || text[i - 1] == u'+' ||
                                        text[i - 1] == u'-'))
                --i;
            std::size_t numberBegin = i;
            while (i > contentBegin && isTrimUnit(text[i - 1])) --i;
            double value = 0;
            if (numberBegin < numberEnd && i > contentBegin && text[i - 1] == u':' &&
                readWeight(text, numberBegin, numberEnd, value) == numberEnd - numberBegin) {
                groupFactor = value;
                contentEnd = i - 1;
            }
            break;
        }
        case Bracket::Square:
            if (!novelAi && hasTopLevelColon(contentBegin, contentEnd)) return false;
            groupFactor = novelAi ? 1.0 / kNovelAiFactor : 1.0 / kRoundFactor;
            break;
        case Bracket::Curly: groupFactor = kNovelAiFactor; break;
        case Bracket::Numeric: groupFactor = g->numeric; break;
        }
        readList(contentBegin, contentEnd, factor * groupFactor, depth + 1);
        after = next;
        return true;
    }

    void readList(std::size_t begin, std::size_t end, double factor, int depth) {
        std::size_t pos = begin;
        while (pos < end) {
            pos = skipTrim(pos, end);
            if (pos >= end) break;
            if (isSeparator(text[pos])) {
                ++pos;
                continue;
            }
            std::size_t after = 0;
            if (readGroup(pos, end, factor, depth, after)) {
                pos = after;
                continue;
            }
            std::size_t pieceEnd = pos;
            while (pieceEnd < end && !isSeparator(text[pieceEnd])) ++pieceEnd;
            emit(pos, pieceEnd, factor);
            pos = pieceEnd;
        }
    }
};

}  // namespace

double roundWeight(double weight) {
    if (!std::isfinite(weight)) return weight;
    const double rounded = std::round(weight * 100.0) / 100.0;
    return rounded == 0.0 ? 0.0 : rounded;
}

std::string formatWeight(double weight) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.2f", roundWeight(weight));
    std::string s = buffer;
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

bool isNetworkReference(std::u16string_view tagText) {
    if (tagText.size() < 7 || tagText.back() != u'>') return false;
    const std::u16string kind = lowerAscii(tagText.substr(0, 6));
    return kind == u"<lora:" || kind == u"<lyco:";
}

std::vector<PromptTag> readPromptTags(std::u16string_view prompt, bool novelAi) {
    TagReader reader{prompt, novelAi, {}, {}};
    reader.matchBrackets();
    reader.readList(0, prompt.size(), 1.0, 0);
    return std::move(reader.out);
}

}  // namespace viewer
