// What the main window keeps to step through the folder of the image shown.
// UI thread only; the listing itself is made on the loading thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "browsing/folder_listing.h"
#include "browsing/folder_steps.h"
#include "browsing/read_ahead.h"

namespace viewer {

struct FolderBrowser {
    std::u16string folder;  // the folder of the listing held or asked for, with its last separator
    std::optional<std::vector<std::u16string>> names;  // sorted image names; none until listed
    FolderWatch watch;                                  // signals a change since `names`
    std::uint64_t listingGeneration = 0;                // the newest ask; older answers are dropped
    bool listingAsked = false;                          // an answer to that ask is on its way
    PendingSteps pending;                               // keys waiting for the listing
    Travel travel = Travel::Forward;                    // the way of the last step
    // The image opening or shown was reached by a step: only then are its
    // neighbours read ahead, so an image opened by hand costs no more reads
    // than before browsing existed.
    bool stepped = false;
    bool viewerFollows = false;  // that step was taken with the viewer open
    // That step went past an end and stopped there: said once the image is shown.
    FolderEnd endReached = FolderEnd::None;
};

}  // namespace viewer
