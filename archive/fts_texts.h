// What the two full-text tables hold for one image, and the match expression
// that asks them for one query term.
//
// Both tables are contentless and hold every text A-Z folded. "gram3" uses
// FTS5's trigram tokenizer (case-sensitive on the folded text, so its folding
// is exactly A-Z) and answers terms of three characters or more as phrases.
// "gram12" holds the distinct one- and two-character pieces of each text as
// tokens of the ascii tokenizer, for the terms the trigrams cannot answer.
// The texts of one column are joined with kJoin, which a real text never
// holds (a text's own U+0001 is stored as U+0002), so a match never spans two
// texts unless the term itself holds one of the two.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "archive/query.h"
#include "archive/search_fields.h"

namespace viewer {

inline constexpr char kJoin = '\x01';
inline constexpr char kJoinStandIn = '\x02';

// Column order of both tables; gram12 has no setting column.
enum FtsColumn { kColPrompt, kColNegative, kColGenerator, kColRest, kColPath, kColSetting, kFtsColumnCount };
inline constexpr int kGram12ColumnCount = kColSetting;

struct FtsTexts {
    std::array<std::string, kFtsColumnCount> gram3;
    std::array<std::string, kGram12ColumnCount> gram12;
};

FtsTexts ftsTextsOf(const SearchFields& fields);

enum class FtsTable { Gram3, Gram12 };

// How the index answers one term: a match expression for one table, and
// whether its rows are exactly the images that contain the term (else a
// superset that the exact rule must sift).
struct FtsLookup {
    FtsTable table = FtsTable::Gram3;
    std::string match;  // the term as one FTS5 string inside a column filter
    bool exact = true;
};

// Nothing when no table can answer the term (a one- or two-character term
// with a space or a control character in it): every image is a candidate.
std::optional<FtsLookup> ftsLookupFor(const QueryTerm& term);

// The term as one FTS5 string: in double quotes, its own quotes doubled. FTS5
// reads such a string only as text to tokenize, never as operators.
std::string ftsString(std::string_view text);

}  // namespace viewer
