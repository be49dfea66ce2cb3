// Two prompts compared in the terms users change them by: tags and their
// weights, or, for prompts written as sentences, runs of words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

enum class PromptDiffMode { Tags, Words };

// Prompts are compared as tags when either has a comma or a line feed for
// every this many words or fewer.
inline constexpr std::size_t kWordsPerSeparatorForTags = 12;

// Past this many words on a side the words are compared line by line: a
// line is one unit of the common subsequence, so the search stays small.
inline constexpr std::size_t kMaxWordsCompared = 20'000;

struct WeightChange {
    std::u16string text;  // A's spelling
    double a = 1.0;
    double b = 1.0;
};

// A run of words only in one prompt (words mode), in the order of the text.
struct WordRun {
    bool added = false;  // false: only in A
    std::u16string text; // its words joined by single spaces
};

struct PromptDiff {
    PromptDiffMode mode = PromptDiffMode::Tags;
    std::vector<std::u16string> removed;  // tags: A's spelling, A's order; words: the runs only in A
    std::vector<std::u16string> added;    // tags: B's spelling, B's order; words: the runs only in B
    std::vector<WeightChange> changed;    // tags only, A's order
    bool orderChanged = false;            // tags only: the shared tags stand in another order
    std::vector<WordRun> runs;            // words only: removed and added runs interleaved in text order
};

bool readsAsTags(std::u16string_view prompt);

// `novelAiA` / `novelAiB`: the NovelAI bracket rules for that side's tags.
PromptDiff comparePrompts(std::u16string_view a, bool novelAiA, std::u16string_view b, bool novelAiB);

bool hasDifference(const PromptDiff& diff);

}  // namespace viewer
