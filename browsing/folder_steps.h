// Stepping through the images of one folder: where the previous, next, first
// and last image is, given the folder's sorted names and the name shown, which
// need not be among them any more (deleted or renamed since it was opened).
// Steps asked for before the folder's names are known are collected and
// carried out together once they are.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace viewer {

enum class BrowseKey { Next, Previous, First, Last };

// Steps collected since the shown image: an anchor (the shown image, or the
// first or last of the folder after Home or End) and a count of images to move
// from it, negative backwards. Three presses of next are +3.
struct PendingSteps {
    enum class Anchor { Shown, First, Last };
    Anchor anchor = Anchor::Shown;
    long offset = 0;
    bool any = false;  // at least one key since the shown image
};

void addStep(PendingSteps& steps, BrowseKey key);

enum class FolderEnd { None, Last, First };

struct StepOutcome {
    std::optional<std::size_t> index;  // the image to open, an index into the names
    FolderEnd end = FolderEnd::None;   // the end that was met: no image to go to, or the steps went past it
};

// `names` sorted by compareImageNames. Going past an end stops there and names
// the end beside the image; when the steps cannot move at all the outcome
// names the end instead of an image.
// Nothing collected: no image and no end.
StepOutcome resolveSteps(std::span<const std::u16string> names, std::u16string_view shownName,
                         const PendingSteps& steps);

// The status line for an end that was met.
std::u16string_view folderEndText(FolderEnd end);

// The place of `name` in the sorted names: found exactly, or (A-Z folded, as
// the file system would find it) found ignoring case; otherwise none.
std::optional<std::size_t> findShownName(std::span<const std::u16string> names, std::u16string_view name);

}  // namespace viewer
