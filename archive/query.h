// The archive's search language: words ANDed, "phrases", -exclusion, OR,
// the fields prompt: negative: generator: path: model: sampler: lora: tag:
// has:, KEY=VALUE settings and numeric comparisons (KEY=A..B, KEY>=V).
#pragma once

#include <string_view>

#include "archive/query_terms.h"

namespace viewer {

// Raises std::runtime_error with a message for the user when the text cannot
// be parsed (an unclosed quote, a lone OR, an empty field, key or value, an
// unknown has: word) or holds more distinct terms than archive/query_bounds.h
// allows. Repeated terms and groups are kept once.
Query parseQuery(std::u16string_view text);

}  // namespace viewer
