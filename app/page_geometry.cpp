/*
 * Computes where the controls of the image-information and favorites pages go, from the client
 * size and a few flags, without touching a window. Each page function returns a PageGeometry
 * holding plain controls with a shown flag, text cards and list column widths. Width thresholds
 * choose between layouts, and the results of infoShowsPaired and infoNoInformation feed into
 * infoPageGeometry, so their rules and the drawn page stay in step.
 */
#include "app/page_geometry.h"

#include <algorithm>

#include "app/control_ids.h"

namespace viewer {
namespace {

// Below this width the preview column goes and a small canvas sits by the path.
constexpr int kNarrowInfoWidth = 760;
// From this width on the preview column is 252 wide instead of 184. The text area starts 20
// further right than the column's width, for a margin of 10 on either side of it: 272 or 204.
constexpr int kWideInfoWidth = 1000;
// Text area narrower than this stacks the view buttons under the source buttons.
constexpr int kNarrowTextWidth = 720;
// Two card columns need this much text area.
constexpr int kPairedMinTextWidth = 620;
// Below this width a combo box above the favorites list replaces the category column.
constexpr int kNarrowFavoritesWidth = 900;

constexpr char16_t kPairedHiddenHint[] = u"窓幅 / 入力の有無に合わせて1面表示。広げると並べる表示に戻ります。";

}  // namespace

// The order is the priority: when several conditions hold, the first one wins, so an error hides
// all other hints. An empty result means there is nothing to say.
std::u16string infoNoticeText(const std::u16string& metadataError, bool noInfo, bool haveSources,
                              bool selectedKeyIsRemembered, bool pairedHidden) {
    if (!metadataError.empty()) return metadataError;
    if (noInfo) return u"生成情報なし。元入力を推測しません。";
    if (haveSources && !selectedKeyIsRemembered) return u"選んだ種類なし → 生成後を表示（元入力は推測しません）";
    return pairedHidden ? kPairedHiddenHint : u"";
}

// Missing information counts only once loading has ended with a picture; during a load, or when no
// preview exists, this is false.
bool infoNoInformation(const InfoPageInput& in) {
    return !in.isLoading && in.hasPreview && !in.hasInfo;
}

// Room is judged after the preview column is taken off, so it does not grow steadily with the
// width: 700 leaves 680 and pairs, 800 leaves only 586 and does not, and 834 leaves exactly 620
// and pairs again. The x0 formula is repeated in infoPageGeometry and must change together with
// it.
bool infoShowsPaired(const InfoPageInput& in) {
    const int x0 = in.w < kNarrowInfoWidth ? 10 : (in.w < kWideInfoWidth ? 204 : 272);
    return in.paired && in.w - x0 - 10 >= kPairedMinTextWidth && in.selectedSource != 0;
}

PageGeometry infoPageGeometry(const InfoPageInput& in) {
    const int w = in.w;
    const int h = in.h;
    const bool narrow = w < kNarrowInfoWidth;
    const int x0 = narrow ? 10 : (w < kWideInfoWidth ? 204 : 272);
    const int pw = narrow ? 0 : (w < kWideInfoWidth ? 184 : 252);
    const int tw = w - x0;
    const bool narrowText = tw - 10 < kNarrowTextWidth;
    // The preview is at most a square of the column width, and shrinks to no less than 100 in a
    // low window. With w = 900, h = 560 gives min(240, 184) = 184, and h = 400 gives 100. In the
    // narrow layout pw is 0, and so is ph.
    const int ph = std::min(std::max(h - 320, 100), pw);
    const bool showPaired = infoShowsPaired(in);
    const bool noInfo = infoNoInformation(in);
    // Width of each of the five source buttons. The amounts taken off leave room for what shares
    // their row: the full-copy button in the narrow layout, or the view buttons when these are not
    // stacked. At w = 1002, tw is 730 and c is 478 / 5 = 95; the row ends at 759, before the view
    // buttons at 770.
    const int c = narrowText ? std::clamp((tw - (narrow ? 106 : 0) - 26) / 5, 52, 105) : std::min((tw - 252) / 5, 105);
    const int b = narrowText ? x0 : w - 232;
    const int y = narrowText ? 115 : 82;
    const int noticeY = narrowText ? 151 : 118;

    PageGeometry g;
    // Hidden controls get an entry too, with shown set to false. Their numbers may then be
    // meaningless, such as the save menu's x of -70 when pw is 0.
    auto add = [&](int id, int x, int top, int width, int height, bool shown) {
        g.controls.push_back({id, x, top, width, height, shown});
    };
    add(kIdOpenButton, 10, 44, 64, 28, true);
    add(kIdSmallCanvas, 82, 43, 44, 30, narrow);
    add(kIdPathLine, narrow ? 134 : 82, 49, narrow ? std::max(w - 490, 1) : std::max(w - 438, 1), 23, true);
    add(kIdGeneratorLine, w - 350, 49, 180, 23, true);
    add(kIdFactsLine, w - 164, 49, 154, 23, true);
    add(kIdPreviewCanvas, 10, 82, pw, std::max(ph, 1), !narrow);
    add(kIdPreviewCaption, 10, ph + 86, pw, 22, !narrow);
    add(kIdKeySettings, 10, ph + 112, pw, std::max(h - ph - 235, 60), !narrow);
    add(kIdInfoGroup, 10, h - 115, pw, 78, !narrow);
    if (narrow) {
        add(kIdCopyFull, w - 106, 78, 96, 28, true);
    } else {
        add(kIdCopyFull, 20, h - 89, std::max(pw - 96, 1), 28, true);
    }
    add(kIdSaveMenu, pw - 70, h - 89, 70, 28, !narrow);
    // Relies on the five source button ids being consecutive.
    for (int i = 0; i < 5; ++i) add(kIdSourceFirst + i, x0 + i * (c + 3), 82, std::max(c, 1), 28, true);
    add(kIdSingleView, b, y, 52, 28, true);
    add(kIdPairedView, b + 55, y, 64, 28, true);
    add(kIdRegister, b + 125, y, 94, 28, true);
    // With the raw button shown, the notice gives up 176 and ends at w - 186, which leaves a gap
    // of 8 before the button.
    add(kIdNotice, x0, noticeY, std::max(tw - 10 - (noInfo ? 176 : 0), 1), 24, in.noticeShown);
    add(kIdOpenRaw, w - 178, noticeY, 168, 25, noInfo);
    add(kIdZoomButton, 0, 0, 1, 1, false);
    g.columnWidths = pw == 252 ? std::vector<int>{105, 138} : std::vector<int>{76, 99};

    // The cards start below the notice, or move up to its line when it is hidden.
    const int top = in.noticeShown ? (narrowText ? 180 : 147) : (narrowText ? 151 : 118);
    // q is the height of the details block: about a third of the free height when open, only the
    // toggle row when closed. p is its top, s the height shared by two stacked cards, u the upper
    // card's 60 percent. For h = 800, top = 147 and open details: q = 209, p = 554, s = 399, u =
    // 239; the lower card runs from 391 to 546, 8 above the toggle.
    const int q = in.details ? std::max((h - 37 - top) * 34 / 100, 130) : 31;
    const int p = h - 37 - q;
    const int s = std::max(h - top - q - 45, 115);
    const int u = 6 * s / 10;
    // Two columns share the width with a gap of 8. At w = 1100, tw is 828, cw is 405 and xr is
    // 685, so the right column ends at 1090, the usual margin of 10.
    const int cw = showPaired ? (tw - 18) / 2 : tw - 10;
    const int xr = showPaired ? x0 + cw + 8 : x0;
    constexpr int kGeneratedKind = 0;
    // Unpaired, xr equals x0 and these two cards have the same rectangles as the selected source's
    // cards below; the shown flag keeps them from covering each other.
    g.cards.push_back({kIdGeneratedPromptTitle, kIdCopyGeneratedPrompt, kIdGeneratedPromptText, x0, top, cw, u,
                       kGeneratedKind, showPaired});
    g.cards.push_back({kIdGeneratedNegativeTitle, kIdCopyGeneratedNegative, kIdGeneratedNegativeText, x0, top + u + 5,
                       cw, s - u - 5, kGeneratedKind, showPaired});
    g.cards.push_back({kIdPromptTitle, kIdCopyPrompt, kIdPromptText, xr, top, cw, u, in.selectedKind, true});
    g.cards.push_back(
        {kIdNegativeTitle, kIdCopyNegative, kIdNegativeText, xr, top + u + 5, cw, s - u - 5, in.selectedKind, true});

    add(kIdDetailsToggle, x0, p, std::max(tw - 10, 1), 28, true);
    // The first detail tab appears only in the narrow layout, where the left column is gone; the
    // other tabs then move right by its width of 82 plus a gap of 4.
    const int x141 = narrow ? x0 + 86 : x0;
    add(kIdDetailTabFirst, x0, p + 32, 82, 27, in.details && narrow);
    add(kIdDetailTabFirst + 1, x141, p + 32, 90, 27, in.details);
    add(kIdDetailTabFirst + 2, x141 + 94, p + 32, 128, 27, in.details);
    add(kIdDetailTabFirst + 3, x141 + 226, p + 32, 58, 27, in.details);
    add(kIdSaveDetail, w - 144, p + 32, 134, 27, in.details);
    add(kIdDetailText, x0, p + 63, std::max(tw - 10, 1), std::max(q - 64, 1), in.details);
    return g;
}

// Lays out category column, list and editor from left to right; the editor takes the remaining
// width e. Controls that swap places with the width or the kind of entry are both listed, with
// opposite shown flags.
PageGeometry favoritesPageGeometry(const FavoritesPageInput& in) {
    const int w = in.w;
    const int h = in.h;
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
    // Height shared by the two cards, 60 to 40 with a gap of 5, ending just above the editor
    // header. For h = 700 in the wide layout v is 424: the prompt gets 254, and the negative card
    // starts at 409 with a height of 164. With fullText the prompt takes all of v and the other
    // card is hidden.
    const int v = h - top - 126;
    g.cards.push_back({kIdFavoritePromptTitle, kIdFavoriteCopyPrompt, kIdFavoritePrompt, x0, top, e - 10,
                       in.fullText ? v : 6 * v / 10, -1, true});
    g.cards.push_back({kIdFavoriteNegativeTitle, kIdFavoriteCopyNegative, kIdFavoriteNegative, x0, top + 6 * v / 10 + 5,
                       e - 10, 4 * v / 10 - 5, -1, !in.fullText});
    add(kIdEditorHeader, x0, h - 119, std::max(e - 10, 1), 23, true);
    add(kIdEditorStatus, x0, h - 94, std::max(e - 10, 1), 23, true);
    // Four buttons and three gaps of 4 fill e - 10: at w = 1000, e is 546 and b is 131, together
    // 536. The import button uses the same row, so oldTemplate shows either it or these four.
    const int b = std::max((e - 22) / 4, 50);
    add(kIdFavoriteImport, x0, h - 65, std::max(e - 10, 1), 28, in.oldTemplate);
    const int buttons[] = {kIdFavoriteSave, kIdFavoriteRevert, kIdFavoriteDuplicate, kIdFavoriteDelete};
    for (int i = 0; i < 4; ++i) add(buttons[i], x0 + i * (b + 4), h - 65, b, 28, !in.oldTemplate);
    g.columnWidths = {64, 110, 100, 200};
    return g;
}

}  // namespace viewer
