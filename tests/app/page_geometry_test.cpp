// Where the controls of both pages go, from the window size and the view state.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/control_ids.h"
#include "app/page_geometry.h"

namespace viewer {
namespace {

// The reference points into g, so it goes stale as soon as g is assigned a new geometry.
const Placement& find(const PageGeometry& g, int id) {
    const auto it = std::find_if(g.controls.begin(), g.controls.end(), [&](const Placement& p) { return p.id == id; });
    EXPECT_NE(it, g.controls.end()) << id;
    return *it;
}

// Cards sit in their own list and are looked up by the id of their text control, so a card's x, y
// and height are not found through find().
const CardPlacement& card(const PageGeometry& g, int textId) {
    const auto it =
        std::find_if(g.cards.begin(), g.cards.end(), [&](const CardPlacement& c) { return c.textId == textId; });
    EXPECT_NE(it, g.cards.end()) << textId;
    return *it;
}

// Sets nothing but the size. Every other field keeps its default, and a test then switches on just
// the state it is about.
InfoPageInput infoInput(int w, int h) {
    InfoPageInput in;
    in.w = w;
    in.h = h;
    return in;
}

TEST(InfoPageGeometryTest, WidthThresholdsChooseThePreviewColumn) {
    struct Case {
        int w;
        bool smallCanvas;
        int previewWidth;
        int textX;
        std::vector<int> columns;
    };
    // The widths come in pairs on either side of a threshold: 759/760 brings in the preview column
    // and 999/1000 widens it. With the column, textX is previewWidth plus 20, so 184 gives 204 and
    // 252 gives 272; without it the text starts at 10.
    const Case cases[] = {
        {759, true, 0, 10, {76, 99}},
        {760, false, 184, 204, {76, 99}},
        {999, false, 184, 204, {76, 99}},
        {1000, false, 252, 272, {105, 138}},
    };
    for (const Case& c : cases) {
        const PageGeometry g = infoPageGeometry(infoInput(c.w, 800));
        EXPECT_EQ(find(g, kIdSmallCanvas).shown, c.smallCanvas) << c.w;
        EXPECT_EQ(find(g, kIdPreviewCanvas).shown, !c.smallCanvas) << c.w;
        EXPECT_EQ(find(g, kIdKeySettings).shown, !c.smallCanvas) << c.w;
        EXPECT_EQ(find(g, kIdDetailTabFirst).shown, false) << c.w << ": shown only with details";
        // In the narrow layout the preview canvas is hidden, so its width has no expected value
        // and the 0 in the first row goes unused.
        if (!c.smallCanvas) {
            EXPECT_EQ(find(g, kIdPreviewCanvas).width, c.previewWidth) << c.w;
        }
        EXPECT_EQ(card(g, kIdPromptText).x, c.textX) << c.w;
        EXPECT_EQ(g.columnWidths, c.columns) << c.w;
        EXPECT_FALSE(find(g, kIdZoomButton).shown);
    }
}

TEST(InfoPageGeometryTest, CardsFillDownToTheExpanderOrLeaveTheDetailArea) {
    InfoPageInput in = infoInput(1100, 800);
    PageGeometry g = infoPageGeometry(in);
    EXPECT_EQ(find(g, kIdDetailsToggle).y, 800 - 68) << "collapsed details";
    // These references are used up before g is assigned again below; after that they would refer
    // to the old list.
    const CardPlacement& prompt = card(g, kIdPromptText);
    const CardPlacement& negative = card(g, kIdNegativeText);
    EXPECT_EQ(prompt.y, 118);
    EXPECT_EQ(negative.y, prompt.y + prompt.height + 5);
    // For a height of 800 this is max(606, 115) = 606, so the negative card ends at 118 + 606 =
    // 724, 8 above the toggle at 732.
    const int s = std::max(800 - 118 - 31 - 45, 115);
    EXPECT_EQ(negative.y + negative.height, prompt.y + s) << "the two cards share S = h - T - Q - 45";
    EXPECT_FALSE(find(g, kIdDetailText).shown);

    in.details = true;
    g = infoPageGeometry(in);
    // Integer arithmetic: 645 * 34 / 100 is 219, which beats the minimum of 130. The toggle then
    // lands at 544 and the detail text is 155 high.
    const int q = std::max((800 - 37 - 118) * 34 / 100, 130);
    EXPECT_EQ(find(g, kIdDetailsToggle).y, 800 - 37 - q);
    EXPECT_TRUE(find(g, kIdDetailText).shown);
    EXPECT_EQ(find(g, kIdDetailText).height, q - 64);
    EXPECT_EQ(find(g, kIdDetailTabFirst + 1).x, 272) << "no key-settings tab button in the wide layout";
}

TEST(InfoPageGeometryTest, PairedViewNeedsRoomAndASourceOtherThanTheGenerated) {
    struct Case {
        int w;
        std::size_t selected;
        bool paired;
    };
    // Below 1000 DIP the text area starts at 204, so TW - 10 = w - 214 reaches 620 at w = 834.
    const Case cases[] = {{834, 1, true}, {833, 1, false}, {1200, 0, false}, {759, 1, true}};  // the narrow layout still pairs: its text area starts at 10
    // The third row has ample width but selects source 0, the generated one, so there would be
    // nothing different to put beside it.
    for (const Case& c : cases) {
        InfoPageInput in = infoInput(c.w, 800);
        in.paired = true;
        in.selectedSource = c.selected;
        EXPECT_EQ(infoShowsPaired(in), c.paired) << c.w << " / " << c.selected;
        const PageGeometry g = infoPageGeometry(in);
        EXPECT_EQ(card(g, kIdGeneratedPromptText).shown, c.paired) << c.w;
        if (c.paired) {
            // The generated prompt is the left card and the selected source the right one, with a
            // gap of 8 between them.
            const CardPlacement& left = card(g, kIdGeneratedPromptText);
            EXPECT_EQ(card(g, kIdPromptText).x, left.x + left.width + 8);
        }
    }
}

// The calls step down the precedence: an error text beats everything, then missing information,
// then a missing kind of source, then the paired hint. With none of them the notice is empty.
TEST(InfoPageGeometryTest, NoticeTextFollowsItsOrderOfPrecedence) {
    const std::u16string hint = u"窓幅 / 入力の有無に合わせて1面表示。広げると並べる表示に戻ります。";
    EXPECT_EQ(infoNoticeText(u"読めません", true, true, false, true), u"読めません");
    EXPECT_EQ(infoNoticeText(u"", true, false, true, true), u"生成情報なし。元入力を推測しません。");
    EXPECT_EQ(infoNoticeText(u"", false, true, false, true), u"選んだ種類なし → 生成後を表示（元入力は推測しません）");
    EXPECT_EQ(infoNoticeText(u"", false, true, true, true), hint);
    EXPECT_EQ(infoNoticeText(u"", false, false, false, true), hint) << "no sources: only the paired hint";
    EXPECT_EQ(infoNoticeText(u"", false, true, true, false), u"");

    InfoPageInput in = infoInput(1100, 800);
    in.hasPreview = true;  // loaded, a preview, no information
    in.noticeShown = true;
    const PageGeometry g = infoPageGeometry(in);
    EXPECT_TRUE(find(g, kIdOpenRaw).shown);
    // 1100 - 272 - 10 - 176 leaves a notice 642 wide, starting where the text area starts.
    EXPECT_EQ(find(g, kIdNotice).width, 1100 - 272 - 10 - 176) << "room for the Raw button";
    EXPECT_EQ(card(g, kIdPromptText).y, 147) << "the cards move below the notice";
}

TEST(FavoritesPageGeometryTest, NarrowWindowSwapsTheCategoryListForTheDropDown) {
    // 900 is the smallest width that still has the category list; 899 below is the first one with
    // the drop-down.
    const PageGeometry wide = favoritesPageGeometry({900, 700});
    EXPECT_TRUE(find(wide, kIdCategoryList).shown);
    EXPECT_FALSE(find(wide, kIdCategoryCombo).shown);
    EXPECT_EQ(find(wide, kIdNewCategory).y, 700 - 70);
    EXPECT_EQ(find(wide, kIdFavoriteName).x, 454 + 46);

    const PageGeometry narrow = favoritesPageGeometry({899, 700});
    EXPECT_FALSE(find(narrow, kIdCategoryList).shown);
    EXPECT_TRUE(find(narrow, kIdCategoryCombo).shown);
    const Placement& newCategory = find(narrow, kIdNewCategory);
    EXPECT_EQ(newCategory.x, 194);
    EXPECT_EQ(newCategory.y, 80) << "beside the drop-down";
    EXPECT_EQ(find(narrow, kIdFavoritesList).x, 10);
}

TEST(FavoritesPageGeometryTest, EditorButtonsAndSectionsFollowTheEntryKind) {
    FavoritesPageInput in{1100, 800};
    PageGeometry g = favoritesPageGeometry(in);
    // With e = 646, b is (646 - 22) / 4 = 156. The delete button is the fourth in its row, after
    // three widths and 12 of gaps: 454 + 468 + 12 = 934.
    const int e = 1100 - 454;
    const int b = (e - 22) / 4;
    EXPECT_EQ(find(g, kIdFavoriteDelete).x, 454 + 3 * b + 12);
    EXPECT_FALSE(find(g, kIdFavoriteImport).shown);
    EXPECT_TRUE(card(g, kIdFavoriteNegative).shown);

    // Two independent switches are set together: oldTemplate swaps the save button for import,
    // while fullText drops the negative section and gives the prompt card 800 - 150 - 126 = 524.
    in.oldTemplate = true;
    in.fullText = true;
    g = favoritesPageGeometry(in);
    EXPECT_TRUE(find(g, kIdFavoriteImport).shown);
    EXPECT_FALSE(find(g, kIdFavoriteSave).shown);
    EXPECT_FALSE(card(g, kIdFavoriteNegative).shown) << "a whole text has no negative section";
    EXPECT_EQ(card(g, kIdFavoritePrompt).height, 800 - 150 - 126);
}

}  // namespace
}  // namespace viewer
