#include "browsing/folder_steps.h"

#include <algorithm>

#include "browsing/name_order.h"
#include "core/ascii_case.h"

namespace viewer {
namespace {

constexpr std::u16string_view kLastImageText = u"フォルダーの最後の画像です。";
constexpr std::u16string_view kFirstImageText = u"フォルダーの最初の画像です。";

// The end a set of steps runs into when it cannot move: the way it pointed, or
// for a bare Home or End the end it named.
FolderEnd endOf(const PendingSteps& steps) {
    if (steps.offset > 0) return FolderEnd::Last;
    if (steps.offset < 0) return FolderEnd::First;
    if (steps.anchor == PendingSteps::Anchor::First) return FolderEnd::First;
    if (steps.anchor == PendingSteps::Anchor::Last) return FolderEnd::Last;
    return FolderEnd::None;
}

}  // namespace

void addStep(PendingSteps& steps, BrowseKey key) {
    steps.any = true;
    switch (key) {
    case BrowseKey::Next: ++steps.offset; break;
    case BrowseKey::Previous: --steps.offset; break;
    case BrowseKey::First: steps = {PendingSteps::Anchor::First, 0, true}; break;
    case BrowseKey::Last: steps = {PendingSteps::Anchor::Last, 0, true}; break;
    }
}

std::optional<std::size_t> findShownName(std::span<const std::u16string> names, std::u16string_view name) {
    const auto place = std::lower_bound(names.begin(), names.end(), name,
                                        [](const std::u16string& a, std::u16string_view b) { return imageNameLess(a, b); });
    if (place != names.end() && *place == name) return static_cast<std::size_t>(place - names.begin());
    // A path typed or handed over in another letter case than the folder
    // holds the name: the file system finds it, so the folder's name counts.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (equalsIgnoringAsciiCase(names[i], name)) return i;
    }
    return std::nullopt;
}

StepOutcome resolveSteps(std::span<const std::u16string> names, std::u16string_view shownName,
                         const PendingSteps& steps) {
    if (!steps.any) return {};
    const long count = static_cast<long>(names.size());
    const std::optional<std::size_t> shown = findShownName(names, shownName);
    if (count == 0) return {std::nullopt, endOf(steps)};

    long target = 0;
    switch (steps.anchor) {
    case PendingSteps::Anchor::First: target = steps.offset; break;
    case PendingSteps::Anchor::Last: target = count - 1 + steps.offset; break;
    case PendingSteps::Anchor::Shown:
        if (shown) {
            target = static_cast<long>(*shown) + steps.offset;
        } else {
            // The shown file is gone: it sat between the names before and
            // after its own name's place, so one step either way reaches them.
            const long place = static_cast<long>(
                std::lower_bound(names.begin(), names.end(), shownName,
                                 [](const std::u16string& a, std::u16string_view b) { return imageNameLess(a, b); }) -
                names.begin());
            if (steps.offset == 0) return {};
            if (steps.offset > 0 && place == count) return {std::nullopt, FolderEnd::Last};
            if (steps.offset < 0 && place == 0) return {std::nullopt, FolderEnd::First};
            target = steps.offset > 0 ? place + steps.offset - 1 : place + steps.offset;
        }
        break;
    }
    // Steps past an end stop there, and say so as a step that cannot move does.
    const FolderEnd clamped = target > count - 1 ? FolderEnd::Last : target < 0 ? FolderEnd::First : FolderEnd::None;
    target = std::clamp(target, 0L, count - 1);
    if (shown && static_cast<long>(*shown) == target) return {std::nullopt, endOf(steps)};
    return {static_cast<std::size_t>(target), clamped};
}

std::u16string_view folderEndText(FolderEnd end) {
    switch (end) {
    case FolderEnd::Last: return kLastImageText;
    case FolderEnd::First: return kFirstImageText;
    case FolderEnd::None: break;
    }
    return {};
}

}  // namespace viewer
