#include "app/info_page_geometry.h"

#include <algorithm>

#include "app/control_ids.h"

namespace viewer {
namespace {

// Below this width the preview column goes and a small canvas sits by the path.
constexpr int kNarrowInfoWidth = 760;
constexpr int kWideInfoWidth = 1000;
// Text area narrower than this stacks the view buttons under the source buttons.
constexpr int kNarrowTextWidth = 720;
// Two card columns need this much text area.
constexpr int kPairedMinTextWidth = 620;

// The left edge of the text column: beside the preview column, or at the
// page's margin when the narrow layout has none.
int textLeftAt(int w) {
    return w < kNarrowInfoWidth ? 10 : (w < kWideInfoWidth ? 204 : 272);
}

}  // namespace

bool infoNoInformation(const InfoPageInput& in) {
    return !in.isLoading && in.hasPreview && !in.hasInfo;
}

bool infoShowsPaired(const InfoPageInput& in) {
    return in.paired && in.w - textLeftAt(in.w) - 10 >= kPairedMinTextWidth && in.selectedSource != 0;
}

PageGeometry infoPageGeometry(const InfoPageInput& in) {
    const int w = in.w;
    const int h = in.h;
    const bool narrow = w < kNarrowInfoWidth;
    // Two columns: the preview column on the left (none when narrow), the text column right of it.
    const int textLeft = textLeftAt(w);
    const int previewWidth = narrow ? 0 : (w < kWideInfoWidth ? 184 : 252);
    const int textWidth = w - textLeft;
    // The narrow layout always stacks the view buttons: from 740 to 759 DIP its
    // text area is wide enough by the width rule alone, but the full-text copy
    // button stands at the right end of the source buttons' row there and
    // "☆ 登録" would cover it.
    const bool narrowText = narrow || textWidth - 10 < kNarrowTextWidth;
    const int previewHeight = std::min(std::max(h - 320, 100), previewWidth);
    const bool showPaired = infoShowsPaired(in);
    const bool noInfo = infoNoInformation(in);
    // The row of the five source buttons, and the view buttons (1面, 並べる, 登録)
    // at its right end or, when the text column is narrow, on a row of their own.
    const int sourceButtonWidth = narrowText ? std::clamp((textWidth - (narrow ? 106 : 0) - 26) / 5, 52, 105)
                                             : std::min((textWidth - 252) / 5, 105);
    const int viewButtonsLeft = narrowText ? textLeft : w - 232;
    const int viewButtonsTop = narrowText ? 115 : 82;
    const int noticeTop = narrowText ? 151 : 118;

    PageGeometry g;
    auto add = [&](int id, int x, int top, int width, int height, bool shown) {
        g.controls.push_back({id, x, top, width, height, shown});
    };
    add(kIdOpenButton, 10, 44, 64, 28, true);
    add(kIdSmallCanvas, 82, 43, 44, 30, narrow);
    add(kIdPathLine, narrow ? 134 : 82, 49, narrow ? std::max(w - 490, 1) : std::max(w - 438, 1), 23, true);
    add(kIdGeneratorLine, w - 350, 49, 180, 23, true);
    add(kIdFactsLine, w - 164, 49, 154, 23, true);
    add(kIdPreviewCanvas, 10, 82, previewWidth, std::max(previewHeight, 1), !narrow);
    add(kIdPreviewCaption, 10, previewHeight + 86, previewWidth, 22, !narrow);
    add(kIdKeySettings, 10, previewHeight + 112, previewWidth, std::max(h - previewHeight - 235, 60), !narrow);
    add(kIdInfoGroup, 10, h - 115, previewWidth, 78, !narrow);
    if (narrow) {
        add(kIdCopyFull, w - 106, 78, 96, 28, true);
    } else {
        add(kIdCopyFull, 20, h - 89, std::max(previewWidth - 96, 1), 28, true);
    }
    add(kIdSaveMenu, previewWidth - 70, h - 89, 70, 28, !narrow);
    for (int i = 0; i < 5; ++i) {
        add(kIdSourceFirst + i, textLeft + i * (sourceButtonWidth + 3), 82, std::max(sourceButtonWidth, 1), 28, true);
    }
    add(kIdSingleView, viewButtonsLeft, viewButtonsTop, 52, 28, true);
    add(kIdPairedView, viewButtonsLeft + 55, viewButtonsTop, 64, 28, true);
    add(kIdRegister, viewButtonsLeft + 125, viewButtonsTop, 94, 28, true);
    add(kIdNotice, textLeft, noticeTop, std::max(textWidth - 10 - (noInfo ? 176 : 0), 1), 24, in.noticeShown);
    add(kIdOpenRaw, w - 178, noticeTop, 168, 25, noInfo);
    add(kIdZoomButton, 0, 0, 1, 1, false);
    g.columnWidths = previewWidth == 252 ? std::vector<int>{105, 138} : std::vector<int>{76, 99};

    // Down the text column: the prompt cards from cardsTop, then the details
    // band (its toggle, and when open the detail tabs and text) down to the status line.
    const int cardsTop = in.noticeShown ? (narrowText ? 180 : 147) : noticeTop;
    const int detailsHeight = in.details ? std::max((h - 37 - cardsTop) * 34 / 100, 130) : 31;
    const int detailsTop = h - 37 - detailsHeight;
    const int cardsHeight = std::max(h - cardsTop - detailsHeight - 45, 115);
    const int promptCardHeight = 6 * cardsHeight / 10;
    const int negativeCardTop = cardsTop + promptCardHeight + 5;
    const int negativeCardHeight = cardsHeight - promptCardHeight - 5;
    // The paired view puts the generated pair on the left and the shown pair right of it.
    const int cardWidth = showPaired ? (textWidth - 18) / 2 : textWidth - 10;
    const int shownCardsLeft = showPaired ? textLeft + cardWidth + 8 : textLeft;
    constexpr int kGeneratedKind = 0;
    g.cards.push_back({kIdGeneratedPromptTitle, kIdCopyGeneratedPrompt, kIdGeneratedPromptText, textLeft, cardsTop,
                       cardWidth, promptCardHeight, kGeneratedKind, showPaired});
    g.cards.push_back({kIdGeneratedNegativeTitle, kIdCopyGeneratedNegative, kIdGeneratedNegativeText, textLeft,
                       negativeCardTop, cardWidth, negativeCardHeight, kGeneratedKind, showPaired});
    g.cards.push_back({kIdPromptTitle, kIdCopyPrompt, kIdPromptText, shownCardsLeft, cardsTop, cardWidth,
                       promptCardHeight, in.selectedKind, true});
    g.cards.push_back({kIdNegativeTitle, kIdCopyNegative, kIdNegativeText, shownCardsLeft, negativeCardTop, cardWidth,
                       negativeCardHeight, in.selectedKind, true});

    add(kIdDetailsToggle, textLeft, detailsTop, std::max(textWidth - 10, 1), 28, true);
    // The key-settings tab shows only in the narrow layout (the wide one has
    // the list in the preview column); the other three follow it.
    const int detailTabsTop = detailsTop + 32;
    const int extendedTabLeft = narrow ? textLeft + 86 : textLeft;
    add(kIdDetailTabFirst, textLeft, detailTabsTop, 82, 27, in.details && narrow);
    add(kIdDetailTabFirst + 1, extendedTabLeft, detailTabsTop, 90, 27, in.details);
    add(kIdDetailTabFirst + 2, extendedTabLeft + 94, detailTabsTop, 128, 27, in.details);
    add(kIdDetailTabFirst + 3, extendedTabLeft + 226, detailTabsTop, 58, 27, in.details);
    add(kIdSaveDetail, w - 144, detailTabsTop, 134, 27, in.details);
    add(kIdDetailText, textLeft, detailsTop + 63, std::max(textWidth - 10, 1), std::max(detailsHeight - 64, 1),
        in.details);
    return g;
}

}  // namespace viewer
