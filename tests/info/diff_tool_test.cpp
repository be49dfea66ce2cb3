// The real tarnwick-info --diff over small PNGs written here: the exit
// statuses, the plain text and the JSON object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.h"
#include "core/text.h"
#include "tests/info/run_tool.h"
#include "tests/metadata/reader_test_support.h"
#include "testing/fixture_writers.h"

namespace viewer {
namespace {

using namespace viewer::fixtures;

// Each test writes PNGs into its own temporary folder, runs the tool on them with --diff in front
// of the arguments, and checks the exit code and both output streams. Exit code 0 means no
// difference, 1 a difference and 2 unreadable input or wrong usage. The plain text is compared
// whole, while the JSON output is parsed again and inspected member by member through
// numbersOrTexts() and texts(). Most images carry a WebUI "parameters" text, made here; one
// without chunks of text stands for an image lacking generation information.
Bytes webUiPng(std::string_view parameters) { return pngWithChunks({tEXt("parameters", std::string(parameters))}); }

// A new fixture object is made for every test, so the tests can reuse names such as a.png without
// seeing each other's files.
class DiffTool : public ::testing::Test {
protected:
    test::TempDir dir;

    // Returns the full path in the form diff() takes, which is also the form the JSON members "a"
    // and "b" are compared with.
    std::u16string write(const char* name, const Bytes& bytes) { return dir.write(name, bytes).u16string(); }
    // Takes the arguments by value because it puts --diff in front of them; callers pass only what
    // follows it.
    test::ToolRun diff(std::vector<std::u16string> args) {
        args.insert(args.begin(), u"--diff");
        return test::runTarnwickInfo(args, dir.path());
    }
};

std::vector<std::string> numbersOrTexts(const JsonValue* array, std::u16string_view member) {
    std::vector<std::string> out;
    if (!array || array->kind() != JsonValue::Kind::Array) {
        ADD_FAILURE() << "expected an array";
        return out;
    }
    for (const JsonValue& item : array->items()) {
        const std::optional<std::u16string> text = scalarText(findMember(&item, member));
        out.push_back(text ? toUtf8(*text) : "<none>");
    }
    return out;
}

// For arrays whose items are strings themselves, where numbersOrTexts() expects objects.
std::vector<std::string> texts(const JsonValue* array) {
    std::vector<std::string> out;
    if (!array || array->kind() != JsonValue::Kind::Array) {
        ADD_FAILURE() << "expected an array";
        return out;
    }
    for (const JsonValue& item : array->items()) out.push_back(toUtf8(item.string()));
    return out;
}

TEST_F(DiffTool, ExitStatusesAndPlainText) {
    const std::u16string a = write("a.png", webUiPng("1girl, (smile:1.2), blue sky\nNegative prompt: lowres\n"
                                                     "Steps: 20, Seed: 1, Sampler: Euler a"));
    const std::u16string same = write("same.png", webUiPng("1girl, (smile:1.2), blue sky\nNegative prompt: lowres\n"
                                                           "Steps: 20, Seed: 1, Sampler: Euler a"));
    // Differs from a.png in one way per kind of output line. "1GIRL" must still match "1girl", as
    // case is ignored; ((smile)) weighs 1.1 x 1.1 = 1.21 against 1.2; "blue sky" gives way to
    // "night". Of the settings, Seed changes, Sampler goes, CFG scale comes, and Steps alone stays
    // the same.
    const std::u16string b = write("b.png", webUiPng("1GIRL, ((smile)), night\nNegative prompt: lowres\n"
                                                     "Steps: 20, Seed: 2, CFG scale: 7"));
    // The same three tags with "blue sky" moved to the front: nothing is added or removed, yet the
    // exit code must be 1.
    const std::u16string reordered = write("r.png", webUiPng("blue sky, 1girl, (smile:1.2)\nNegative prompt: lowres\n"
                                                             "Steps: 20, Seed: 1, Sampler: Euler a"));
    // A readable image without generation information: comparing it is no error, and two of them
    // count as equal.
    const std::u16string none = write("none.png", pngWithChunks({}));

    struct Case {
        const char* name;
        std::u16string a, b;
        int exit;
        std::string out;
    };
    // The three headings are expected in every case, even with nothing beneath to report, but the
    // generator line only where the two sides differ in it.
    const std::vector<Case> cases = {
        {"same", a, same, 0, "Prompt\n差分なし\nNegative\n差分なし\n設定\n同じ設定 3 件\n"},
        {"changed", a, b, 1,
         "Prompt\n- blue sky\n+ night\n~ smile: 1.2 → 1.21\nNegative\n差分なし\n設定\n~ Seed: 1 → 2\n"
         "- Sampler: Euler a\n+ CFG scale: 7\n同じ設定 1 件\n"},
        {"order only", a, reordered, 1,
         "Prompt\n~ 共通のタグの順序が変わりました\nNegative\n差分なし\n設定\n同じ設定 3 件\n"},
        {"B without information", a, none, 1,
         "~ 生成元: Stable Diffusion WebUI → (生成情報なし)\nPrompt\n- 1girl\n- smile\n- blue sky\nNegative\n"
         "- lowres\n設定\n- Steps: 20\n- Seed: 1\n- Sampler: Euler a\n同じ設定 0 件\n"},
        {"neither has information", none, none, 0, "Prompt\n差分なし\nNegative\n差分なし\n設定\n同じ設定 0 件\n"},
    };
    for (const Case& c : cases) {
        const test::ToolRun run = diff({c.a, c.b});
        EXPECT_EQ(run.exitCode, c.exit) << c.name;
        EXPECT_EQ(run.out, c.out) << c.name;
        // A difference is a result, not an error, so standard error stays empty with exit code 1
        // too.
        EXPECT_EQ(run.err, "") << c.name;
    }
}

TEST_F(DiffTool, JsonObject) {
    const std::u16string a = write("a.png", webUiPng("1girl, (smile:1.2), blue sky\nNegative prompt: lowres\n"
                                                     "Steps: 20, Seed: 1, Sampler: Euler a"));
    const std::u16string b = write("b.png", webUiPng("1GIRL, ((smile)), night\nNegative prompt: a photo of a cat\n"
                                                     "Steps: 20, Seed: 2, CFG scale: 7"));
    const test::ToolRun run = diff({u"--json", a, b});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_FALSE(run.out.empty());
    // The object ends with a line feed, which is cut off before parsing.
    EXPECT_EQ(run.out.back(), '\n');
    const JsonPtr root = parseJson(toWide(run.out.substr(0, run.out.size() - 1)));
    ASSERT_TRUE(root && root->kind() == JsonValue::Kind::Object) << run.out;
    std::vector<std::string> keys;
    for (const JsonMember& m : root->members()) keys.push_back(toUtf8(m.key()));
    // Comparing vectors fixes the order of the keys as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"generator", "prompt", "negative", "settings", "a", "b"}));
    // Null because both images name the same generator; the last part of this test covers the
    // object written when they differ.
    EXPECT_EQ(findMember(root.get(), u"generator")->kind(), JsonValue::Kind::Null);
    EXPECT_EQ(stringMember(root.get(), u"a"), a);
    EXPECT_EQ(stringMember(root.get(), u"b"), b);

    const JsonValue* prompt = findMember(root.get(), u"prompt");
    EXPECT_EQ(stringMember(prompt, u"mode"), u"tags");
    EXPECT_EQ(texts(findMember(prompt, u"removed")), std::vector<std::string>{"blue sky"});
    EXPECT_EQ(texts(findMember(prompt, u"added")), std::vector<std::string>{"night"});
    const JsonValue* changed = findMember(prompt, u"changed");
    EXPECT_EQ(numbersOrTexts(changed, u"text"), std::vector<std::string>{"smile"});
    EXPECT_EQ(numbersOrTexts(changed, u"a"), std::vector<std::string>{"1.2"});
    EXPECT_EQ(numbersOrTexts(changed, u"b"), std::vector<std::string>{"1.21"});
    // Guards the access to the first item below.
    ASSERT_TRUE(changed && changed->items().size() == 1);
    // numbersOrTexts() accepts 1.2 and "1.2" alike, so the weight being a JSON number needs its
    // own check.
    EXPECT_EQ(findMember(&changed->items()[0], u"a")->kind(), JsonValue::Kind::Number);
    EXPECT_EQ(scalarText(findMember(prompt, u"orderChanged")), u"false");

    // "lowres" against a sentence: one side has no comma per 12 words, the
    // other one piece, so the negatives are compared as words.
    const JsonValue* negative = findMember(root.get(), u"negative");
    EXPECT_EQ(stringMember(negative, u"mode"), u"words");
    EXPECT_EQ(texts(findMember(negative, u"removed")), std::vector<std::string>{"lowres"});
    EXPECT_EQ(texts(findMember(negative, u"added")), std::vector<std::string>{"a photo of a cat"});
    // The member is present as an empty array, not left out, when words are compared.
    EXPECT_EQ(findMember(negative, u"changed")->items().size(), 0u);

    const JsonValue* settings = findMember(root.get(), u"settings");
    EXPECT_EQ(numbersOrTexts(findMember(settings, u"removed"), u"key"), std::vector<std::string>{"Sampler"});
    EXPECT_EQ(numbersOrTexts(findMember(settings, u"removed"), u"value"), std::vector<std::string>{"Euler a"});
    EXPECT_EQ(numbersOrTexts(findMember(settings, u"added"), u"key"), std::vector<std::string>{"CFG scale"});
    EXPECT_EQ(numbersOrTexts(findMember(settings, u"changed"), u"key"), std::vector<std::string>{"Seed"});
    EXPECT_EQ(numbersOrTexts(findMember(settings, u"changed"), u"a"), std::vector<std::string>{"1"});
    EXPECT_EQ(numbersOrTexts(findMember(settings, u"changed"), u"b"), std::vector<std::string>{"2"});
    // Only "Steps: 20" is equal on both sides.
    EXPECT_EQ(scalarText(findMember(settings, u"same")), u"1");

    const std::u16string none = write("none.png", pngWithChunks({}));
    // The image without information comes first, so side "a" of the generator is null and "b"
    // holds the name.
    const test::ToolRun noInfo = diff({u"--json", none, a});
    EXPECT_EQ(noInfo.exitCode, 1);
    const JsonPtr noInfoRoot = parseJson(toWide(noInfo.out));
    const JsonValue* generator = findMember(noInfoRoot.get(), u"generator");
    ASSERT_TRUE(generator && generator->kind() == JsonValue::Kind::Object) << noInfo.out;
    EXPECT_EQ(findMember(generator, u"a")->kind(), JsonValue::Kind::Null);
    EXPECT_EQ(stringMember(generator, u"b"), u"Stable Diffusion WebUI");
}

TEST_F(DiffTool, UnreadableFilesAndUsageErrorsExitTwo) {
    const std::u16string a = write("a.png", webUiPng("1girl\nSteps: 20"));
    // This file exists but cannot be decoded, whereas missing.png below is never written; both
    // must end in exit code 2.
    const std::u16string broken = write("broken.png", bytesOf("not an image at all"));
    const std::u16string missing = (dir.path() / "missing.png").u16string();

    const test::ToolRun unreadable = diff({a, broken});
    EXPECT_EQ(unreadable.exitCode, 2);
    // One readable side is not enough for partial output.
    EXPECT_EQ(unreadable.out, "");
    EXPECT_NE(unreadable.err.find(toUtf8(broken) + ": "), std::string::npos) << unreadable.err;

    // Both paths must be named, so a failure on the first file may not keep the second from being
    // reported.
    const test::ToolRun both = diff({missing, broken});
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_NE(both.err.find(toUtf8(missing) + ": "), std::string::npos) << both.err;
    EXPECT_NE(both.err.find(toUtf8(broken) + ": "), std::string::npos) << both.err;

    // In turn: one path, three paths, --json with one path, an unknown option, an option after the
    // paths, and no arguments at all.
    for (const std::vector<std::u16string>& args : std::vector<std::vector<std::u16string>>{
             {a}, {a, a, a}, {u"--json", a}, {u"--frob", a, a}, {a, a, u"--json"}, {}}) {
        const test::ToolRun run = diff(args);
        EXPECT_EQ(run.exitCode, 2) << args.size();
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("tarnwick-info --diff [--json] A B\n"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace viewer
