/*
 * Turns the prompt on display, the selected text and the full generation text into candidate
 * favorites, and answers the dialog's questions about preview, categories and names. Each function
 * works from its arguments and returns a new value. registrationCandidates fills one record from
 * the shown prompt and copies it for the other two; registrationPreview later picks the text to
 * show by a candidate's kind.
 */
#include "favorites_ui/registration_rules.h"

#include <algorithm>

#include "core/display_text.h"
#include "favorites/favorite_file.h"

namespace viewer {

RegistrationCandidates registrationCandidates(const PromptSource& shown, std::u16string_view imagePath,
                                              std::u16string_view fullText, std::u16string_view proposedName,
                                              const TextSelection& selection) {
    RegistrationCandidates candidates;
    Favorite& fromShown = candidates.fromShown;
    fromShown = newFavorite();
    fromShown.prompt = shown.prompt;
    fromShown.negative = shown.negative;
    fromShown.originType = shown.key;
    fromShown.originLabel = shown.label;
    fromShown.originImage = imagePath;
    fromShown.name = proposedName;

    Favorite& fromFullText = candidates.fromFullText;
    // Copied only after the name and image are set, so both copies carry them; what differs is
    // replaced afterwards.
    fromFullText = fromShown;
    fromFullText.kind = kKindFull;
    fromFullText.prompt.clear();
    fromFullText.negative.clear();
    fromFullText.text = fullText;
    fromFullText.originType = kOriginFull;
    fromFullText.originLabel = kFullTextOriginLabel;

    Favorite& fromSelection = candidates.fromSelection;
    fromSelection = fromShown;
    fromSelection.prompt.clear();
    fromSelection.negative.clear();
    if (selection.box != SelectionBox::None && !selection.text.empty()) {
        const bool negative = selection.box == SelectionBox::ShownNegative || selection.box == SelectionBox::GeneratedNegative;
        (negative ? fromSelection.negative : fromSelection.prompt) = normalizeLineEnds(selection.text);
        // Text from the shown boxes keeps the origin copied from the shown prompt; only the
        // generated boxes replace it.
        if (selection.box == SelectionBox::GeneratedPrompt || selection.box == SelectionBox::GeneratedNegative) {
            fromSelection.originType = kGeneratedOrigin;
            fromSelection.originLabel = kGeneratedOriginLabel;
        }
        candidates.hasSelection = true;
    }
    return candidates;
}

std::u16string registrationPreview(const Favorite& candidate) {
    if (candidate.kind == kKindFull) return toDisplayText(candidate.text);
    // The heading stays even when the negative is empty.
    return toDisplayText(candidate.prompt + u"\n\nNegative:\n" + candidate.negative);
}

std::vector<std::u16string> registrationCategoryChoices(const std::vector<Favorite>& entries) {
    // Starting with the label also keeps a category of that same text from being listed twice.
    std::vector<std::u16string> choices = {kUncategorizedLabel};
    for (const Favorite& entry : entries) {
        if (entry.isOldTemplate || entry.category.empty()) continue;
        if (std::find(choices.begin(), choices.end(), entry.category) == choices.end()) choices.push_back(entry.category);
    }
    return choices;
}

std::optional<std::u16string> reproposalCategory(std::u16string_view nameBox, std::u16string_view proposedName,
                                                 std::u16string_view category) {
    // Texts are compared, not edits: typing the proposed name back in counts as untouched.
    if (nameBox != proposedName) return std::nullopt;
    // Both forms of the top level skip the name rule, which applies to real categories only.
    if (!category.empty() && category != kUncategorizedLabel && !isValidNameSegment(category)) return std::nullopt;
    return std::u16string(category);
}

}  // namespace viewer
