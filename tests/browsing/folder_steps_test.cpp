// Where a step goes in a folder's sorted names, with the shown file present,
// gone or spelled in another case, and steps collected before the names came.
#include "browsing/folder_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"

namespace viewer {
namespace {

using Keys = std::vector<BrowseKey>;
// Key presses are gathered into PendingSteps by addStep, and resolveSteps then applies them to a
// sorted list of names, starting from the name of the shown file. Its outcome has two parts: the
// index of the image to go to, if there is one, and the end of the folder that was met, if any. A
// table covers a folder of five names; the smaller tests take an empty folder, a single image, no
// key at all and the message for each end.
constexpr BrowseKey N = BrowseKey::Next;
constexpr BrowseKey P = BrowseKey::Previous;
constexpr BrowseKey H = BrowseKey::First;
constexpr BrowseKey E = BrowseKey::Last;

// The names must stand in the browser's own order, digits by value, because a missing name is
// placed by it: a9.png falls between a2.png and a10.png, where plain character order would put it
// after both.
const std::vector<std::u16string> kFolder = {u"a1.png", u"a2.png", u"a10.png", u"b.jpg", u"c.webp"};

// The keys are added in the order pressed, and that order matters: First then Next ends at index
// 1, while Next then Last ends at 4 as if Next had not been pressed.
PendingSteps stepsOf(const Keys& keys) {
    PendingSteps steps;
    for (BrowseKey key : keys) addStep(steps, key);
    return steps;
}

struct StepCase {
    const char* why;
    std::u16string shown;
    Keys keys;
    // Empty when there is no other image to go to, either because the end was already reached or
    // because the presses cancelled out; wantEnd tells the two apart.
    std::optional<std::size_t> want;  // index into kFolder
    // Can be set along with an index: five Nexts from a10.png at index 2 move to 4 and still
    // report the last end.
    FolderEnd wantEnd;
};

// For a missing file the steps count from the gap where its name would be. With a9.png the gap
// lies between 1 and 2, so Next gives 2, Previous gives 1 and two Nexts give 3.
const StepCase kStepCases[] = {
    {"next", u"a2.png", {N}, 2, FolderEnd::None},
    {"previous", u"a10.png", {P}, 1, FolderEnd::None},
    {"first", u"b.jpg", {H}, 0, FolderEnd::None},
    {"last", u"a1.png", {E}, 4, FolderEnd::None},
    {"next at the last", u"c.webp", {N}, std::nullopt, FolderEnd::Last},
    {"previous at the first", u"a1.png", {P}, std::nullopt, FolderEnd::First},
    {"first at the first", u"a1.png", {H}, std::nullopt, FolderEnd::First},
    {"last at the last", u"c.webp", {E}, std::nullopt, FolderEnd::Last},
    // Early keys: every press counts.
    {"three nexts", u"a1.png", {N, N, N}, 3, FolderEnd::None},
    {"next then previous cancel", u"a2.png", {N, P}, std::nullopt, FolderEnd::None},
    {"more nexts than images stop at the last, and say so", u"a10.png", {N, N, N, N, N}, 4, FolderEnd::Last},
    {"more previous than images stop at the first, and say so", u"b.jpg", {P, P, P, P}, 0, FolderEnd::First},
    {"end then next: the last, said", u"a1.png", {E, N}, 4, FolderEnd::Last},
    {"home then next", u"c.webp", {H, N}, 1, FolderEnd::None},
    {"end then previous twice", u"a1.png", {E, P, P}, 2, FolderEnd::None},
    {"next then end: end wins", u"a1.png", {N, E}, 4, FolderEnd::None},
    // The shown file was deleted or renamed: its name's place still has neighbours.
    {"gone, between a10 and b: next", u"a9.png", {N}, 2, FolderEnd::None},
    {"gone, between a2 and a10: previous", u"a9.png", {P}, 1, FolderEnd::None},
    {"gone, between: two nexts", u"a9.png", {N, N}, 3, FolderEnd::None},
    {"gone, before every name: previous", u"a0.png", {P}, std::nullopt, FolderEnd::First},
    {"gone, before every name: next", u"a0.png", {N}, 0, FolderEnd::None},
    {"gone, after every name: next", u"d.png", {N}, std::nullopt, FolderEnd::Last},
    {"gone, after every name: previous", u"d.png", {P}, 4, FolderEnd::None},
    {"gone: first is the first", u"a9.png", {H}, 0, FolderEnd::None},
    // A path handed over in other letters than the folder lists.
    {"other case: next", u"A2.PNG", {N}, 2, FolderEnd::None},
    {"other case: at the last", u"C.WEBP", {N}, std::nullopt, FolderEnd::Last},
};

TEST(ResolveSteps, FindsTheImageOrTheEnd) {
    for (const StepCase& c : kStepCases) {
        const StepOutcome have = resolveSteps(kFolder, c.shown, stepsOf(c.keys));
        EXPECT_EQ(have.index, c.want) << c.why;
        EXPECT_EQ(have.end, c.wantEnd) << c.why;
    }
}

TEST(ResolveSteps, AFolderWithoutImagesMeetsTheEndOfTheWayAsked) {
    const std::vector<std::u16string> none;
    EXPECT_EQ(resolveSteps(none, u"x.png", stepsOf({N})).end, FolderEnd::Last);
    EXPECT_EQ(resolveSteps(none, u"x.png", stepsOf({P})).end, FolderEnd::First);
    EXPECT_EQ(resolveSteps(none, u"x.png", stepsOf({H})).end, FolderEnd::First);
    // Last has no image to name here; an index computed as size minus one would wrap around on an
    // empty list.
    EXPECT_FALSE(resolveSteps(none, u"x.png", stepsOf({E})).index);
}

TEST(ResolveSteps, TheOnlyImageIsBothEnds) {
    const std::vector<std::u16string> one = {u"only.png"};
    EXPECT_EQ(resolveSteps(one, u"only.png", stepsOf({N})).end, FolderEnd::Last);
    EXPECT_EQ(resolveSteps(one, u"only.png", stepsOf({P})).end, FolderEnd::First);
    // Last on the image already shown moves nowhere, so it reports the end just as Next does.
    EXPECT_EQ(resolveSteps(one, u"only.png", stepsOf({E})).end, FolderEnd::Last);
}

TEST(ResolveSteps, NoKeyNoStep) {
    // The shown file is the first in the folder, yet no end is reported, because an end is met
    // only by a press.
    const StepOutcome have = resolveSteps(kFolder, u"a1.png", PendingSteps{});
    EXPECT_FALSE(have.index);
    EXPECT_EQ(have.end, FolderEnd::None);
}

TEST(FolderEndText, SaysWhichEnd) {
    EXPECT_EQ(folderEndText(FolderEnd::Last), u"フォルダーの最後の画像です。");
    EXPECT_EQ(folderEndText(FolderEnd::First), u"フォルダーの最初の画像です。");
    // With no end met there is nothing to tell the user, so the text is empty.
    EXPECT_TRUE(folderEndText(FolderEnd::None).empty());
}

}  // namespace
}  // namespace viewer
