// Where a page's controls go, in DIP, as plain data: the layout functions
// compute it without windows and one function applies it to the real controls.
#pragma once

#include <vector>

namespace viewer {

struct Placement {
    int id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool shown = true;
};

struct CardPlacement {
    int titleId = 0;
    int buttonId = 0;
    int textId = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int accentKind = -1;  // source kind 0..4, -1 without a source
    bool shown = true;
};

struct PageGeometry {
    std::vector<Placement> controls;
    std::vector<CardPlacement> cards;
    std::vector<int> columnWidths;  // of the page's list view, DIP
};

}  // namespace viewer
