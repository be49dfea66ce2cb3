// Where the favorites page's controls go, as pure arithmetic in DIP.
#pragma once

#include "core/page_geometry.h"

namespace viewer {

struct FavoritesPageInput {
    int w = 0;
    int h = 0;
    bool fullText = false;     // the open favorite holds one whole text, no negative
    bool oldTemplate = false;  // the open entry is a read-only old template
    int accentKind = -1;       // the source kind of the open favorite's origin, -1 without one
};

PageGeometry favoritesPageGeometry(const FavoritesPageInput& input);

}  // namespace viewer
