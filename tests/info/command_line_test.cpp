// The option grammar every tarnwick-info command shares, through reading's
// own options: numbers with leading zeros, options after the operands, "--",
// and values attached or apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/info/info_options.h"

namespace viewer {
namespace {

// Runs argument lists through parseInfoOptions, and through parseCommandLine with a grammar of its
// own, then compares the options, operands and exact error text that come back. parse() turns
// ASCII arguments into the platform's path type with arg() and gathers what the parser reports, so
// a table row needs only its input and its outcome. Accepted rows must report nothing; refused
// rows must yield no options and the usage text after their message.
PathName arg(std::string_view ascii) { return PathName(ascii.begin(), ascii.end()); }

// `options` is empty when the arguments were refused; `err` then holds the message and usage text.
struct Parsed {
    std::optional<InfoOptions> options;
    std::string err;
};

// The processor count is fixed at 8 so that rows without -j expect 8 jobs whatever machine runs
// the test.
Parsed parse(std::initializer_list<std::string_view> given, unsigned processors = 8) {
    std::vector<PathName> args;
    for (std::string_view a : given) args.push_back(arg(a));
    Parsed parsed;
    // Appending lets a message reported in several pieces compare as one string.
    parsed.options = parseInfoOptions(args, processors, [&](std::string_view text) { parsed.err += text; });
    return parsed;
}

TEST(CommandLine, AcceptedForms) {
    const struct {
        std::initializer_list<std::string_view> args;
        bool json, recursive;
        unsigned jobs;
        std::vector<std::string_view> paths;
    } cases[] = {
        {{"-j", "0012", "a.png"}, false, false, 12, {"a.png"}},  // as --index takes it
        {{"-j0012", "a.png"}, false, false, 12, {"a.png"}},
        {{"-j", "256", "a.png"}, false, false, 256, {"a.png"}},
        {{"--json", "-r", "a", "b"}, true, true, 8, {"a", "b"}},
        {{"--json", "--", "--json", "-r"}, true, false, 8, {"--json", "-r"}},
        {{"-", "b"}, false, false, 8, {"-", "b"}},  // a lone "-" is a name
        {{"a", "--", "-j"}, false, false, 8, {"a", "-j"}},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        // Must stop the test here, since the lines below dereference the options.
        ASSERT_TRUE(p.options) << p.err;
        EXPECT_EQ(p.err, "");
        EXPECT_EQ(p.options->json, c.json);
        EXPECT_EQ(p.options->recursive, c.recursive);
        EXPECT_EQ(p.options->jobs, c.jobs) << *c.args.begin();
        std::vector<PathName> paths;
        for (std::string_view path : c.paths) paths.push_back(arg(path));
        EXPECT_EQ(p.options->paths, paths);
    }
    // The default is the processors, within 1 to the maximum.
    EXPECT_EQ(parse({"a"}, 0).options->jobs, 1u);
    // Only the default is cut to the maximum: 1000 processors give kMaxInfoJobs, while an explicit
    // "-j 257" is refused in the next test.
    EXPECT_EQ(parse({"a"}, 1000).options->jobs, kMaxInfoJobs);
}

TEST(CommandLine, UsageErrorsNameTheArgument) {
    const std::string jobs = "tarnwick-info: -j needs a number of threads from 1 to 256\n";
    const struct {
        std::initializer_list<std::string_view> args;
        std::string first;
    } cases[] = {
        {{"a.png", "--json"}, "tarnwick-info: --json after the paths: options come first (\"--\" ends them)\n"},
        {{"a.png", "-j", "2"}, "tarnwick-info: -j after the paths: options come first (\"--\" ends them)\n"},
        {{"a.png", "-j2"}, "tarnwick-info: -j2 after the paths: options come first (\"--\" ends them)\n"},
        {{"a.png", "-x"}, "tarnwick-info: unknown option -x\n"},
        {{"--jsonl", "a.png"}, "tarnwick-info: unknown option --jsonl\n"},
        {{"-j", "0", "a"}, jobs},
        {{"-j", "000", "a"}, jobs},
        {{"-j", "257", "a"}, jobs},
        {{"-j", "+4", "a"}, jobs},
        {{"-j", " 4", "a"}, jobs},
        {{"-j", "99999999999999999999999999", "a"}, jobs},  // refused, not wrapped round
        {{"-j"}, jobs},
        {{"--json"}, ""},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_FALSE(p.options) << c.first;
        // A row with an empty `first`, such as "--json" without a path, expects the usage text
        // alone.
        EXPECT_EQ(p.err, c.first + std::string(kUsage));
    }
    // The usage text itself says that options come first.
    EXPECT_NE(std::string(kUsage).find("Options come first"), std::string::npos);
}

// What a command adds: a long option with a value, given apart or after "=".
TEST(CommandLine, LongOptionValueApartOrAfterEquals) {
    std::string top;
    CommandGrammar<char> grammar;
    // The handler stores the value before judging it, and returning false refuses it. The error is
    // then built from the name and the description beside it: "--top" + " needs " + "a number from
    // 1 on".
    grammar.options = {{"--top", "a number from 1 on", [&](std::string_view v) {
                            top = std::string(v);
                            return parseCount(v, 1, 99).has_value();
                        }}};
    grammar.operands = "the query";
    // Lets "-lowres" through as an operand, where the info options refuse "-x" as unknown. Two
    // dashes still mark an option, so "--topx" fails below.
    grammar.dashOperands = true;
    grammar.show = [](std::string_view a) { return std::string(a); };
    const auto run = [&](std::vector<std::string> args) { return parseCommandLine<char>(args, grammar); };

    ParsedCommandLine<char> p = run({"--top=5", "-lowres", "cat"});
    EXPECT_FALSE(p.error);
    EXPECT_EQ(top, "5");
    EXPECT_EQ(p.operands, (std::vector<std::string>{"-lowres", "cat"}));
    p = run({"--top", "7", "cat"});
    EXPECT_EQ(top, "7");
    EXPECT_EQ(p.operands, std::vector<std::string>{"cat"});
    EXPECT_EQ(run({"--top=", "cat"}).error, "--top needs a number from 1 on");
    EXPECT_EQ(run({"--topx", "cat"}).error, "unknown option --topx");
    // A known option after an operand is reported as misplaced, and quoted as typed with its
    // value.
    EXPECT_EQ(run({"cat", "--top=3"}).error, "--top=3 after the query: options come first (\"--\" ends them)");
    EXPECT_EQ(run({"cat", "--tpo"}).error, "unknown option --tpo");  // a mistyped option is named, not searched
    // After "--" even a known option name is an operand, so "--top" asks for no value here.
    EXPECT_EQ(run({"cat", "--", "--top"}).operands, (std::vector<std::string>{"cat", "--top"}));
}

}  // namespace
}  // namespace viewer
