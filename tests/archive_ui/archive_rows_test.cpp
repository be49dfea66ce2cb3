// The texts of the archive window's result rows and status line.
#include <gtest/gtest.h>

#include "archive_ui/archive_rows.h"

namespace viewer {
namespace {

// Each line-break unit becomes a space of its own, so the CR LF pair before "end" leaves two
// spaces and the single line feed one.
TEST(ArchiveRows, PromptColumnIsCutAndFlattened) {
    SearchFields f;
    f.hasInfo = true;
    f.path = "/pics/夜桜 night.png";
    f.generator = "NovelAI";
    f.prompt = "line one\nline two\r\nend";
    ResultRowTexts row = resultRowTexts(f);
    EXPECT_EQ(row.fileName, u"夜桜 night.png");
    EXPECT_EQ(row.generator, u"NovelAI");
    EXPECT_EQ(row.prompt, u"line one line two  end");

    f.prompt = std::string(99, 'a') + "😀tail";  // the pair would straddle unit 100
    row = resultRowTexts(f);
    EXPECT_EQ(row.prompt, std::u16string(99, u'a'));
    f.prompt = std::string(150, 'b');
    EXPECT_EQ(resultRowTexts(f).prompt.size(), kPromptColumnUnits);

    // hasInfo is left at its default here, and the generator column then carries a placeholder
    // text instead of staying blank.
    SearchFields broken;
    broken.path = "/pics/broken.png";
    EXPECT_EQ(resultRowTexts(broken).generator, u"（生成情報なし）");
}

// Digits are grouped by three from the right; counts below 1,000, zero included, get no comma.
TEST(ArchiveRows, StatusTexts) {
    EXPECT_EQ(indexingStatus(12345, 40000), u"12,345 / 40,000 件を読み込み中…");
    EXPECT_EQ(indexingStatus(0, 7), u"0 / 7 件を読み込み中…");
    EXPECT_EQ(resultCountStatus(1234567), u"1,234,567 件");
}

}  // namespace
}  // namespace viewer
