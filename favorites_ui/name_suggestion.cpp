#include "favorites_ui/name_suggestion.h"

#include <algorithm>
#include <cwctype>

#include "core/text.h"
#include "favorites/favorite.h"

namespace viewer {

namespace {

// Characters Windows refuses in file names, besides those below U+0020.
constexpr std::u16string_view kPathCharacters = u"\\/:*?\"<>|";
// What may follow the colon of an attention weight: 1.2, +0.5, - 1.
constexpr std::u16string_view kWeightCharacters = u"0123456789.+- ";

bool enclosedInBrackets(std::u16string_view t) {
    if (t.size() < 2) return false;
    return (t.front() == u'(' && t.back() == u')') || (t.front() == u'[' && t.back() == u']');
}

// "red eyes:1.2" -> "red eyes"; a colon followed by anything but a number
// (or by nothing) is part of the tag.
std::u16string withoutWeight(const std::u16string& t) {
    const std::size_t colon = t.find(u':');
    if (colon == std::u16string::npos) return t;
    const std::u16string_view weight = std::u16string_view(t).substr(colon + 1);
    if (weight.empty() || weight.find_first_not_of(kWeightCharacters) != std::u16string_view::npos) return t;
    return trimWhitespace(std::u16string_view(t).substr(0, colon));
}

bool isDroppedTag(const std::u16string& t) {
    std::u16string k = t;
    for (char16_t& c : k) c = static_cast<char16_t>(std::towlower(static_cast<std::wint_t>(c)));
    if (k.starts_with(u"score_")) return true;
    return std::find(kQualityTags.begin(), kQualityTags.end(), std::u16string_view(k)) != kQualityTags.end();
}

// The prompt with comment lines and angle-bracket tags removed and every line
// break turned into a comma, so that lines split like tags.
std::u16string cleanedPrompt(std::u16string_view prompt) {
    std::u16string work;
    work.reserve(prompt.size());
    bool lineStart = true;
    bool inComment = false;
    bool inTag = false;  // survives line breaks: a tag may span lines
    for (char16_t c : prompt) {
        if (c == u'\n' || c == u'\r') {
            work += u',';
            lineStart = true;
            inComment = false;
            continue;
        }
        if (inComment) continue;
        if (lineStart) {
            if (isWideSpace(c)) continue;
            lineStart = false;
            if (c == u'#') {
                inComment = true;
                continue;
            }
        }
        if (inTag) {
            if (c == u'>') inTag = false;
            continue;
        }
        if (c == u'<') {
            inTag = true;
            continue;
        }
        work += c;
    }
    return work;
}

}  // namespace

bool isWideSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

void appendNameToken(std::u16string_view token, std::u16string& result) {
    std::u16string t = trimWhitespace(token);
    while (enclosedInBrackets(t)) {
        t = trimWhitespace(std::u16string_view(t).substr(1, t.size() - 2));
        t = withoutWeight(t);
    }
    if (t.empty() || isDroppedTag(t)) return;
    if (!result.empty()) result += u", ";
    result += t;
}

std::u16string suggestFavoriteName(std::u16string_view prompt, std::u16string_view fallback) {
    const std::u16string work = cleanedPrompt(prompt);

    // Commas inside (…), […] and {…} belong to the token.
    std::u16string result;
    std::size_t level = 0;
    std::size_t tokenStart = 0;
    for (std::size_t i = 0; i < work.size(); ++i) {
        const char16_t c = work[i];
        if (c == u'(' || c == u'[' || c == u'{') {
            ++level;
        } else if (c == u')' || c == u']' || c == u'}') {
            if (level > 0) --level;
        } else if (c == u',' && level == 0) {
            appendNameToken(std::u16string_view(work).substr(tokenStart, i - tokenStart), result);
            tokenStart = i + 1;
        }
    }
    appendNameToken(std::u16string_view(work).substr(tokenStart), result);

    if (result.empty()) result.assign(fallback);
    for (char16_t& c : result) {
        if (c < 0x20 || kPathCharacters.find(c) != std::u16string_view::npos) c = u'_';
    }
    if (result.size() > kMaxSuggestedNameUnits) {
        result.resize(kMaxSuggestedNameUnits);
        // Never end on the first half of a surrogate pair.
        if (result.back() >= 0xD800 && result.back() <= 0xDBFF) result.pop_back();
    }
    while (!result.empty() && (isWideSpace(result.back()) || result.back() == u'.' || result.back() == u',')) result.pop_back();
    if (!isValidNameSegment(result)) return kDefaultFavoriteName;
    return result;
}

}  // namespace viewer
