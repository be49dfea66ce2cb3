// The texts of the archive window's result rows and status line.
#include <gtest/gtest.h>

#include "archive_ui/archive_rows.h"
#include "core/text.h"

namespace viewer {
namespace {

TEST(ArchiveRows, PromptColumnIsCutAndFlattened) {
    SearchFields f;
    f.hasInfo = true;
    f.path = "/pics/夜桜 night.png";
    f.generator = "NovelAI";
    // Each line-break unit becomes one space of its own, so "\r\n" leaves two spaces and the
    // length stays the same.
    f.prompt = "line one\nline two\r\nend";
    ResultRowTexts row = resultRowTexts(f);
    EXPECT_EQ(row.fileName, u"夜桜 night.png");
    EXPECT_EQ(row.generator, u"NovelAI");
    EXPECT_EQ(row.prompt, u"line one line two  end");

    // A cut after 100 units would keep only the first half of the emoji, so the cut falls back to
    // 99.
    f.prompt = std::string(99, 'a') + "😀tail";  // the pair would straddle unit 100
    row = resultRowTexts(f);
    EXPECT_EQ(row.prompt, std::u16string(99, u'a'));
    f.prompt = std::string(150, 'b');
    EXPECT_EQ(resultRowTexts(f).prompt.size(), kPromptColumnUnits);

    // hasInfo keeps its default here, and the generator column shows a fixed text in place of a
    // name.
    SearchFields broken;
    broken.path = "/pics/broken.png";
    EXPECT_EQ(resultRowTexts(broken).generator, u"（生成情報なし）");
}

TEST(ArchiveRows, StatusTexts) {
    // Commas group the digits by three; numbers under 1,000 stay plain.
    EXPECT_EQ(indexingStatus(12345, 40000), u"12,345 / 40,000 件を読み込み中…");
    EXPECT_EQ(indexingStatus(0, 7), u"0 / 7 件を読み込み中…");
    EXPECT_EQ(resultCountStatus(1234567), u"1,234,567 件");
}

}  // namespace
}  // namespace viewer

namespace viewer {
namespace {

// One unit per character, as a fixed-pitch font would measure.
int units(std::u16string_view text) { return static_cast<int>(text.size()); }

TEST(ArchiveRows, FolderAndUnreadableTexts) {
#ifdef _WIN32
    const std::string out = "C:\\out\\txt2img-images", root = "C:\\", separator = "\\";
#else
    const std::string out = "/out/txt2img-images", root = "/", separator = "/";
#endif
    SearchFields f;
    f.path = out + separator + "00001-123456.png";
    EXPECT_EQ(resultRowTexts(f).folder, toWide(out));
    EXPECT_EQ(resultRowTexts(f).generator, u"（生成情報なし）");
    // The second argument marks the image as unreadable, and its text replaces the one for missing
    // information.
    EXPECT_EQ(resultRowTexts(f, true).generator, u"読めません");
    // A file directly in the root keeps the root's separator, while the folder above comes back
    // without a trailing one.
    f.path = root + "a.png";
    EXPECT_EQ(resultRowTexts(f).folder, toWide(root));
}

// The ellipsis counts toward the width. At 15 units, 14 remain: the start cut keeps the last 14,
// the middle cut 7 at each end. At 4 units the middle cut splits the remaining 3 as 2 and 1, and
// the start cut keeps only "cd", since a third unit would be half of the pair.
TEST(ArchiveRows, TextsFittedWithAnEllipsis) {
    const struct {
        std::u16string text;
        int width;
        std::u16string fromStart, inMiddle;
    } cases[] = {
        {u"C:\\out\\txt2img-images", 40, u"C:\\out\\txt2img-images", u"C:\\out\\txt2img-images"},  // fits
        {u"C:\\out\\txt2img-images", 15, u"…txt2img-images", u"C:\\out\\…-images"},
        {u"C:\\out\\img2img-images", 15, u"…img2img-images", u"C:\\out\\…-images"},
        {u"abcdef", 1, u"…", u"…"},
        {u"ab\U0001F600cd", 4, u"…cd", u"ab…d"},  // never half of a surrogate pair
        {u"ab\U0001F600cd", 5, u"…\U0001F600cd", u"ab…cd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width));
        const std::u16string start = fitFromStart(c.text, c.width, units);
        const std::u16string middle = fitInMiddle(c.text, c.width, units);
        EXPECT_EQ(start, c.fromStart);
        EXPECT_EQ(middle, c.inMiddle);
        if (units(c.text) > c.width && c.width > 1) {
            EXPECT_LE(units(start), c.width);
            EXPECT_LE(units(middle), c.width);
        }
    }
}

TEST(ArchiveRows, ThePromptColumnHasAtLeastHalf) {
    // Index 3 is the prompt, whose natural width of 160 does not show in the results.
    const int natural[] = {130, 200, 120, 160, 110};
    const struct {
        int list;
        std::vector<int> widths;
    } cases[] = {
        {816, {79, 122, 73, 408, 110}},     // the first size: the others shrink in proportion, the time keeps its width
        {1400, {130, 200, 120, 818, 110}},  // room for all: the prompt takes the rest
        {300, {5, 8, 4, 150, 110}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        const std::vector<int> widths = resultColumnWidths(c.list, 22, natural, 3);
        EXPECT_EQ(widths, c.widths);
        int sum = 0;
        for (int w : widths) sum += w;
        // Rounding down may leave a few units unused, so the sum is bounded rather than equal.
        EXPECT_LE(sum, c.list - 22);
        EXPECT_GE(2 * widths[3], c.list);
    }
}

}  // namespace
}  // namespace viewer
