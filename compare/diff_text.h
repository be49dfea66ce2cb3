// The comparison as lines of text: what tarnwick-info --diff prints and the
// compare window shows and copies. Each line carries its mark so that a
// window can colour it; the marks are in the text too, for readers without
// colour.
#pragma once

#include <string>
#include <vector>

#include "compare/image_diff.h"

namespace viewer {

enum class DiffMark { Heading, Note, Removed, Added, Changed };

struct DiffLine {
    DiffMark mark = DiffMark::Note;
    std::u16string text;  // with its "- ", "+ " or "~ " prefix; control characters escaped
};

inline constexpr char16_t kPromptHeading[] = u"Prompt";
inline constexpr char16_t kNegativeHeading[] = u"Negative";
inline constexpr char16_t kSettingsHeading[] = u"設定";
inline constexpr char16_t kNoDifference[] = u"差分なし";
inline constexpr char16_t kOrderChanged[] = u"~ 共通のタグの順序が変わりました";
inline constexpr char16_t kNoInformation[] = u"(生成情報なし)";

// The generator line (when it changed), then the sections Prompt, Negative
// and 設定, the last ending with "同じ設定 N 件".
std::vector<DiffLine> diffLines(const ImageDiff& diff);

// The lines, each ended by a line feed.
std::u16string diffPlainText(const ImageDiff& diff);

// On one line, as tarnwick-info shows texts on a terminal: a line feed as
// "\n", CR as "\r", other C0 controls but tab and DEL as "\xNN", C1 controls
// as "\u00NN", an unpaired surrogate as U+FFFD.
std::u16string escapeLine(std::u16string_view text);

}  // namespace viewer
