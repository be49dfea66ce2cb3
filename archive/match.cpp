/*
 * Decides in memory whether one image satisfies a parsed query. queryMatches wants at least one
 * true term in every clause; termMatches answers a single term, either by comparing text in the
 * search fields or by looking through the image's values, and applies negation last. Only ASCII
 * letters are folded, and only on the image's side, so term texts and keys must arrive already in
 * lower case. Nothing is kept between calls.
 */
#include "archive/match.h"

#include <algorithm>
#include <cstring>

namespace viewer {
namespace {

char foldByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool anyContains(const QueryTerm& term, const SearchFieldsView& fields) {
    const std::string_view t = term.text;
    // Only the file name part of the path counts here, so a word found just in a folder's name
    // needs a Path term, which searches the whole path.
    if (containsFolded(fields.prompt, t) || containsFolded(fields.negative, t) || containsFolded(fields.generator, t) ||
        containsFolded(fileNamePart(fields.path), t)) {
        return true;
    }
    for (const std::string_view text : fields.sourceTexts) {
        if (containsFolded(text, t)) return true;
    }
    return std::any_of(fields.settings.begin(), fields.settings.end(),
                       [&](const auto& setting) { return containsFolded(setting.second, t); });
}

ValueKind kindOf(TermField field) {
    switch (field) {
    case TermField::Model: return ValueKind::Model;
    case TermField::Sampler: return ValueKind::Sampler;
    case TermField::Lora: return ValueKind::Lora;
    case TermField::Tag: return ValueKind::Tag;
    case TermField::Size: return ValueKind::Size;
    default: break;
    }
    // Has lands here through the default; Number never does, since valueTermMatches answers it
    // first.
    return ValueKind::Has;
}

bool valueTermMatches(const QueryTerm& term, const ImageValues& values) {
    if (term.field == TermField::Number) {
        // One number under the key within range is enough; the key is compared exactly, without
        // folding.
        return std::any_of(values.numbers.begin(), values.numbers.end(),
                           [&](const ImageNumber& n) { return n.key == term.key && inRange(term, n.value); });
    }
    const ValueKind kind = kindOf(term.field);
    // A Has term must equal the whole folded value, while the other kinds accept a part of it:
    // "xl" finds a model "sdxl".
    const bool whole = term.field == TermField::Has;
    return std::any_of(values.values.begin(), values.values.end(), [&](const ImageValue& v) {
        return v.kind == kind && (whole ? v.folded == term.text : containsFolded(v.folded, term.text));
    });
}

}  // namespace

// Both ends are always compared. With low 5 exclusive and high 10 inclusive, 5 fails and 10
// passes; a NaN value fails either way.
bool inRange(const QueryTerm& term, double value) {
    const bool aboveLow = term.lowInclusive ? value >= term.low : value > term.low;
    const bool belowHigh = term.highInclusive ? value <= term.high : value < term.high;
    return aboveLow && belowHigh;
}

bool containsFolded(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return true;
    // Also keeps the subtraction for `last` from wrapping below zero.
    if (needle.size() > haystack.size()) return false;
    // UTF-8 never puts an ASCII byte inside a multi-byte sequence, so a byte
    // search finds only whole-character matches. The first byte is looked for
    // in both cases with memchr, the rest compared folded.
    const char first = needle[0];
    const char upper = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 'a' + 'A') : first;
    const std::string_view rest = needle.substr(1);
    const char* at = haystack.data();
    // The last place a match can start: 10 bytes searched for 3 gives offset 7, so comparing
    // `rest` after a hit stays inside the haystack.
    const char* const last = haystack.data() + (haystack.size() - needle.size());
    while (at <= last) {
        const std::size_t span = static_cast<std::size_t>(last - at) + 1;
        const auto* lower = static_cast<const char*>(std::memchr(at, first, span));
        // Searched only up to the lower-case hit, so an upper-case hit is always the earlier of
        // the two and no candidate is skipped.
        const auto* upperAt = upper == first ? nullptr : static_cast<const char*>(std::memchr(at, upper, lower ? static_cast<std::size_t>(lower - at) : span));
        const char* hit = upperAt ? upperAt : lower;
        if (!hit) return false;
        if (std::equal(rest.begin(), rest.end(), hit + 1, [](char b, char a) { return foldByte(a) == b; })) return true;
        // Moves one byte, not a needle's length, because matches may overlap a failed try: "aab"
        // in "aaab" fails at 0 and succeeds at 1.
        at = hit + 1;
    }
    return false;
}

bool equalsFolded(std::string_view text, std::string_view folded) {
    // Sizes are compared first because std::equal reads as many bytes of `folded` as `text` has.
    return text.size() == folded.size() &&
           std::equal(text.begin(), text.end(), folded.begin(), [](char a, char b) { return foldByte(a) == b; });
}

bool termMatches(const QueryTerm& term, const SearchFieldsView& fields, const ImageValues& values) {
    bool found = false;
    switch (term.field) {
    case TermField::Any: found = anyContains(term, fields); break;
    case TermField::Prompt: found = containsFolded(fields.prompt, term.text); break;
    case TermField::Negative: found = containsFolded(fields.negative, term.text); break;
    case TermField::Generator: found = containsFolded(fields.generator, term.text); break;
    case TermField::Path: found = containsFolded(fields.path, term.text); break;
    case TermField::Setting:
        found = std::any_of(fields.settings.begin(), fields.settings.end(), [&](const auto& setting) {
            // Key and value must both match whole and in the same pair, unlike an Any term, which
            // accepts part of a setting's value.
            return equalsFolded(setting.first, term.key) && equalsFolded(setting.second, term.text);
        });
        break;
    case TermField::Model:
    case TermField::Sampler:
    case TermField::Lora:
    case TermField::Tag:
    case TermField::Size:
    case TermField::Has:
    case TermField::Number: found = valueTermMatches(term, values); break;
    }
    // Flips the result for a negated term, which therefore holds for an image whose field is
    // empty.
    return found != term.negated;
}

bool queryMatches(const Query& query, const SearchFieldsView& fields, const ImageValues& values) {
    // A query without clauses matches every image; a clause without terms matches none.
    return std::all_of(query.allOf.begin(), query.allOf.end(), [&](const QueryClause& clause) {
        return std::any_of(clause.anyOf.begin(), clause.anyOf.end(),
                           [&](const QueryTerm& term) { return termMatches(term, fields, values); });
    });
}

bool queryAsksForValues(const Query& query) {
    return std::any_of(query.allOf.begin(), query.allOf.end(), [](const QueryClause& clause) {
        return std::any_of(clause.anyOf.begin(), clause.anyOf.end(), isValueTerm);
    });
}

bool queryMatches(const Query& query, const SearchFieldsView& fields) {
    // Empty values suffice here, as termMatches reads them only for value terms; the work of
    // extracting them is spared.
    if (!queryAsksForValues(query)) return queryMatches(query, fields, ImageValues{});
    return queryMatches(query, fields, imageValuesOf(fields, {}, false));
}

}  // namespace viewer
