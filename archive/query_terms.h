// What a parsed query is made of: terms, their OR groups and the AND of the
// groups, shared by the parser, the bounds put on it and everything that answers it.
#pragma once

#include <compare>
#include <limits>
#include <string>
#include <vector>

namespace viewer {

enum class TermField : unsigned char {
    Any,        // prompt, negative, prompt sources, generator, setting values, file name
    Prompt,     // the generation information's own prompt
    Negative,   // its negative prompt
    Generator,  // its generator name
    Path,       // the whole stored path
    Setting,    // a setting whose key and value both equal the term's
    // The values of an image (archive/image_values.h), answered from the index:
    Model,      // a model value containing the text
    Sampler,    // a sampler value containing the text
    Lora,       // a LoRA name containing the text
    Tag,        // a prompt tag containing the text
    Size,       // a size value ("832x1216": the Size setting, else width x height) containing the text
    Has,        // the state named by the text: "info", "error", "negative" or "lora"
    Number,     // a setting whose key equals the term's and whose value is a number in range
};

// Texts are WTF-8 (archive/wtf8.h) with A-Z folded to a-z, the form the
// matcher and the index compare in.
struct QueryTerm {
    TermField field = TermField::Any;
    bool negated = false;
    std::string text;  // the substring to find; for Setting the value
    std::string key;   // Setting and Number
    // Number only: the range, each bound inclusive unless said otherwise.
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    bool lowInclusive = true;
    bool highInclusive = true;

    auto operator<=>(const QueryTerm&) const = default;
};

// Whether the term is answered from an image's values rather than its texts.
inline bool isValueTerm(const QueryTerm& term) { return term.field >= TermField::Model; }

// One OR group: matches when any of its terms does.
struct QueryClause {
    std::vector<QueryTerm> anyOf;
};

// Every clause must match. No clauses: the query was only separators.
struct Query {
    std::vector<QueryClause> allOf;
};

}  // namespace viewer
