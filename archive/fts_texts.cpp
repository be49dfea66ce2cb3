#include "archive/fts_texts.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "archive/wtf8.h"

namespace viewer {
namespace {

char foldByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = c == kJoin ? kJoinStandIn : foldByte(c);
    return out;
}

void appendJoined(std::string& column, std::string_view text) {
    if (!column.empty()) column.push_back(kJoin);
    column += folded(text);
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The ascii tokenizer splits at the ASCII space and control characters; a
// piece holding one of them cannot be a token.
bool splitsTokens(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x20 || b == 0x7F;
}

// Distinct one- and two-character pieces of each text, separated by spaces.
void addGrams(std::set<std::string_view>& grams, std::string_view text) {
    std::size_t prev = std::string_view::npos;  // start of the previous character
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t next = i + 1;
        while (next < text.size() && isContinuation(text[next])) ++next;
        const std::string_view one = text.substr(i, next - i);
        const bool usable = one.size() > 1 || !splitsTokens(one[0]);
        if (usable) grams.insert(one);
        if (usable && prev != std::string_view::npos) grams.insert(text.substr(prev, next - prev));
        prev = usable ? i : std::string_view::npos;
        i = next;
    }
}

std::string gramColumn(std::initializer_list<std::string_view> texts, const std::vector<std::string>& more = {}) {
    std::set<std::string_view> grams;
    for (std::string_view text : texts) addGrams(grams, text);
    for (const std::string& text : more) addGrams(grams, text);
    std::string out;
    for (std::string_view gram : grams) {
        if (!out.empty()) out.push_back(' ');
        out += gram;
    }
    return out;
}

const char* columnFilter(TermField field) {
    switch (field) {
    case TermField::Prompt: return "{prompt}";
    case TermField::Negative: return "{negative}";
    case TermField::Generator: return "{generator}";
    case TermField::Path: return "{path}";
    case TermField::Setting: return "{setting}";
    case TermField::Any: break;
    }
    return "{prompt negative generator rest}";
}

bool holdsJoin(std::string_view text) {
    return text.find(kJoin) != std::string_view::npos || text.find(kJoinStandIn) != std::string_view::npos;
}

}  // namespace

FtsTexts ftsTextsOf(const SearchFields& fields) {
    FtsTexts out;
    out.gram3[kColPrompt] = folded(fields.prompt);
    out.gram3[kColNegative] = folded(fields.negative);
    out.gram3[kColGenerator] = folded(fields.generator);
    std::string& rest = out.gram3[kColRest];
    for (const std::string& text : fields.sourceTexts) appendJoined(rest, text);
    for (const auto& setting : fields.settings) appendJoined(rest, setting.second);
    appendJoined(rest, fileNamePart(fields.path));
    out.gram3[kColPath] = folded(fields.path);
    // "\1key=value\1key=value\1": a whole setting is found as "\1key=value\1".
    std::string& settings = out.gram3[kColSetting];
    for (const auto& [key, value] : fields.settings) {
        settings.push_back(kJoin);
        settings += folded(key);
        settings.push_back('=');
        settings += folded(value);
    }
    if (!settings.empty()) settings.push_back(kJoin);

    // The pieces come from the texts themselves, never across two of them.
    std::vector<std::string> restTexts;
    for (const std::string& text : fields.sourceTexts) restTexts.push_back(folded(text));
    for (const auto& setting : fields.settings) restTexts.push_back(folded(setting.second));
    restTexts.push_back(folded(fileNamePart(fields.path)));
    out.gram12[kColPrompt] = gramColumn({out.gram3[kColPrompt]});
    out.gram12[kColNegative] = gramColumn({out.gram3[kColNegative]});
    out.gram12[kColGenerator] = gramColumn({out.gram3[kColGenerator]});
    out.gram12[kColRest] = gramColumn({}, restTexts);
    out.gram12[kColPath] = gramColumn({out.gram3[kColPath]});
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
    std::string text;
    if (term.field == TermField::Setting) {
        text = std::string(1, kJoin) + folded(term.key) + "=" + folded(term.text) + std::string(1, kJoin);
        // A "=" inside the key or value could line up with another split of the same setting text.
        lookup.exact = !holdsJoin(term.key) && !holdsJoin(term.text) && term.key.find('=') == std::string::npos &&
                       term.text.find('=') == std::string::npos;
    } else {
        text = folded(term.text);
        lookup.exact = !holdsJoin(term.text);
        if (codePointCount(term.text) < 3) {
            if (std::any_of(text.begin(), text.end(), splitsTokens)) return std::nullopt;
            lookup.table = FtsTable::Gram12;
        }
    }
    lookup.match = std::string(columnFilter(term.field)) + " : " + ftsString(text);
    return lookup;
}

}  // namespace viewer
