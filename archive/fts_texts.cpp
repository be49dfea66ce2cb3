#include "archive/fts_texts.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>
#include <string_view>

#include "archive/byte_coding.h"
#include "archive/packed_blob.h"
#include "archive/wtf8.h"

namespace viewer {
namespace {

char foldByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = foldByte(c);
    return out;
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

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
        std::size_t next = i + 1;
        while (next < text.size() && isContinuation(text[next])) ++next;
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

// A setting's token: the folded "key=value" with every byte that would split
// it written as the private-use character U+E000 + byte.
std::string settingToken(std::string_view key, std::string_view value) {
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
    return out;
}

// U+E000..U+E07F, the stand-ins above: a real one in a text matches a stand-in.
bool holdsStandIn(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) == 0xEE && (static_cast<unsigned char>(text[i + 1]) & 0xFE) == 0x80) return true;
    }
    return false;
}

}  // namespace

FtsTexts ftsTextsOf(const SearchFields& fields) {
    FtsTexts out;
    std::vector<std::pair<Gram, unsigned char>> grams;
    forEachBareText(fields, [&](std::string_view text) {
        const std::size_t at = out.gram3.size();
        out.gram3 += folded(text);
        addGrams(grams, std::string_view(out.gram3).substr(at));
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

std::string packFtsTexts(const FtsTexts& texts) {
    std::string out;
    for (const std::string* text : {&texts.gram3, &texts.gram12, &texts.setting}) putText(out, *text);
    return packBlob(out);
}

std::optional<FtsTexts> unpackFtsTexts(std::string_view packed) try {
    const std::string bytes = unpackBlob(packed);
    ByteReader in{bytes};
    FtsTexts out;
    for (std::string* text : {&out.gram3, &out.gram12, &out.setting}) *text = in.text();
    in.end();
    return out;
} catch (const std::runtime_error&) {
    return std::nullopt;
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
    if (term.field == TermField::Path) return std::nullopt;
    if (term.field == TermField::Setting) {
        lookup.table = FtsTable::Setting;
        lookup.match = ftsString(settingToken(term.key, term.text));
        // "a=b" = "c" and "a" = "b=c" are one token.
        lookup.exact = term.key.find('=') == std::string::npos && term.text.find('=') == std::string::npos &&
                       !holdsStandIn(term.key) && !holdsStandIn(term.text);
        return lookup;
    }
    const std::string text = folded(term.text);
    const bool anyField = term.field == TermField::Any;
    std::vector<std::size_t> starts;  // of each character
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isContinuation(text[i])) starts.push_back(i);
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
    for (std::size_t c = 0; c + 3 <= characters; ++c) {
        if (!lookup.match.empty()) lookup.match.push_back(' ');
        lookup.match += ftsString(std::string_view(text).substr(starts[c], starts[c + 3] - starts[c]));
    }
    // One trigram is found only where the three characters stand in one text.
    lookup.exact = anyField && characters == 3 && text.find(kJoin) == std::string::npos;
    return lookup;
}

}  // namespace viewer
