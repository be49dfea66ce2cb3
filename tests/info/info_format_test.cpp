/*
 * Compares what the formatters return, character for character, with expected text, using strings
 * and reports built in memory, so no image or process is involved. The two escaping functions,
 * jsonString and terminalLine, are tried on tables of single strings. formatJsonLine and
 * formatPlainBlock then get whole FileReport values, where the same escapes have to appear inside
 * a record or block. The two forms differ: JSON text can be turned back into the exact UTF-16,
 * while the terminal form is for reading.
 */
#include "tools/info/info_format.h"

#include <gtest/gtest.h>

#include <string>

namespace viewer {
namespace {

// One row of an escaping table. `text` owns its units, so a NUL inside it counts; `what` names the
// row when it fails.
struct EscapeCase {
    const char* what;
    std::u16string text;
    std::string want;
};

TEST(JsonString, EscapesControlsQuotesAndLoneSurrogates) {
    const EscapeCase cases[] = {
        {"empty", u"", R"("")"},
        {"quote and backslash", u"a\"b\\c", R"("a\"b\\c")"},
        {"named controls", u"\n\r\t", R"("\n\r\t")"},
        {"other controls as \\u00XX", std::u16string(u"\0\x01\x08\x0c\x1f", 5), R"("\u0000\u0001\u0008\u000c\u001f")"},
        {"space, DEL and slash are plain", u" \x7f/", "\" \x7f/\""},
        {"BMP text as UTF-8", u"生成後", "\"\xE7\x94\x9F\xE6\x88\x90\xE5\xBE\x8C\""},
        {"valid pair as one 4-byte sequence", u"\U0001F600", "\"\xF0\x9F\x98\x80\""},
        {"lone high", u"a\xD800z", R"("a\ud800z")"},
        {"lone low", u"\xDFFF", R"("\udfff")"},
        {"high at the end", u"x\xDBFF", R"("x\udbff")"},
        {"reversed pair is two lone halves", u"\xDC00\xD800", R"("\udc00\ud800")"},
        {"high, high, low: first lone, then a pair", u"\xD800\xD83D\xDE00", "\"\\ud800\xF0\x9F\x98\x80\""},
    };
    for (const EscapeCase& c : cases) EXPECT_EQ(jsonString(c.text), c.want) << c.what;
    // Long texts are written a run of kRecordPieceBytes / 8 units at a time: a
    // pair, a lone half or an escape at either side of a run's end is written whole.
    for (std::size_t lead = kRecordPieceBytes / 8 - 9; lead < kRecordPieceBytes / 8 + 9; ++lead) {
        // With N for kRecordPieceBytes / 8, `lead` goes from N - 9 to N + 8, so the tail falls
        // before, across and after the end of a run. At lead = N - 1 the high half of the pair is
        // the last unit of one run and its low half the first of the next.
        for (const std::u16string_view tail : {u"\U0001F600\"", u"\xD800\"", u"\"\x01"}) {
            const std::u16string text = std::u16string(lead, u'a') + std::u16string(tail) + std::u16string(lead, u'b');
            std::string want = "\"" + std::string(lead, 'a');
            // The first unit tells the three tails apart: a quote, the lone 0xD800, or else
            // 0xD83D, the high half of the pair.
            want += tail[0] == u'"' ? "\\\"\\u0001" : tail[0] == 0xD800 ? "\\ud800\\\"" : "\xF0\x9F\x98\x80\\\"";
            want += std::string(lead, 'b') + "\"";
            ASSERT_EQ(jsonString(text), want) << "after " << lead << " units";
        }
    }
}

// What reaches a terminal: nothing it would act on but tab and line feed.
TEST(TerminalLine, ShowsControlCharactersAsEscapes) {
    const EscapeCase cases[] = {
        {"plain text and backslashes stay", u"a\\b C:\\x1b 生成", "a\\b C:\\x1b 生成"},
        {"tab stays", u"a\tb", "a\tb"},
        {"line feed on one line", u"a\nb", "a\\nb"},
        {"carriage return", u"50%\rdone", "50%\\rdone"},
        {"clear screen", u"\x1b[2J", "\\x1b[2J"},
        {"window title (OSC ... BEL)", u"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"NUL, backspace, the last C0", std::u16string(u"\0\x08\x1f", 3), "\\x00\\x08\\x1f"},
        {"DEL", u"\x7f", "\\x7f"},
        {"C1: first, NEL, CSI, last", u"\x80\x85\x9b\x9f", "\\u0080\\u0085\\u009b\\u009f"},
        {"just outside C1", u"\xa0\x7e", "\xC2\xA0~"},
        {"lone surrogate, then a pair", u"a\xD800\U0001F600", "a\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const EscapeCase& c : cases) EXPECT_EQ(terminalLine(c.text), c.want) << c.what;
}

TEST(FormatJsonLine, FailedFileDescribesAnEmptyRecord) {
    // The metadata stays default-made, yet each member is still written, and the third details
    // entry keeps its heading line with nothing under it.
    FileReport report{u"C:\\a \"b\".png", u"対応形式はPNG・WebP・JPEGです。", {}};
    EXPECT_EQ(formatJsonLine(report),
              "{\"path\":\"C:\\\\a \\\"b\\\".png\",\"error\":\"対応形式はPNG・WebP・JPEGです。\",\"texts\":[],"
              "\"info\":null,\"fullText\":\"\",\"promptSources\":[],\"keySettings\":[],"
              "\"details\":[\"\",\"\",\"ワイルドカード参照：記述から抽出・コメントを含む・実際の使用の証明ではありません。\\n\",\"\"]}\n");
}

TEST(FormatPlainBlock, GeneratorPromptsSettingsAndOtherLabels) {
    FileReport report;
    report.path = u"x.png";
    report.meta.info = GenerationInfo{u"Stable Diffusion WebUI", u"line one\nline two", u"", {
        {u"Steps", u"20"}, {u"Hires prompt", u"h"}, {u"Refiner prompt", u"r"}, {u"Hires upscaler", u"Latent"},
    }};
    // Other prompts are named by label without their text, and the Hires upscaler setting is left
    // out. An empty negative prompt still gets its line.
    EXPECT_EQ(formatPlainBlock(report),
              "x.png\n"
              "  生成元: Stable Diffusion WebUI\n"
              "  Prompt: line one\n"
              "    line two\n"
              "  Negative: \n"
              "  Steps: 20\n"
              "  ほかのプロンプト: Hires / Refiner prompt\n"
              "\n");
    report.meta.info.reset();
    EXPECT_EQ(formatPlainBlock(report), "x.png\n  生成情報なし\n\n");
    // An error takes the place of the line that says there is no information.
    report.error = u"ファイルを開けません。場所とアクセス権を確認してください。";
    EXPECT_EQ(formatPlainBlock(report), "x.png\n  エラー: ファイルを開けません。場所とアクセス権を確認してください。\n\n");
    report.path = u"new\nline\x1b[2J.png";
    EXPECT_EQ(formatPlainBlock(report), "new\\nline\\x1b[2J.png\n  エラー: ファイルを開けません。場所とアクセス権を確認してください。\n\n")
        << "a path keeps to one line";
}

// Escapes inside a block: a line feed of a value is still an indented
// continuation, everything else is shown as on one line.
TEST(FormatPlainBlock, ControlCharactersInValues) {
    FileReport report;
    report.path = u"x.png";
    // The seed value is split after \x9b because a hex escape takes in every hex digit that
    // follows, here the 0. In the prompt, the CR before the line feed is shown as \r and the line
    // feed still breaks the line.
    report.meta.info = GenerationInfo{u"Web\x1b[2JUI", u"\x1b]0;title\x07one\r\ntwo\x85", u"a\tb", {
        {u"Steps", u"2\x9b" u"0"}, {u"Seed", u"1\n2"},
    }};
    EXPECT_EQ(formatPlainBlock(report),
              "x.png\n"
              "  生成元: Web\\x1b[2JUI\n"
              "  Prompt: \\x1b]0;title\\x07one\\r\n"
              "    two\\u0085\n"
              "  Negative: a\tb\n"
              "  Steps: 2\\u009b0\n"
              "  Seed: 1\n"
              "    2\n"
              "\n");
}

}  // namespace
}  // namespace viewer
