// The registration dialog's rules that need no window: the three candidate
// favorites, the preview of each, the category choices and when a change of
// category proposes a fresh name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "favorites/favorite.h"
#include "metadata/prompt_sources.h"

namespace viewer {

inline constexpr char16_t kRegisteredStatusPrefix[] = u"☆ 登録しました：";
inline constexpr char16_t kFullTextOriginLabel[] = u"生成情報全文";
inline constexpr char16_t kGeneratedOrigin[] = u"generated";
inline constexpr char16_t kGeneratedOriginLabel[] = u"生成後";

// Which text box of the image-information tab holds the selection taken.
enum class SelectionBox {
    None,
    ShownPrompt,        // 108
    ShownNegative,      // 109
    GeneratedPrompt,    // 119
    GeneratedNegative,  // 120
};

struct TextSelection {
    SelectionBox box = SelectionBox::None;
    std::u16string text;  // the selected part, as the box holds it
};

// What the dialog offers: the pair shown, the selected text, the whole text.
struct RegistrationCandidates {
    Favorite fromShown;
    Favorite fromSelection;
    Favorite fromFullText;
    bool hasSelection = false;
};

// All three named `proposedName`, at the top level, taken from the image at
// `imagePath`. An empty selection (or none) leaves fromSelection without text.
RegistrationCandidates registrationCandidates(const PromptSource& shown, std::u16string_view imagePath,
                                              std::u16string_view fullText, std::u16string_view proposedName,
                                              const TextSelection& selection);

// The text the preview box shows for a candidate, with CR LF line ends: the
// whole text, or the prompt, "Negative:" and the negative.
std::u16string registrationPreview(const Favorite& candidate);

// "未分類", then each non-empty category of a favorite that is not an old
// template once, in order of first appearance.
std::vector<std::u16string> registrationCategoryChoices(const std::vector<Favorite>& entries);

// After the category box changed: the category to propose a fresh unique
// name in, or nothing when the name stays — the user has edited the name box
// (it no longer holds `proposedName`), or the category breaks the name rule.
// An empty text and "未分類" stand for the top level and are returned as they are.
std::optional<std::u16string> reproposalCategory(std::u16string_view nameBox, std::u16string_view proposedName,
                                                 std::u16string_view category);

}  // namespace viewer
