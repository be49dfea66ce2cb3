// The page's texts as pure functions: line ends for edit controls, titles,
// the facts line, the notice order, the copy status and proposed file names.
#include "app/info_texts.h"

#include "core/windows_path.h"

#include <string>

#include <gtest/gtest.h>

namespace viewer {
namespace {

// Fills the fields by position: label, prompt, negative, key. The strings are taken by value and
// moved on, so literals and temporaries both fit.
PromptSource source(std::u16string label, std::u16string prompt, std::u16string negative, std::u16string key) {
    return {std::move(label), std::move(prompt), std::move(negative), std::move(key)};
}

TEST(InfoTexts, DisplayTextAddsCarriageReturnsOnlyWhereMissing) {
    struct Case {
        std::u16string in, want;
    };
    // A line feed gets a carriage return unless one stands directly before it. So text that
    // already has CR LF comes back unchanged, a lone carriage return stays alone, and in two line
    // feeds in a row both get one, since the second follows a line feed.
    const Case cases[] = {
        {u"", u""},
        {u"a\nb", u"a\r\nb"},
        {u"a\r\nb", u"a\r\nb"},
        {u"\n", u"\r\n"},
        {u"\n\n", u"\r\n\r\n"},
        {u"a\r\n\nb", u"a\r\n\r\nb"},
        {u"a\rb", u"a\rb"},
        {u"\r\r\n", u"\r\r\n"},
        {u"末尾\n", u"末尾\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(toDisplayText(c.in), c.want);
}

TEST(InfoTexts, CardTitlesCountUtf16Units) {
    const PromptSource generated = source(u"生成後", std::u16string(123, u'a'), u"", u"generated");
    // The key does not appear in the title, which is made of the label, the section and the length
    // of that section's text.
    EXPECT_EQ(cardTitle(&generated, false), u"生成後 · Prompt 123字");
    EXPECT_EQ(cardTitle(&generated, true), u"生成後 · Negative 0字");
    // One character outside the basic plane is two code units.
    const PromptSource emoji = source(u"Hires", u"x", u"\U0001F600", u"hires");
    EXPECT_EQ(cardTitle(&emoji, true), u"Hires · Negative 2字");
    // Without a source the title still has its full form, with a fixed label and a count of 0, so
    // callers may pass null.
    EXPECT_EQ(cardTitle(nullptr, false), u"情報なし · Prompt 0字");
    EXPECT_EQ(cardTitle(nullptr, true), u"情報なし · Negative 0字");
}

TEST(InfoTexts, FileNameStemAndExtension) {
    struct Case {
        std::u16string path, name, stem, extension;
    };
    // The extension starts at the last dot of the file name. Dots in directories do not count, nor
    // does one at the name's first position, so .hidden is all stem. In ..twice the last dot is
    // the second character, which leaves a stem of one dot. The name .. is kept whole although the
    // same rule would split it.
    const Case cases[] = {
        {u"C:\\img\\photo.final.png", u"photo.final.png", u"photo.final", u".png"},
        {u"C:\\dir.with.dots\\noext", u"noext", u"noext", u""},
        {u"/mixed\\sep/a.webp", u"a.webp", u"a", u".webp"},
        {u"C:\\x\\.hidden", u".hidden", u".hidden", u""},
        {u"C:\\x\\..twice", u"..twice", u".", u".twice"},
        {u"C:\\x\\a.", u"a.", u"a", u"."},
        {u"C:\\x\\.", u".", u".", u""},
        {u"C:\\x\\..", u"..", u"..", u""},
        {u"name.JPG", u"name.JPG", u"name", u".JPG"},
    };
    // In all rows stem and extension joined give the file name again, so nothing is lost or
    // doubled at the dot.
    for (const Case& c : cases) {
        EXPECT_EQ(pathFileName(c.path), c.name);
        EXPECT_EQ(fileStem(c.path), c.stem);
        EXPECT_EQ(fileExtension(c.path), c.extension);
    }
}

TEST(InfoTexts, LineTextsFollowTheState) {
    EXPECT_EQ(pathLineText(u""), u"画像をドロップ / Ctrl+O");
    EXPECT_EQ(pathLineText(u"C:\\a\\b.png"), u"b.png");
    EXPECT_EQ(factsLineText(u"C:\\a\\b.png", 832, 1216), u"832×1216 · .png");
    // Without an extension the separator and its trailing space remain.
    EXPECT_EQ(factsLineText(u"C:\\a.d\\noext", 5, 7), u"5×7 · ");
    // One side of 0 is enough to empty the line, even though the path and the other side are
    // known.
    EXPECT_EQ(factsLineText(u"C:\\a\\b.png", 0, 1216), u"") << "size not reported yet";

    GenerationInfo info;
    info.generator = u"NovelAI";
    // The info is passed here too, to show that the loading flag wins over information that is
    // already there.
    EXPECT_EQ(generatorLineText(true, &info), u"読み込み中…");
    EXPECT_EQ(generatorLineText(false, &info), u"NovelAI");
    EXPECT_EQ(generatorLineText(false, nullptr), u"生成情報なし");

    // Loading wins over everything, a preview over an error.
    EXPECT_EQ(previewCaptionText(true, true, u"err"), u"読み取り中…");
    EXPECT_EQ(previewCaptionText(false, true, u"err"), u"クリック / Enterで拡大");
    EXPECT_EQ(previewCaptionText(false, false, u"err"), u"プレビューを表示できません");
    EXPECT_EQ(previewCaptionText(false, false, u""), u"ここへドロップ / Ctrl+O");
    EXPECT_EQ(canvasTipText(u"画像を表示できません。"), u"画像を表示できません。");
    EXPECT_EQ(canvasTipText(u""), u"クリック / Enter / Spaceで拡大");

    EXPECT_EQ(sourceButtonTip(1, true), u"元入力 抽選前");
    EXPECT_EQ(sourceButtonTip(4, true), u"その他 ▾");
    // The second argument says whether the image has this kind. Without it the tip explains the
    // disabled state instead of naming the kind.
    EXPECT_EQ(sourceButtonTip(2, false), u"画像にこの種類は保存されていません。推測では補完しません。");
    EXPECT_EQ(expanderLabel(true), u"▾ 詳細：拡張情報 / ワイルドカード / Raw");
    EXPECT_EQ(expanderLabel(false), u"▸ 詳細：拡張情報 / ワイルドカード / Raw");
}

TEST(InfoTexts, NoticeTakesTheFirstThatApplies) {
    struct Case {
        const char* what;
        NoticeInput in;
        std::u16string want;
    };
    const std::u16string hint = u"窓幅 / 入力の有無に合わせて1面表示。広げると並べる表示に戻ります。";
    const std::u16string missing = u"選んだ種類なし → 生成後を表示（元入力は推測しません）";
    // The last flag is set in the first, second and third rows as well, but its hint appears just
    // in the fourth and sixth, where nothing earlier applies. That overlap is what proves the
    // order.
    const Case cases[] = {
        {"error first", {u"読めません", true, true, false, true}, u"読めません"},
        {"no info", {u"", true, false, false, true}, u"生成情報なし。元入力を推測しません。"},
        {"remembered kind missing", {u"", false, true, false, true}, missing},
        {"remembered kind shown, paired hidden", {u"", false, true, true, true}, hint},
        {"remembered kind shown", {u"", false, true, true, false}, u""},
        {"no sources, paired hidden", {u"", false, false, false, true}, hint},
        {"no sources", {u"", false, false, false, false}, u""},
    };
    // The row's description goes into the failure message, since two rows expect the same hint and
    // two the empty text.
    for (const Case& c : cases) EXPECT_EQ(noticeText(c.in), c.want) << c.what;
}

TEST(InfoTexts, CopyStatusCountsUtf16Units) {
    EXPECT_EQ(copiedStatusText(u"画像パス", u"abc"), u"✓ コピーしました：画像パス（3字）");
    // The letter is one unit and the emoji two, hence 3. The label's own length is not counted.
    EXPECT_EQ(copiedStatusText(u"生成後 · Prompt", u"a\U0001F600"), u"✓ コピーしました：生成後 · Prompt（3字）");
    EXPECT_EQ(copiedStatusText(u"x", std::u16string(12345, u'z')), u"✓ コピーしました：x（12345字）");
}

TEST(InfoTexts, ProposedSaveNames) {
    const std::u16string stem100(100, u's');
    struct Case {
        std::u16string path, suffix, want;
    };
    // The stem is cut to 80 units before the suffix is added, so the whole name can be longer. The
    // lengths 80 and 81 pin that limit: the first is kept whole and the second loses one unit. A
    // file named .png has no extension, so the full name serves as the stem.
    const Case cases[] = {
        {u"C:\\img\\photo.final.png", u".prompt", u"photo.final.prompt.txt"},
        {u"C:\\img\\a.png", u"", u"a.txt"},
        {u"C:\\img\\a.webp", u".raw", u"a.raw.txt"},
        {u"C:\\img\\.png", u".detail", u".png.detail.txt"},
        {u"C:\\img\\" + stem100 + u".png", u".prompt", std::u16string(80, u's') + u".prompt.txt"},
        {u"C:\\img\\" + std::u16string(80, u'e') + u".png", u"", std::u16string(80, u'e') + u".txt"},
        {u"C:\\img\\" + std::u16string(81, u'e') + u".png", u"", std::u16string(80, u'e') + u".txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(proposedSaveName(c.path, c.suffix), c.want);
}

TEST(InfoTexts, PromptFileJoinsWithLineFeeds) {
    // The line end inside the prompt is kept as it is. The breaks the function adds itself are
    // plain line feeds.
    EXPECT_EQ(promptFileText(source(u"生成後", u"a\r\nb", u"c", u"generated")), u"a\r\nb\nNegative prompt: c\n");
    EXPECT_EQ(promptFileText(source(u"Hires", u"p", u"", u"hires")), u"p\nNegative prompt: \n")
        << "the label is written even without a negative";
}

}  // namespace
}  // namespace viewer
