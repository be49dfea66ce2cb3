#include "archive/fts_texts.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>
#include <string_view>

#include "archive/wtf8.h"

namespace viewer {
namespace {

char foldByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = foldByte(c);
    return out;
}


// One character of a stored text: a well-formed UTF-8 sequence, a WTF-8
// surrogate (a Windows name's lone half, three bytes) or else a single byte.
// So a character is at most four bytes, whatever the bytes are.
struct Character {
    std::size_t length = 1;
    // Whether SQLite's trigram tokenizer reads it as itself. A surrogate, a
    // byte of no sequence, U+FFFE and U+FFFF it reads as U+FFFD (so a query
    // holding U+FFFD would find them), and at NUL it stops reading the text.
    bool trigramSafe = true;
};

Character characterAt(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
    const unsigned b = at(0);
    const auto cont = [&](std::size_t k, unsigned low = 0x80, unsigned high = 0xBF) { return at(k) >= low && at(k) <= high; };
    if (b < 0x80) return {1, b != 0};
    if (b >= 0xC2 && b <= 0xDF && cont(1)) return {2, true};
    if (b == 0xE0 && cont(1, 0xA0) && cont(2)) return {3, true};
    if (b == 0xED && cont(1, 0xA0) && cont(2)) return {3, false};  // a surrogate (WTF-8)
    if (b >= 0xE1 && b <= 0xEF && cont(1) && cont(2)) {
        const bool nonCharacter = b == 0xEF && at(1) == 0xBF && (at(2) == 0xBE || at(2) == 0xBF);  // U+FFFE, U+FFFF
        return {3, !nonCharacter};
    }
    if (b == 0xF0 && cont(1, 0x90) && cont(2) && cont(3)) return {4, true};
    if (b >= 0xF1 && b <= 0xF3 && cont(1) && cont(2) && cont(3)) return {4, true};
    if (b == 0xF4 && cont(1, 0x80, 0x8F) && cont(2) && cont(3)) return {4, true};
    return {1, false};
}

// The text as the trigram table is given it: every character it would not
// read as itself becomes kJoin, which no term's trigram holds, so that every
// trigram of the text stands and none matches what the text does not hold.
void appendForTrigrams(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Character c = characterAt(text, i);
        if (c.trigramSafe) {
            for (std::size_t k = 0; k < c.length; ++k) out.push_back(foldByte(text[i + k]));
        } else {
            out.push_back(kJoin);
        }
        i += c.length;
    }
}

// The ascii tokenizer (with every ASCII punctuation mark a token character)
// splits at the ASCII space and the control characters only.
bool splitsTokens(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x20 || b == 0x7F;
}

// The texts a bare term looks in, in the order of the matcher.
template <typename Visit>
void forEachBareText(const SearchFields& fields, Visit visit) {
    visit(std::string_view(fields.prompt));
    visit(std::string_view(fields.negative));
    visit(std::string_view(fields.generator));
    for (const std::string& text : fields.sourceTexts) visit(std::string_view(text));
    for (const auto& setting : fields.settings) visit(std::string_view(setting.second));
    visit(fileNamePart(fields.path));
}

// A piece of one or two characters is at most eight bytes of UTF-8: it is
// kept as a number (its bytes, first byte highest, then its length), so the
// distinct pieces of a text are found by sorting numbers.
using Gram = std::uint64_t;

Gram gramOf(std::string_view bytes) {
    Gram g = 0;
    for (char c : bytes) g = (g << 8) | static_cast<unsigned char>(c);
    return (g << (8 * (8 - bytes.size()))) | 0;  // left-aligned, so numeric order is byte order
}

void addGrams(std::vector<std::pair<Gram, unsigned char>>& grams, std::string_view text) {
    std::size_t prev = std::string_view::npos;  // start of the previous usable character
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t next = i + characterAt(text, i).length;
        const bool usable = next - i > 1 || !splitsTokens(text[i]);
        if (usable) {
            grams.emplace_back(gramOf(text.substr(i, next - i)), static_cast<unsigned char>(next - i));
            if (prev != std::string_view::npos && next - prev <= 8) {
                grams.emplace_back(gramOf(text.substr(prev, next - prev)), static_cast<unsigned char>(next - prev));
            }
        }
        prev = usable ? i : std::string_view::npos;
        i = next;
    }
}

// FTS5 keeps the first 32,768 bytes of a token (FTS5_MAX_TOKEN_SIZE) and
// drops the rest, in the table and in a query alike. A longer setting token
// is cut below that at a character and ended with kCutMark, which no token of
// a whole value ends with unless the value holds the mark itself (then the
// lookup is inexact): its lookup is a superset the exact rule sifts.
constexpr std::size_t kMaxTokenBytes = 32768;
constexpr std::string_view kCutMark = "\xEE\x82\x80";  // U+E080, beside the stand-ins

// A setting's token: the folded "key=value" with every byte that would split
// it written as the private-use character U+E000 + byte, cut as above.
std::string settingToken(std::string_view key, std::string_view value, bool* cut = nullptr) {
    std::string out;
    auto add = [&](std::string_view text) {
        for (char c : text) {
            if (splitsTokens(c)) {
                const unsigned code = 0xE000 + static_cast<unsigned char>(c);
                out.push_back(static_cast<char>(0xE0 | (code >> 12)));
                out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
            } else {
                out.push_back(foldByte(c));
            }
        }
    };
    add(key);
    out.push_back('=');
    add(value);
    if (cut) *cut = out.size() > kMaxTokenBytes;
    if (out.size() > kMaxTokenBytes) {
        std::size_t end = 0;
        while (end < out.size()) {
            const std::size_t next = end + characterAt(out, end).length;
            if (next > kMaxTokenBytes - kCutMark.size()) break;
            end = next;
        }
        out.resize(end);
        out += kCutMark;
    }
    return out;
}

// U+E000..U+E0BF, the stand-ins and the cut mark above: a real one in a text
// matches a stand-in.
bool holdsStandIn(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if (static_cast<unsigned char>(text[i]) == 0xEE && second >= 0x80 && second <= 0x82) return true;
    }
    return false;
}

}  // namespace

FtsTexts ftsTextsOf(const SearchFields& fields) {
    FtsTexts out;
    std::vector<std::pair<Gram, unsigned char>> grams;
    forEachBareText(fields, [&](std::string_view text) {
        addGrams(grams, folded(text));
        appendForTrigrams(out.gram3, text);
        out.gram3.push_back(kJoin);
    });
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    for (const auto& [gram, length] : grams) {
        if (!out.gram12.empty()) out.gram12.push_back(' ');
        for (unsigned k = 0; k < length; ++k) out.gram12.push_back(static_cast<char>((gram >> (8 * (7 - k))) & 0xFF));
    }
    for (const auto& [key, value] : fields.settings) {
        if (!out.setting.empty()) out.setting.push_back(' ');
        out.setting += settingToken(key, value);
    }
    return out;
}

std::string ftsString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::optional<FtsLookup> ftsLookupFor(const QueryTerm& term) {
    FtsLookup lookup;
    if (term.field == TermField::Path || isValueTerm(term)) return std::nullopt;
    if (term.field == TermField::Setting) {
        lookup.table = FtsTable::Setting;
        bool cut = false;
        lookup.match = ftsString(settingToken(term.key, term.text, &cut));
        // "a=b" = "c" and "a" = "b=c" are one token.
        lookup.exact = !cut && term.key.find('=') == std::string::npos && term.text.find('=') == std::string::npos &&
                       !holdsStandIn(term.key) && !holdsStandIn(term.text);
        return lookup;
    }
    const std::string text = folded(term.text);
    const bool anyField = term.field == TermField::Any;
    std::vector<std::size_t> starts;  // of each character
    std::vector<bool> safe;           // whether the trigram table holds it as itself
    for (std::size_t i = 0; i < text.size();) {
        const Character c = characterAt(text, i);
        starts.push_back(i);
        safe.push_back(c.trigramSafe && text[i] != kJoin);
        i += c.length;
    }
    starts.push_back(text.size());
    const std::size_t characters = starts.size() - 1;
    if (characters < 3) {
        if (std::any_of(text.begin(), text.end(), splitsTokens)) return std::nullopt;
        lookup.table = FtsTable::Gram12;
        lookup.match = ftsString(text);
        lookup.exact = anyField;
        return lookup;
    }
    // Only trigrams the table can hold: one with a character it does not
    // read as itself would find nothing, or what it should not.
    bool skipped = false;
    for (std::size_t c = 0; c + 3 <= characters; ++c) {
        if (!safe[c] || !safe[c + 1] || !safe[c + 2]) {
            skipped = true;
            continue;
        }
        if (!lookup.match.empty()) lookup.match.push_back(' ');
        lookup.match += ftsString(std::string_view(text).substr(starts[c], starts[c + 3] - starts[c]));
    }
    if (lookup.match.empty()) return std::nullopt;
    // One trigram is found only where the three characters stand in one text.
    lookup.exact = anyField && characters == 3 && !skipped;
    return lookup;
}

}  // namespace viewer
