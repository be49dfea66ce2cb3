// The real tarnwick-info executable over small files written here: the JSON
// Lines record member by member, failing files, usage errors and escaping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.h"
#include "core/text.h"
#include "tests/info/run_tool.h"
#include "tools/info/command_line.h"
#include "testing/fixture_writers.h"
#include "tests/metadata/reader_test_support.h"

namespace viewer {
namespace {

using namespace viewer::fixtures;

// Heading of the third details entry. It is there even when no wildcard was found, so failed files
// are expected to carry it too.
constexpr std::u16string_view kWildcardFirstLine =
    u"ワイルドカード参照：記述から抽出・コメントを含む・実際の使用の証明ではありません。\n";

// Member order is part of the output format: parseRecord compares it name by name. A record with a
// sidecar has a ninth member, which the sidecar test inserts itself.
const std::vector<std::u16string> kMemberOrder = {u"path", u"error", u"texts", u"info", u"fullText",
                                                 u"promptSources", u"keySettings", u"details"};

// Each part lands somewhere else in the record. Template and Hires prompt become prompt sources,
// Steps and Seed key settings, and Hires upscaler an ordinary detail. Wildcards stand in all four
// prompts, so the tests can tell which of them are searched.
constexpr std::string_view kParameters =
    "1girl, __hair__\n"
    "Negative prompt: lowres, __bad__\n"
    "Steps: 20, Seed: 1, Hires prompt: hires __x__, Template: 1girl __hair__ __eyes__, Hires upscaler: Latent";

// The output split into lines; every record must end with "\n".
std::vector<std::string> linesOf(const std::string& out) {
    // Lines come back without their line feed. "a\nb\n" gives "a" and "b" with no empty line after
    // them, since `start` then equals the size; empty output gives no lines.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        // An unfinished last line fails the test but is still returned, so that the checks after
        // it can show what was written.
        if (end == std::string::npos) {
            ADD_FAILURE() << "output does not end with a line feed";
            lines.push_back(out.substr(start));
            break;
        }
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A parsed record whose members are exactly the eight names, in order.
JsonPtr parseRecord(const std::string& line) {
    // Null comes back for anything that is not an object, so callers assert the result before
    // using it. Wrong member names fail the test but still return the record, which lets the
    // remaining checks run.
    JsonPtr record = parseJson(toWide(line));
    if (!record || record->kind() != JsonValue::Kind::Object) {
        ADD_FAILURE() << "not a JSON object: " << line;
        return nullptr;
    }
    std::vector<std::u16string> keys;
    for (const JsonMember& m : record->members()) keys.emplace_back(m.key());
    EXPECT_EQ(keys, kMemberOrder) << line;
    return record;
}

// Takes the result of findMember directly: a missing member (null) or another kind is a test
// failure with a placeholder value, not a crash. ADD_FAILURE is used because GoogleTest's fatal
// assertions need a function returning void.
std::u16string str(const JsonValue* v) {
    if (!v || v->kind() != JsonValue::Kind::String) {
        ADD_FAILURE() << "expected a string";
        return u"<not a string>";
    }
    return std::u16string(v->string());
}

// A missing member gives false, so a member left out is not mistaken for one written as null.
bool isNull(const JsonValue* v) { return v && v->kind() == JsonValue::Kind::Null; }

// An array of objects with string members, as rows of (member values in order),
// checking the member names on the way.
std::vector<std::vector<std::u16string>> rows(const JsonValue* array, const std::vector<std::u16string>& names) {
    std::vector<std::vector<std::u16string>> out;
    // Returns an empty result as well as failing, so a caller that expects no rows still sees the
    // failure reported here.
    if (!array || array->kind() != JsonValue::Kind::Array) {
        ADD_FAILURE() << "expected an array";
        return out;
    }
    for (const JsonValue& item : array->items()) {
        std::vector<std::u16string> keys, values;
        for (const JsonMember& m : item.members()) {
            keys.emplace_back(m.key());
            values.push_back(str(&m.value()));
        }
        // Names are compared for each item, in order. Callers expecting an empty array pass no
        // names, so an item with members would fail here as well as in their own check. The row is
        // kept even when the names differ.
        EXPECT_EQ(keys, names);
        out.push_back(values);
    }
    return out;
}

// The counterpart of `rows` for arrays of plain strings, such as details. An item of another kind
// fails in `str` and leaves its placeholder, so later positions do not shift.
std::vector<std::u16string> strings(const JsonValue* array) {
    std::vector<std::u16string> out;
    if (!array || array->kind() != JsonValue::Kind::Array) {
        ADD_FAILURE() << "expected an array";
        return out;
    }
    for (const JsonValue& item : array->items()) out.push_back(str(&item));
    return out;
}

using Rows = std::vector<std::vector<std::u16string>>;

// GoogleTest makes a new fixture object for each test, so every test has a TempDir of its own and
// file names can repeat between tests.
class InfoTool : public ::testing::Test {
protected:
    test::TempDir dir;

    // Returns the full path in UTF-16, the same string the tests pass as an argument and later
    // expect back in the record.
    std::u16string write(const std::filesystem::path& name, const Bytes& bytes) {
        return dir.write(name, bytes).u16string();
    }
    test::ToolRun run(const std::vector<std::u16string>& args) { return test::runTarnwickInfo(args, dir.path()); }
};

TEST_F(InfoTool, WebUiPngMemberByMember) {
    // Two text chunks, one of them unrelated to generation, show that `texts` lists both in the
    // order they have in the file.
    const std::u16string path = write("webui.png", pngWithChunks({tEXt("parameters", kParameters), tEXt("Software", "test-writer")}));
    const test::ToolRun r = run({u"--json", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = linesOf(r.out);
    // Has to be fatal, because lines[0] below would read past the end if nothing was printed.
    ASSERT_EQ(lines.size(), 1u) << r.out;
    const JsonPtr record = parseRecord(lines[0]);
    ASSERT_TRUE(record);
    const std::u16string params = toWide(kParameters);

    EXPECT_EQ(str(findMember(record.get(), u"path")), path);
    EXPECT_TRUE(isNull(findMember(record.get(), u"error")));
    EXPECT_EQ(rows(findMember(record.get(), u"texts"), {u"name", u"text"}),
              (Rows{{u"parameters", params}, {u"Software", u"test-writer"}}));

    const JsonValue* info = findMember(record.get(), u"info");
    // members() is used next, so the kind is asserted first; a null `info` stops the test here.
    ASSERT_TRUE(info && info->kind() == JsonValue::Kind::Object);
    std::vector<std::u16string> infoKeys;
    for (const JsonMember& m : info->members()) infoKeys.emplace_back(m.key());
    EXPECT_EQ(infoKeys, (std::vector<std::u16string>{u"generator", u"prompt", u"negativePrompt", u"settings"}));
    EXPECT_EQ(str(findMember(info, u"generator")), u"Stable Diffusion WebUI");
    EXPECT_EQ(str(findMember(info, u"prompt")), u"1girl, __hair__");
    EXPECT_EQ(str(findMember(info, u"negativePrompt")), u"lowres, __bad__");
    // All settings are kept here in the order of the text, including the two that are prompts. The
    // narrower lists below are drawn from the same five.
    EXPECT_EQ(rows(findMember(info, u"settings"), {u"key", u"value"}),
              (Rows{{u"Steps", u"20"},
                    {u"Seed", u"1"},
                    {u"Hires prompt", u"hires __x__"},
                    {u"Template", u"1girl __hair__ __eyes__"},
                    {u"Hires upscaler", u"Latent"}}));

    EXPECT_EQ(str(findMember(record.get(), u"fullText")), params) << "the parameters text unchanged";
    // The order is not that of the settings: the template comes before Hires although Hires prompt
    // is written first in the text. Only the generated prompt carries a negative one.
    EXPECT_EQ(rows(findMember(record.get(), u"promptSources"), {u"label", u"prompt", u"negative", u"key"}),
              (Rows{{u"生成後", u"1girl, __hair__", u"lowres, __bad__", u"generated"},
                    {u"元入力・抽選前", u"1girl __hair__ __eyes__", u"", u"template"},
                    {u"Hires", u"hires __x__", u"", u"hires"}}));
    // The generator heads this list although it is not one of the settings; the others that appear
    // are Steps and Seed.
    EXPECT_EQ(rows(findMember(record.get(), u"keySettings"), {u"label", u"value"}),
              (Rows{{u"生成元", u"Stable Diffusion WebUI"}, {u"Steps", u"20"}, {u"Seed", u"1"}}));
    // Four blocks: key settings, remaining settings, wildcards, raw texts. The two settings that
    // are prompt sources are left out of the second. The third lists __hair__ and __bad__ but not
    // __eyes__ or __x__, so the template and Hires prompt add nothing to it. In the fourth the
    // framing uses CR LF, while the text inside keeps its own line feeds.
    EXPECT_EQ(strings(findMember(record.get(), u"details")),
              (std::vector<std::u16string>{
                  u"生成元: Stable Diffusion WebUI\nSteps: 20\nSeed: 1\n",
                  u"Hires upscaler: Latent\n",
                  std::u16string(kWildcardFirstLine) + u"__hair__\n__bad__\n",
                  u"[parameters]\r\n" + params + u"\r\n\r\n[Software]\r\ntest-writer\r\n\r\n",
              }));
}

TEST_F(InfoTool, NovelAiPngFullTextIsAssembled) {
    // The prompt and settings sit in a JSON object inside the Comment chunk: `uc` holds the
    // negative prompt, and `v4_prompt` is a nested object that is expected in neither the full
    // text nor the settings.
    const std::u16string path = write("nai.png", pngWithChunks({
        tEXt("Software", "NovelAI"),
        tEXt("Comment", R"({"prompt":"1girl, __nai__","steps":28,"scale":5.0,"uc":"bad","v4_prompt":{"x":1},"seed":7})"),
    }));
    const test::ToolRun r = run({u"--json", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = linesOf(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const JsonPtr record = parseRecord(lines[0]);
    ASSERT_TRUE(record);
    EXPECT_EQ(str(findMember(findMember(record.get(), u"info"), u"generator")), u"NovelAI");
    // There is no single stored text to repeat here, so the full text is put together from prompt,
    // negative prompt, generator and settings. The scale stays "5.0" as written; passing it
    // through a number could have made it "5".
    EXPECT_EQ(str(findMember(record.get(), u"fullText")),
              u"1girl, __nai__\nNegative prompt: bad\nGenerator: NovelAI\nsteps: 28\nscale: 5.0\nseed: 7\n");
    EXPECT_EQ(rows(findMember(record.get(), u"keySettings"), {u"label", u"value"}), (Rows{{u"生成元", u"NovelAI"}}))
        << "lower-case NovelAI keys are no key settings";
    const std::vector<std::u16string> details = strings(findMember(record.get(), u"details"));
    ASSERT_EQ(details.size(), 4u);
    EXPECT_EQ(details[0], u"生成元: NovelAI\n");
    // With no key settings among them, all three values fall into the second entry, and the first
    // holds just the generator.
    EXPECT_EQ(details[1], u"steps: 28\nscale: 5.0\nseed: 7\n");
    EXPECT_EQ(details[2], std::u16string(kWildcardFirstLine) + u"__nai__\n");
}

TEST_F(InfoTool, FailedFilesReportTheirMessageAndTheRestIsStillRead) {
    // This path is built but no file is written there, which gives the error for a file that
    // cannot be opened.
    const std::u16string missing = (dir.path() / "missing.png").u16string();
    const std::u16string gif = write("image.gif", bytesOf("GIF89a\x01\x00\x01\x00"));
    const std::u16string good = write("plain.png", pngWithChunks({tEXt("Software", "GIMP")}));
    const test::ToolRun r = run({u"--json", missing, gif, good});
    // One failure is enough for exit code 1, even though the last file is read. Standard error
    // stays empty because the messages belong to the records.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = linesOf(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;

    const struct {
        std::u16string path;
        std::u16string error;
    } failures[] = {
        {missing, u"ファイルを開けません。場所とアクセス権を確認してください。"},
        {gif, u"対応形式はPNG・WebP・JPEGです。"},
    };
    // The same index serves both arrays: records come in argument order, so the two failing files
    // are the first two lines.
    for (std::size_t i = 0; i < 2; ++i) {
        const JsonPtr record = parseRecord(lines[i]);
        ASSERT_TRUE(record);
        EXPECT_EQ(str(findMember(record.get(), u"path")), failures[i].path);
        EXPECT_EQ(str(findMember(record.get(), u"error")), failures[i].error);
        EXPECT_TRUE(rows(findMember(record.get(), u"texts"), {}).empty());
        EXPECT_TRUE(isNull(findMember(record.get(), u"info")));
        EXPECT_EQ(str(findMember(record.get(), u"fullText")), u"");
        EXPECT_TRUE(rows(findMember(record.get(), u"promptSources"), {}).empty());
        EXPECT_TRUE(rows(findMember(record.get(), u"keySettings"), {}).empty());
        EXPECT_EQ(strings(findMember(record.get(), u"details")),
                  (std::vector<std::u16string>{u"", u"", std::u16string(kWildcardFirstLine), u""}));
    }

    // A readable image without generation information is no failure: `error` and `info` are both
    // null, and its text still shows in the last details entry.
    const JsonPtr plain = parseRecord(lines[2]);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(isNull(findMember(plain.get(), u"error")));
    EXPECT_TRUE(isNull(findMember(plain.get(), u"info")));
    EXPECT_EQ(strings(findMember(plain.get(), u"details")),
              (std::vector<std::u16string>{u"", u"", std::u16string(kWildcardFirstLine), u"[Software]\r\nGIMP\r\n\r\n"}));
}

TEST_F(InfoTool, ControlCharactersAndALoneSurrogateAreEscaped) {
    // The literal is cut after \x01 and \x1f because the letters b and c are hex digits and would
    // be taken into the escape before them.
    const std::u16string png = write("controls.png", pngWithChunks({tEXt("note", "a\x01" "b\x1f" "c\x7f\td\re\"f\\g\n")}));
    // UTF-16BE UserComment: a lone high surrogate and a valid pair, then a settings line.
    const std::u16string comment = u"A\xD800" u"B \U0001F600\nSteps: 1";
    // Byte order is given twice, once for the TIFF structure and once for the UTF-16 text inside
    // the comment; both are big-endian here.
    const std::u16string webp =
        write("lone.webp", webpFile({riffChunk("EXIF", concat({exifHeader(), tiffWithUserComment(Order::Big, unicodeComment(comment, Order::Big))}))}));
    const test::ToolRun r = run({u"--json", png, webp});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = linesOf(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;

    // A raw string has no escapes, so DEL is spliced in from an ordinary literal. JSON does not
    // require it to be escaped, and it is expected as the plain byte 0x7F.
    EXPECT_NE(lines[0].find(R"({"name":"note","text":"a\u0001b\u001fc)" "\x7f" R"(\td\re\"f\\g\n"})"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(R"({"name":"UserComment","text":"A\ud800B )" "\xF0\x9F\x98\x80" R"(\nSteps: 1"})"),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[1].find(R"("prompt":"A\ud800B )" "\xF0\x9F\x98\x80" "\""), std::string::npos) << lines[1];
    // The exact UTF-16 text comes back from the line, lone surrogate included.
    const JsonPtr record = parseRecord(lines[1]);
    ASSERT_TRUE(record);
    EXPECT_EQ(str(findMember(record.get(), u"fullText")), comment);
    // The prompt ends before the settings line, so the line feed and "Steps: 1" are in the full
    // text but not here.
    EXPECT_EQ(str(findMember(findMember(record.get(), u"info"), u"prompt")), u"A\xD800" u"B \U0001F600");
}

TEST_F(InfoTool, NonAsciiPathIsEchoedAsGiven) {
    // Japanese letters and a space in the name have to survive both the trip to the tool as an
    // argument and the trip back as UTF-8.
    const std::u16string path = write(u"画像 テスト.png", pngWithChunks({tEXt("parameters", kParameters)}));
    const test::ToolRun r = run({u"--json", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = linesOf(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const JsonPtr record = parseRecord(lines[0]);
    ASSERT_TRUE(record);
    EXPECT_EQ(str(findMember(record.get(), u"path")), path);
    EXPECT_TRUE(isNull(findMember(record.get(), u"error")));
}

TEST_F(InfoTool, UsageErrorsReadNothing) {
    // A readable file is passed in most cases, so empty output means that nothing was read, not
    // that there was nothing to read.
    const std::u16string good = write("good.png", pngWithChunks({tEXt("parameters", kParameters)}));
    const std::string usage(kUsage);
    const std::string badJobs = "tarnwick-info: -j needs a number of threads from 1 to 256\n" + usage;
    // With only options, "2" is taken as the number for -j and no path remains, so plain usage is
    // printed without a message line. "-jx" counts as -j with a bad number, not as an unknown
    // option. 0 and 257 are the values just outside the range.
    const struct {
        const char* what;
        std::vector<std::u16string> args;
        std::string err;
    } cases[] = {
        {"no arguments", {}, usage},
        {"only options", {u"--json", u"-r", u"-j", u"2"}, usage},
        {"unknown option before a file", {u"--yaml", good}, "tarnwick-info: unknown option --yaml\n" + usage},
        {"unknown option after a file", {good, u"-x"}, "tarnwick-info: unknown option -x\n" + usage},
        {"-j without its number", {u"-j"}, badJobs},
        {"-j 0", {u"-j", u"0", good}, badJobs},
        {"-j above the maximum", {u"-j", u"257", good}, badJobs},
        {"-j with a word", {u"-j", u"all", good}, badJobs},
        {"-j attached to a word", {u"-jx", good}, badJobs},
    };
    for (const auto& c : cases) {
        const test::ToolRun r = run(c.args);
        // Code 2 is kept apart from 1, which the other tests expect when a file fails. In the case
        // with the file before "-x" the output is empty too, so arguments are checked to the end
        // before reading starts.
        EXPECT_EQ(r.exitCode, 2) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

#ifdef _WIN32
// A start that fails says why, with the system's code, instead of only that it failed.
TEST(ToolStart, AFailedStartNamesTheSystemsError) {
    // The folder in the middle does not exist, so the start fails for a reason known in advance.
    std::wstring exe = (std::filesystem::temp_directory_path() / "no-such-folder" / "tarnwick-info.exe").wstring();
    // Quoted because the temporary folder's path may contain spaces, which would otherwise split
    // the program name.
    std::wstring line = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    try {
        test::startTool(exe, line, si, pi);
        FAIL() << "started a program that is not there";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("cannot start tarnwick-info.exe"), std::string::npos) << message;
        // Windows uses 2 for a file not found and 3 for a path not found; either one fits a
        // missing folder.
        EXPECT_TRUE(message.find("error 2") != std::string::npos || message.find("error 3") != std::string::npos) << message;
    }
}
#endif

TEST_F(InfoTool, DoubleDashEndsOptions) {
    // The image has no text chunks at all and still counts as read, with exit code 0 and a record.
    const std::u16string dashed = write("-dashed.png", pngWithChunks({}));
    // The path is the full one, so what shows here is that "--" is neither rejected as an unknown
    // option nor read as a file: one record comes out.
    const test::ToolRun r = run({u"--json", u"--", (dir.path() / "-dashed.png").u16string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(linesOf(r.out).size(), 1u);
    EXPECT_EQ(dashed, (dir.path() / "-dashed.png").u16string());
}

TEST_F(InfoTool, PlainBlocks) {
    const std::u16string good = write("webui.png", pngWithChunks({tEXt("parameters", kParameters)}));
    const std::u16string gif = write("image.gif", bytesOf("GIF89a"));
    const test::ToolRun r = run({good, gif});
    EXPECT_EQ(r.exitCode, 1);
    // The line of other prompts leaves out the generated one, which is already printed as Prompt,
    // and joins the rest with " / ". An empty line closes each block, the failed one included.
    EXPECT_EQ(r.out, toUtf8(good) +
                         "\n"
                         "  生成元: Stable Diffusion WebUI\n"
                         "  Prompt: 1girl, __hair__\n"
                         "  Negative: lowres, __bad__\n"
                         "  Steps: 20\n"
                         "  Seed: 1\n"
                         "  ほかのプロンプト: 元入力・抽選前 / Hires\n"
                         "\n" +
                         toUtf8(gif) +
                         "\n"
                         "  エラー: 対応形式はPNG・WebP・JPEGです。\n"
                         "\n");
}

// An image without information of its own takes it from its sidecar: the JSON
// record carries the sidecar after the image's texts, the plain block and the
// extended information name it first. An image with its own information, and
// a file named on the command line, are read the same way.
TEST_F(InfoTool, SidecarsAreNamedInBothOutputs) {
    const std::string sidecarText = "a fox\nSteps: 2, Seed: 5";
    // A text chunk alone does not keep the sidecar out: this comment holds no generation
    // information, so a.txt is used. b.png has its own parameters, and b.txt beside it is ignored.
    write("a.png", pngWithChunks({tEXt("Comment", "plain")}));
    write("a.txt", bytesOf(sidecarText));
    write("b.png", pngWithChunks({tEXt("parameters", kParameters)}));
    write("b.txt", bytesOf(sidecarText));
    const std::u16string folder = dir.path().u16string();

    // a.png is reached twice, through the folder and by name, and is reported twice. The folder
    // gives a.png and b.png but no records for the .txt files, which makes three lines.
    const test::ToolRun json = run({u"--json", folder, dir.file(u"a.png")});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const std::vector<std::string> lines = linesOf(json.out);
    ASSERT_EQ(lines.size(), 3u) << json.out;
    for (const std::size_t i : {std::size_t{0}, std::size_t{2}}) {
        SCOPED_TRACE(lines[i]);
        // Parsed directly, since parseRecord would fail on the ninth member.
        const JsonPtr record = parseJson(toWide(lines[i]));
        ASSERT_TRUE(record && record->kind() == JsonValue::Kind::Object);
        std::vector<std::u16string> keys;
        for (const JsonMember& m : record->members()) keys.emplace_back(m.key());
        std::vector<std::u16string> want = kMemberOrder;
        // Position 3 is right after path, error and texts, and before info.
        want.insert(want.begin() + 3, u"sidecar");
        EXPECT_EQ(keys, want);
        const JsonValue* sidecar = findMember(record.get(), u"sidecar");
        ASSERT_TRUE(sidecar && sidecar->kind() == JsonValue::Kind::Object);
        EXPECT_EQ(str(findMember(sidecar, u"name")), u"a.txt");
        EXPECT_EQ(str(findMember(sidecar, u"text")), toWide(sidecarText));
        // The sidecar's text is not mixed into `texts`, which still lists what the image itself
        // holds.
        EXPECT_EQ(rows(findMember(record.get(), u"texts"), {u"name", u"text"}), (Rows{{u"Comment", u"plain"}}));
        EXPECT_EQ(str(findMember(findMember(record.get(), u"info"), u"prompt")), u"a fox");
        // Steps and Seed are key settings and belong to the first entry, so the sidecar's name
        // stands alone in this one.
        EXPECT_EQ(strings(findMember(record.get(), u"details"))[1], u"サイドカー: a.txt\n");
    }
    EXPECT_TRUE(parseRecord(lines[1])) << "b.png keeps its own information and no sidecar member";

    const test::ToolRun plain = run({dir.file(u"a.png")});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out, toUtf8(dir.file(u"a.png")) +
                             "\n"
                             "  サイドカー: a.txt\n"
                             "  生成元: Stable Diffusion WebUI\n"
                             "  Prompt: a fox\n"
                             "  Negative: \n"
                             "  Steps: 2\n"
                             "  Seed: 5\n"
                             "\n");
}

// What an image's text could do to a terminal reading the plain blocks (clear
// it, set its title, return over a line) arrives as visible escapes; the JSON
// record keeps the exact text.
TEST_F(InfoTool, PlainBlocksShowControlCodesAsEscapes) {
    // The literals are cut before "1girl" and "31m" because those digits would run into the hex
    // escape. The byte pairs C2 85 and C2 9B are UTF-8 for U+0085 and U+009B, two C1 controls.
    // "\\x1b" is four ordinary characters, not an ESC.
    const std::string parameters = "\x1b[2J\x1b]0;owned\x07" "1girl\r\x1b[Kfake line\n"
                                   "Negative prompt: a\tb\x7f\xc2\x85\xc2\x9b" "31m\\x1b\n"
                                   "Steps: 2\x1b[1A, Seed: 1";
    const std::u16string png = write("controls.png", pngWithChunks({tEXt("parameters", parameters)}));
    const test::ToolRun plain = run({png});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    // The \x1b that ends the Negative line was typed that way in the text and passes unchanged;
    // the others stand for real ESC characters. The tab is kept as it is.
    EXPECT_EQ(plain.out, toUtf8(png) +
                             "\n"
                             "  生成元: Stable Diffusion WebUI\n"
                             "  Prompt: \\x1b[2J\\x1b]0;owned\\x071girl\\r\\x1b[Kfake line\n"
                             "  Negative: a\tb\\x7f\\u0085\\u009b31m\\x1b\n"
                             "  Steps: 2\\x1b[1A\n"
                             "  Seed: 1\n"
                             "\n");
    const test::ToolRun json = run({u"--json", png});
    EXPECT_NE(json.out.find(R"("prompt":"\u001b[2J\u001b]0;owned\u00071girl\r\u001b[Kfake line")"), std::string::npos)
        << json.out;
}

#ifndef _WIN32
// A file name may hold any byte but "/" and NUL: a line feed in it must not
// start what reads as another record, nor an escape reach the terminal.
TEST_F(InfoTool, APathWithControlCodesStaysOnItsLine) {
    // Compiled for systems other than Windows, where a file name cannot hold these characters.
    const std::u16string png = write("two\nlines\x1b[2J\r.png", pngWithChunks({}));
    const test::ToolRun plain = run({png});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out, toUtf8(dir.path().u16string()) + "/two\\nlines\\x1b[2J\\r.png\n  生成情報なし\n\n");
    const test::ToolRun json = run({u"--json", png});
    // The search runs on from the name into the next member, so it also shows that the path string
    // ends where it should and that the file was read without error.
    EXPECT_NE(json.out.find(R"(/two\nlines\u001b[2J\r.png","error":null)"), std::string::npos) << json.out;
}
#endif

}  // namespace
}  // namespace viewer
