#include "app/page_geometry.h"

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

}  // namespace

bool infoNoInformation(const InfoPageInput& in) {
    return !in.isLoading && in.hasPreview && !in.hasInfo;
}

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
    // The narrow layout always stacks the view buttons: from 740 to 759 DIP its
    // text area is wide enough by the width rule alone, but the full-text copy
    // button stands at the right end of the source buttons' row there and
    // "☆ 登録" would cover it.
    const bool narrowText = narrow || tw - 10 < kNarrowTextWidth;
    const int ph = std::min(std::max(h - 320, 100), pw);
    const bool showPaired = infoShowsPaired(in);
    const bool noInfo = infoNoInformation(in);
    const int c = narrowText ? std::clamp((tw - (narrow ? 106 : 0) - 26) / 5, 52, 105) : std::min((tw - 252) / 5, 105);
    const int b = narrowText ? x0 : w - 232;
    const int y = narrowText ? 115 : 82;
    const int noticeY = narrowText ? 151 : 118;

    PageGeometry g;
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
    for (int i = 0; i < 5; ++i) add(kIdSourceFirst + i, x0 + i * (c + 3), 82, std::max(c, 1), 28, true);
    add(kIdSingleView, b, y, 52, 28, true);
    add(kIdPairedView, b + 55, y, 64, 28, true);
    add(kIdRegister, b + 125, y, 94, 28, true);
    add(kIdNotice, x0, noticeY, std::max(tw - 10 - (noInfo ? 176 : 0), 1), 24, in.noticeShown);
    add(kIdOpenRaw, w - 178, noticeY, 168, 25, noInfo);
    add(kIdZoomButton, 0, 0, 1, 1, false);
    g.columnWidths = pw == 252 ? std::vector<int>{105, 138} : std::vector<int>{76, 99};

    const int top = in.noticeShown ? (narrowText ? 180 : 147) : (narrowText ? 151 : 118);
    const int q = in.details ? std::max((h - 37 - top) * 34 / 100, 130) : 31;
    const int p = h - 37 - q;
    const int s = std::max(h - top - q - 45, 115);
    const int u = 6 * s / 10;
    const int cw = showPaired ? (tw - 18) / 2 : tw - 10;
    const int xr = showPaired ? x0 + cw + 8 : x0;
    constexpr int kGeneratedKind = 0;
    g.cards.push_back({kIdGeneratedPromptTitle, kIdCopyGeneratedPrompt, kIdGeneratedPromptText, x0, top, cw, u,
                       kGeneratedKind, showPaired});
    g.cards.push_back({kIdGeneratedNegativeTitle, kIdCopyGeneratedNegative, kIdGeneratedNegativeText, x0, top + u + 5,
                       cw, s - u - 5, kGeneratedKind, showPaired});
    g.cards.push_back({kIdPromptTitle, kIdCopyPrompt, kIdPromptText, xr, top, cw, u, in.selectedKind, true});
    g.cards.push_back(
        {kIdNegativeTitle, kIdCopyNegative, kIdNegativeText, xr, top + u + 5, cw, s - u - 5, in.selectedKind, true});

    add(kIdDetailsToggle, x0, p, std::max(tw - 10, 1), 28, true);
    const int x141 = narrow ? x0 + 86 : x0;
    add(kIdDetailTabFirst, x0, p + 32, 82, 27, in.details && narrow);
    add(kIdDetailTabFirst + 1, x141, p + 32, 90, 27, in.details);
    add(kIdDetailTabFirst + 2, x141 + 94, p + 32, 128, 27, in.details);
    add(kIdDetailTabFirst + 3, x141 + 226, p + 32, 58, 27, in.details);
    add(kIdSaveDetail, w - 144, p + 32, 134, 27, in.details);
    add(kIdDetailText, x0, p + 63, std::max(tw - 10, 1), std::max(q - 64, 1), in.details);
    return g;
}

}  // namespace viewer
