// The archive's search language: words ANDed, "phrases", -exclusion, OR,
// the fields prompt: negative: generator: path: and KEY=VALUE settings.
#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

enum class TermField : unsigned char {
    Any,        // prompt, negative, prompt sources, generator, setting values, file name
    Prompt,     // the generation information's own prompt
    Negative,   // its negative prompt
    Generator,  // its generator name
    Path,       // the whole stored path
    Setting,    // a setting whose key and value both equal the term's
};

// Texts are WTF-8 (archive/wtf8.h) with A-Z folded to a-z, the form the
// matcher and the index compare in.
struct QueryTerm {
    TermField field = TermField::Any;
    bool negated = false;
    std::string text;  // the substring to find; for Setting the value
    std::string key;   // Setting only

    auto operator<=>(const QueryTerm&) const = default;
};

// One OR group: matches when any of its terms does.
struct QueryClause {
    std::vector<QueryTerm> anyOf;
};

// Every clause must match. No clauses: the query was only separators.
struct Query {
    std::vector<QueryClause> allOf;
};

// Raises std::runtime_error with a message for the user when the text cannot
// be parsed (an unclosed quote, a lone OR, an empty field, key or value) or
// holds more distinct terms than archive/query_bounds.h allows. Repeated
// terms and groups are kept once.
Query parseQuery(std::u16string_view text);

}  // namespace viewer
