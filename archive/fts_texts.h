// What the full-text tables hold for one image, and the match expression
// that asks them for one query term.
//
// All three are contentless FTS5 tables without positions (detail=none), one
// column each, every text A-Z folded:
//   gram3   FTS5's trigram tokenizer (case-sensitive on the folded text, so its
//           folding is exactly A-Z) over the texts a bare term looks in, joined
//           with kJoin. A term of three characters or more is asked for as all
//           its trigrams; three characters are one trigram, an exact answer.
//   gram12  the distinct one- and two-character pieces of each of those texts,
//           as tokens of the ascii tokenizer: the terms trigrams cannot answer.
//   setting each setting as one token "key=value".
// Rows a lookup gives that are not exactly the images holding the term are
// sifted by the matcher afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive/query.h"
#include "archive/search_fields.h"

namespace viewer {

inline constexpr char kJoin = '\x01';

// Raised whenever ftsTextsOf makes other texts for the same fields (a folding,
// the short-piece rule, the setting tokens): an index of an older derivation
// has its full-text tables made again from its stored fields, and the deletes
// that derive the texts again are sound only so. A test pins the texts of
// this version (tests/archive/archive_terms_test.cpp).
inline constexpr std::int64_t kFtsDerivationVersion = 2;

struct FtsTexts {
    std::string gram3;
    std::string gram12;
    std::string setting;
};

FtsTexts ftsTextsOf(const SearchFields& fields);


enum class FtsTable { Gram3, Gram12, Setting };

// How the index answers one term: a match expression for one table, and
// whether its rows are exactly the images that hold the term (else a
// superset that the exact rule must sift).
struct FtsLookup {
    FtsTable table = FtsTable::Gram3;
    std::string match;
    bool exact = true;
};

// Nothing when no table answers the term: a path: term, a value term
// (archive/image_values.h: the value tables answer those), a one- or
// two-character term with a space or a control character in it, or a longer
// one whose every trigram holds a character the trigram table cannot (NUL, a
// lone surrogate, a byte of no UTF-8 sequence).
std::optional<FtsLookup> ftsLookupFor(const QueryTerm& term);

// The text as one FTS5 string: in double quotes, its own quotes doubled. FTS5
// reads such a string only as text to tokenize, never as operators.
std::string ftsString(std::string_view text);

}  // namespace viewer
