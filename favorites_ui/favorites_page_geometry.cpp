/*
 * Computes a rectangle and a visibility for the page's controls from the client size and three
 * facts about the open favorite. Positions count from the left and top edges or back from w and h,
 * so a resize needs nothing but another call; no window is touched.
 */
#include "favorites_ui/favorites_page_geometry.h"

#include <algorithm>

#include "favorites_ui/favorites_ids.h"

namespace viewer {
namespace {

// Below this width the category list becomes a drop-down above the list.
constexpr int kNarrowFavoritesWidth = 900;

}  // namespace

PageGeometry favoritesPageGeometry(const FavoritesPageInput& in) {
    const int w = in.w;
    const int h = in.h;
    // At 899 the layout is narrow, at 900 wide; both category controls are placed either way and
    // only their visibility changes.
    const bool narrow = w < kNarrowFavoritesWidth;
    PageGeometry g;
    auto add = [&](int id, int x, int top, int width, int height, bool shown) {
        g.controls.push_back({id, x, top, width, height, shown});
    };
    // Combo boxes are given their drop-down height, as CreateWindow expects.
    add(kIdSearch, 10, 45, std::max(w - 278, 1), 28, true);
    add(kIdSort, w - 260, 45, 124, 180, true);
    add(kIdNewFavorite, w - 128, 45, 118, 28, true);
    add(kIdCategoryList, 10, 82, 154, std::max(h - 163, 1), !narrow);
    add(kIdCategoryCombo, 10, 80, 174, 200, narrow);
    if (narrow) {
        add(kIdNewCategory, 194, 80, 124, 28, true);
        add(kIdFavoritesList, 10, 117, 228, std::max(h - 155, 1), true);
    } else {
        add(kIdNewCategory, 10, h - 70, 154, 28, true);
        add(kIdFavoritesList, 172, 82, 270, std::max(h - 120, 1), true);
    }

    const int x0 = narrow ? 250 : 454;
    const int e = w - x0;
    add(kIdNameLabel, x0, narrow ? 121 : 86, 42, 22, true);
    add(kIdFavoriteName, x0 + 46, narrow ? 117 : 82, std::max(e - 56, 1), 27, true);
    add(kIdCategoryLabel, x0, narrow ? 154 : 119, 42, 22, true);
    add(kIdFavoriteCategory, x0 + 46, narrow ? 150 : 115, std::max(e - 56, 1), 190, true);
    const int top = narrow ? 185 : 150;
    const int v = h - top - 126;
    // With w = 1000 and h = 700, v is 424: the prompt gets 254 and the negative starts at 409 with
    // a height of 164. A full text takes all 424 and hides the negative.
    g.cards.push_back({kIdFavoritePromptTitle, kIdFavoriteCopyPrompt, kIdFavoritePrompt, x0, top, e - 10,
                       in.fullText ? v : 6 * v / 10, in.accentKind, true});
    g.cards.push_back({kIdFavoriteNegativeTitle, kIdFavoriteCopyNegative, kIdFavoriteNegative, x0, top + 6 * v / 10 + 5,
                       e - 10, 4 * v / 10 - 5, in.accentKind, !in.fullText});
    add(kIdEditorHeader, x0, h - 119, std::max(e - 10, 1), 23, true);
    add(kIdEditorStatus, x0, h - 94, std::max(e - 10, 1), 23, true);
    // For w = 1000, e is 546 and b is 131, so the fourth button ends at 454 + 3 * 135 + 131 = 990,
    // the same right edge as the fields above.
    const int b = std::max((e - 22) / 4, 50);
    add(kIdFavoriteImport, x0, h - 65, std::max(e - 10, 1), 28, in.oldTemplate);
    const int buttons[] = {kIdFavoriteSave, kIdFavoriteRevert, kIdFavoriteDuplicate, kIdFavoriteDelete};
    for (int i = 0; i < 4; ++i) add(buttons[i], x0 + i * (b + 4), h - 65, b, 28, !in.oldTemplate);
    g.columnWidths = {64, 110, 100, 200};
    return g;
}

}  // namespace viewer
