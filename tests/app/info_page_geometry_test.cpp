// Where the controls of both pages go, from the window size and the view state.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/control_ids.h"
#include "app/info_page_geometry.h"

namespace viewer {
namespace {

// The placement of control `id`, or null when the page has none: callers
// ASSERT on it, so a missing control ends the test instead of being read.
const Placement* find(const PageGeometry& g, int id) {
    // The pointer aims into g.controls, so g has to stay alive and unchanged while a test uses it.
    // That is why the tests keep the geometry in a named local instead of passing a temporary.
    const auto it = std::find_if(g.controls.begin(), g.controls.end(), [&](const Placement& p) { return p.id == id; });
    return it == g.controls.end() ? nullptr : &*it;
}

// The card whose edit control is `textId`, or null.
const CardPlacement* card(const PageGeometry& g, int textId) {
    // Cards are looked up by their text control because a card is one placement with no id of its
    // own here. As above, the result points into g.
    const auto it =
        std::find_if(g.cards.begin(), g.cards.end(), [&](const CardPlacement& c) { return c.textId == textId; });
    return it == g.cards.end() ? nullptr : &*it;
}

// Sets the window size and leaves the other fields at the defaults of InfoPageInput. A test then
// switches on just the state it is about.
InfoPageInput infoInput(int w, int h) {
    InfoPageInput in;
    in.w = w;
    in.h = h;
    return in;
}

// The widths come in neighbouring pairs, 759/760 and 999/1000, so a threshold that moves by a
// single DIP fails a row.
TEST(InfoPageGeometryTest, WidthThresholdsChooseThePreviewColumn) {
    struct Case {
        int w;
        bool smallCanvas;
        int previewWidth;
        int textX;
        std::vector<int> columns;
    };
    // In the rows with a preview column the text starts 20 to the right of the preview's width:
    // 184 + 20 = 204 and 252 + 20 = 272. Without the column it starts at the left margin of 10.
    const Case cases[] = {
        {759, true, 0, 10, {76, 99}},
        {760, false, 184, 204, {76, 99}},
        {999, false, 184, 204, {76, 99}},
        {1000, false, 252, 272, {105, 138}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        // The height stays at 800, so differences between the rows come from the width alone.
        const PageGeometry g = infoPageGeometry(infoInput(c.w, 800));
        const Placement* smallCanvas = find(g, kIdSmallCanvas);
        const Placement* preview = find(g, kIdPreviewCanvas);
        const Placement* keySettings = find(g, kIdKeySettings);
        const Placement* keySettingsTab = find(g, kIdDetailTabFirst);
        const Placement* zoom = find(g, kIdZoomButton);
        const CardPlacement* prompt = card(g, kIdPromptText);
        // One assertion covers all the lookups, because the lines below dereference them without
        // another check.
        ASSERT_TRUE(smallCanvas && preview && keySettings && keySettingsTab && zoom && prompt);
        EXPECT_EQ(smallCanvas->shown, c.smallCanvas);
        EXPECT_EQ(preview->shown, !c.smallCanvas);
        EXPECT_EQ(keySettings->shown, !c.smallCanvas);
        EXPECT_FALSE(keySettingsTab->shown) << "shown only with details";
        // A hidden preview's width is left open: the 0 in the 759 row is a filler that is not
        // compared.
        if (!c.smallCanvas) {
            EXPECT_EQ(preview->width, c.previewWidth);
        }
        EXPECT_EQ(prompt->x, c.textX);
        EXPECT_EQ(g.columnWidths, c.columns);
        EXPECT_FALSE(zoom->shown);
    }
}

// 1100 x 800: the text area starts at 272 and is wide, so the cards start at 118.
TEST(InfoPageGeometryTest, CardsFillDownToTheExpanderOrLeaveTheDetailArea) {
    // The three blocks share this input and change it as they go. The details switched on in the
    // second block are still on in the third, so the blocks can't be reordered freely.
    InfoPageInput in = infoInput(1100, 800);
    {
        SCOPED_TRACE("collapsed details: a 31-high detail area");
        const PageGeometry g = infoPageGeometry(in);
        const Placement* toggle = find(g, kIdDetailsToggle);
        const Placement* detailText = find(g, kIdDetailText);
        const CardPlacement* prompt = card(g, kIdPromptText);
        const CardPlacement* negative = card(g, kIdNegativeText);
        ASSERT_TRUE(toggle && detailText && prompt && negative);
        EXPECT_EQ(toggle->y, 732) << "h - 68";
        // The two cards share 606 = 800 - 118 - 31 - 45: the prompt 6/10, the rest after a gap of 5.
        EXPECT_EQ(prompt->y, 118);
        // 606 * 6 / 10 is 363.6, cut to 363. The second card then starts at 118 + 363 + 5 = 486
        // and takes the remaining 606 - 363 - 5 = 238, so the rounding loss goes to the negative
        // card.
        EXPECT_EQ(prompt->height, 363);
        EXPECT_EQ(negative->y, 486);
        EXPECT_EQ(negative->height, 238);
        EXPECT_FALSE(detailText->shown);
    }
    {
        SCOPED_TRACE("expanded details: 34 % of the 645 below the cards' top");
        in.details = true;
        const PageGeometry g = infoPageGeometry(in);
        const Placement* toggle = find(g, kIdDetailsToggle);
        const Placement* detailText = find(g, kIdDetailText);
        const Placement* extendedTab = find(g, kIdDetailTabFirst + 1);
        ASSERT_TRUE(toggle && detailText && extendedTab);
        // 645 is 800 - 118 - 37, and 34 % of it is 219.3, cut to 219. The toggle sits 37 above the
        // detail area: 800 - 219 - 37 = 544. The collapsed case fits the same sum, 800 - 31 - 37 =
        // 732.
        EXPECT_EQ(toggle->y, 544) << "a detail area of 219";
        EXPECT_TRUE(detailText->shown);
        EXPECT_EQ(detailText->y, 607);
        // The text starts 63 below the toggle and ends at 607 + 155 = 762, which leaves 38 to the
        // window's bottom edge.
        EXPECT_EQ(detailText->height, 155);
        EXPECT_EQ(extendedTab->x, 272) << "no key-settings tab button in the wide layout";
    }
    {
        SCOPED_TRACE("a short window: the detail area keeps its 130");
        // Here 34 % of 400 - 118 - 37 = 245 would be 83, below the minimum of 130, so the minimum
        // decides and the toggle lands at 400 - 130 - 37 = 233.
        in.h = 400;
        const PageGeometry g = infoPageGeometry(in);
        const Placement* toggle = find(g, kIdDetailsToggle);
        const CardPlacement* prompt = card(g, kIdPromptText);
        const CardPlacement* negative = card(g, kIdNegativeText);
        ASSERT_TRUE(toggle && prompt && negative);
        EXPECT_EQ(toggle->y, 233);
        // The usual sum would leave the cards 400 - 118 - 130 - 45 = 107, so their own minimum of
        // 115 applies: 69 + 5 + 41. They end at 118 + 115 = 233, exactly where the toggle begins.
        EXPECT_EQ(prompt->height, 69) << "the cards keep their 115 together";
        EXPECT_EQ(negative->height, 41);
    }
}

// Three things decide: the wish in in.paired, a chosen source other than index 0, and enough
// width. The wish is set in all rows, so the rows vary the other two.
TEST(InfoPageGeometryTest, PairedViewNeedsRoomAndASourceOtherThanTheGenerated) {
    struct Case {
        int w;
        std::size_t selected;
        bool paired;
        int textX;       // the text area's left edge, where the generated cards go
        int cardWidth;
        int promptX;     // the chosen source's cards
    };
    // Below 1000 DIP the text area starts at 204, so TW - 10 = w - 214 reaches 620 at w = 834.
    const Case cases[] = {
        {834, 1, true, 204, 306, 518},
        {833, 1, false, 204, 619, 204},
        {1200, 0, false, 272, 918, 272},  // the generated source itself is chosen
        {759, 1, true, 10, 365, 383},     // the narrow layout still pairs: its text area starts at 10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " / " << c.selected);
        InfoPageInput in = infoInput(c.w, 800);
        in.paired = true;
        in.selectedSource = c.selected;
        // The predicate and the geometry are checked against the same expectation, so the two
        // can't drift apart on when the pair is shown.
        EXPECT_EQ(infoShowsPaired(in), c.paired);
        const PageGeometry g = infoPageGeometry(in);
        const CardPlacement* generated = card(g, kIdGeneratedPromptText);
        const CardPlacement* prompt = card(g, kIdPromptText);
        // The generated card is in the list even when it is not paired. It is then marked as not
        // shown, and its position is not compared.
        ASSERT_TRUE(generated && prompt);
        EXPECT_EQ(generated->shown, c.paired);
        if (c.paired) {
            EXPECT_EQ(generated->x, c.textX);
            EXPECT_EQ(generated->width, c.cardWidth);
        }
        EXPECT_EQ(prompt->x, c.promptX);
        EXPECT_EQ(prompt->width, c.cardWidth);
    }
}

TEST(InfoPageGeometryTest, NoticeTextFollowsItsOrderOfPrecedence) {
    // The texts' order is tested with noticeText; here the band's room.
    InfoPageInput in = infoInput(1100, 800);
    in.hasPreview = true;  // loaded, a preview, no information
    in.noticeShown = true;
    const PageGeometry g = infoPageGeometry(in);
    const Placement* openRaw = find(g, kIdOpenRaw);
    const Placement* notice = find(g, kIdNotice);
    const CardPlacement* prompt = card(g, kIdPromptText);
    ASSERT_TRUE(openRaw && notice && prompt);
    EXPECT_TRUE(openRaw->shown);
    // The text area is 1100 - 272 - 10 = 818 wide, so the Raw button takes 818 - 642 = 176 of the
    // band.
    EXPECT_EQ(notice->width, 642) << "room for the Raw button";
    // The cards start 29 lower than the 118 they have without a notice.
    EXPECT_EQ(prompt->y, 147) << "the cards move below the notice";
}

// Every window width the main window can have, with and without the things
// that move controls: no two shown controls cover each other. The group box
// frames the full-text buttons and is left out.
TEST(InfoPageGeometryTest, NoTwoShownControlsOverlapAtAnyWidth) {
    // Controls and cards are different types, so both are copied into this common shape and can be
    // compared with each other. For a card the id is that of its text control.
    struct Box {
        int id, x, y, width, height;
    };
    // The comparisons are strict, so boxes that merely touch do not overlap: one that ends at y
    // 233 and one that starts at y 233 are fine.
    auto overlaps = [](const Box& a, const Box& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    // 701 widths with four states each. The range crosses both width thresholds, 760 and 1000, so
    // all three layouts are covered.
    for (int w = 700; w <= 1400; ++w) {
        for (const bool details : {false, true}) {
            for (const bool noInfo : {false, true}) {
                InfoPageInput in = infoInput(w, 700);
                in.details = details;
                in.hasPreview = true;
                in.hasInfo = !noInfo;
                // The notice is tied to the missing information, which gives the states with the
                // notice band as well as those without it.
                in.noticeShown = noInfo;
                const PageGeometry g = infoPageGeometry(in);
                std::vector<Box> shown;
                for (const Placement& p : g.controls) {
                    // Hidden controls are skipped because their rectangles may lie anywhere, also
                    // on top of a shown one.
                    if (p.shown && p.id != kIdInfoGroup) shown.push_back({p.id, p.x, p.y, p.width, p.height});
                }
                for (const CardPlacement& c : g.cards) {
                    if (c.shown) shown.push_back({c.textId, c.x, c.y, c.width, c.height});
                }
                for (std::size_t i = 0; i < shown.size(); ++i) {
                    // Starting at i + 1 compares a pair once and keeps a box from being compared
                    // with itself.
                    for (std::size_t j = i + 1; j < shown.size(); ++j) {
                        // The first overlap ends the test. With EXPECT, one misplaced control
                        // could report again at hundreds of widths.
                        ASSERT_FALSE(overlaps(shown[i], shown[j]))
                            << "w " << w << (details ? " details" : "") << (noInfo ? " no information" : "") << ": "
                            << shown[i].id << " and " << shown[j].id;
                    }
                }
            }
        }
    }
}

// 900 is the first width with the category list and 899 the last with the drop-down, so the two
// blocks pin the threshold from both sides.
TEST(FavoritesPageGeometryTest, NarrowWindowSwapsTheCategoryListForTheDropDown) {
    {
        SCOPED_TRACE("900 wide");
        const PageGeometry g = favoritesPageGeometry({900, 700});
        const Placement* list = find(g, kIdCategoryList);
        const Placement* combo = find(g, kIdCategoryCombo);
        const Placement* newCategory = find(g, kIdNewCategory);
        const Placement* name = find(g, kIdFavoriteName);
        ASSERT_TRUE(list && combo && newCategory && name);
        EXPECT_TRUE(list->shown);
        EXPECT_FALSE(combo->shown);
        EXPECT_EQ(newCategory->x, 10);
        // 630 is 70 above the bottom of the 700-high window.
        EXPECT_EQ(newCategory->y, 630) << "under the category list";
        EXPECT_EQ(name->x, 500);
    }
    {
        SCOPED_TRACE("899 wide");
        const PageGeometry g = favoritesPageGeometry({899, 700});
        const Placement* list = find(g, kIdCategoryList);
        const Placement* combo = find(g, kIdCategoryCombo);
        const Placement* newCategory = find(g, kIdNewCategory);
        const Placement* favorites = find(g, kIdFavoritesList);
        const Placement* name = find(g, kIdFavoriteName);
        ASSERT_TRUE(list && combo && newCategory && favorites && name);
        EXPECT_FALSE(list->shown);
        EXPECT_TRUE(combo->shown);
        EXPECT_EQ(newCategory->x, 194);
        EXPECT_EQ(newCategory->y, 80) << "beside the drop-down";
        // With the list gone, the favorites move to the left margin of 10, and the name field
        // follows them from 500 to 296.
        EXPECT_EQ(favorites->x, 10);
        EXPECT_EQ(name->x, 296);
    }
}

TEST(FavoritesPageGeometryTest, EditorButtonsAndSectionsFollowTheEntryKind) {
    // Both blocks use this input. The second adds its two flags to it and keeps the size, so the
    // heights can be compared.
    FavoritesPageInput in{1100, 800};
    {
        SCOPED_TRACE("a prompt favorite: the editor is 646 wide, four buttons of 156");
        const PageGeometry g = favoritesPageGeometry(in);
        const Placement* deleteButton = find(g, kIdFavoriteDelete);
        const Placement* importButton = find(g, kIdFavoriteImport);
        const CardPlacement* prompt = card(g, kIdFavoritePrompt);
        const CardPlacement* negative = card(g, kIdFavoriteNegative);
        ASSERT_TRUE(deleteButton && importButton && prompt && negative);
        // The delete button ends at 934 + 156 = 1090, ten short of the window's right edge.
        EXPECT_EQ(deleteButton->x, 934);
        EXPECT_EQ(deleteButton->width, 156);
        EXPECT_FALSE(importButton->shown);
        // 524 * 6 / 10 is 314.4, cut to 314. Together with the negative card's 204 that leaves 6
        // of the 524 between the two.
        EXPECT_EQ(prompt->height, 314) << "6/10 of the 524 between the top and the buttons";
        EXPECT_TRUE(negative->shown);
        EXPECT_EQ(negative->y, 469);
        EXPECT_EQ(negative->height, 204);
    }
    {
        SCOPED_TRACE("an old template holding a whole text");
        in.oldTemplate = true;
        in.fullText = true;
        const PageGeometry g = favoritesPageGeometry(in);
        const Placement* importButton = find(g, kIdFavoriteImport);
        const Placement* save = find(g, kIdFavoriteSave);
        const CardPlacement* prompt = card(g, kIdFavoritePrompt);
        const CardPlacement* negative = card(g, kIdFavoriteNegative);
        ASSERT_TRUE(importButton && save && prompt && negative);
        EXPECT_TRUE(importButton->shown);
        EXPECT_EQ(importButton->width, 636);
        // The import button takes the place of the save button and has 636, far more than the 156
        // of a single button in the four-button row.
        EXPECT_FALSE(save->shown);
        EXPECT_FALSE(negative->shown) << "a whole text has no negative section";
        // Without a negative section the prompt gets the whole 524 instead of 6/10 of it.
        EXPECT_EQ(prompt->height, 524);
    }
}

}  // namespace
}  // namespace viewer
