/*
 * Checks how a ComfyUI node graph in JSON becomes two prompts and an ordered list of settings. The
 * graphs are put together as text by small builders, widened to UTF-16 and given to
 * readComfyWorkflow, while resolveLink and resolveText are also called directly on parsed JSON.
 * The expected path starts at the first sampler with a positive input, follows its links to the
 * prompt texts, and then walks the nodes in order for loader names and sizes. Member order in the
 * text matters, because setting order and the choice between equal names depend on it.
 */
#include "metadata/generators/generator_parsers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "tests/metadata/generator_test_util.h"

namespace viewer {
namespace {

using test::narrow;
using test::Settings;
using test::settingsOf;
using test::wide;

std::optional<GenerationInfo> read(const std::string& json) {
    return readComfyWorkflow(wide(json));
}

// Concatenation by appending: GCC 12 warns falsely (-Wrestrict) about
// "literal" + std::string temporaries.
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) out.append(part);
    return out;
}

// One node as ComfyUI writes it into the "prompt" graph.
std::string node(const std::string& id, const std::string& type, const std::string& inputs) {
    return cat({"\"", id, "\": {\"inputs\": {", inputs, "}, \"class_type\": \"", type, "\"}"});
}

// Nodes keep the order given here, which several tests rely on. The size test puts a comma before
// every node but the first, as the string is still just "{" at that point.
std::string graph(std::initializer_list<std::string> nodes) {
    std::string out = "{";
    for (const std::string& n : nodes) {
        if (out.size() > 1) out += ", ";
        out += n;
    }
    return out + "}";
}

// These nodes have fixed ids that the links in sampler() use: 4 for the checkpoint, 5 for the
// latent, 6 and 7 for the prompts. Changing an id here breaks those links, and the prompts would
// come back empty.
const std::string kPositive = node("6", "CLIPTextEncode", R"("text": "masterpiece, girl", "clip": ["4", 1])");
const std::string kNegative = node("7", "CLIPTextEncode", R"("text": "bad hands", "clip": ["4", 1])");
const std::string kCheckpoint = node("4", "CheckpointLoaderSimple", R"("ckpt_name": "v1-5-pruned-emaonly.ckpt")");
const std::string kLatent = node("5", "EmptyLatentImage", R"("width": 512, "height": 768, "batch_size": 1)");

// The extra text goes straight after the last input, so it has to begin with a comma to keep the
// JSON valid.
std::string sampler(const std::string& id, const std::string& extra = "") {
    return node(id, "KSampler",
                R"("seed": 513173432917412, "steps": 20, "cfg": 8.0, "sampler_name": "euler",)"
                R"( "scheduler": "normal", "denoise": 1.0, "model": ["4", 0], "positive": ["6", 0],)"
                R"( "negative": ["7", 0], "latent_image": ["5", 0])" +
                    extra);
}

TEST(ReadComfyWorkflow, ReadsPromptsSamplerSettingsThenLoadersInNodeOrder) {
    // The latent node comes before the checkpoint loader in member order, so
    // "size" must come before "model".
    const std::optional<GenerationInfo> have = read(graph({sampler("3"), kLatent, kCheckpoint, kPositive, kNegative,
                                                           node("8", "VAEDecode", R"("samples": ["3", 0])")}));
    ASSERT_TRUE(have);
    EXPECT_EQ(narrow(have->generator), "ComfyUI");
    EXPECT_EQ(narrow(have->prompt), "masterpiece, girl");
    EXPECT_EQ(narrow(have->negativePrompt), "bad hands");
    // Numbers are expected as they were written: "8.0" does not become "8", and the long seed
    // keeps all its digits. Width and height are joined into one "size", and batch_size gives no
    // setting.
    const Settings want = {{"seed", "513173432917412"}, {"steps", "20"},        {"cfg", "8.0"},
                           {"sampler_name", "euler"},   {"scheduler", "normal"}, {"denoise", "1.0"},
                           {"size", "512x768"},         {"model", "v1-5-pruned-emaonly.ckpt"}};
    EXPECT_EQ(settingsOf(*have), want);
}

// These graphs have no loader or latent node, so every setting comes from the sampler. The node
// class is KSamplerAdvanced, which shows that a sampler need not be named exactly "KSampler".
TEST(ReadComfyWorkflow, SamplerInputsGiveScalarTextsOnly) {
    // A linked input is an array and has no scalar text, so it is left out rather than followed.
    // The settings come in a fixed order, seed first and denoise last, wherever the inputs stand
    // in the node.
    const struct {
        const char* name;
        std::string inputs;
        Settings want;
    } cases[] = {
        {"linked seed is dropped; advanced sampler's noise_seed kept",
         R"("noise_seed": 7, "seed": ["12", 0], "steps": 30, "positive": ["6", 0])",
         {{"noise_seed", "7"}, {"steps", "30"}}},
        {"fixed order regardless of input order",
         R"("denoise": 0.5, "scheduler": "karras", "sampler_name": "dpmpp_2m", "cfg": 7, "steps": 4,)"
         R"( "noise_seed": 2, "seed": 1, "positive": ["6", 0])",
         {{"seed", "1"},
          {"noise_seed", "2"},
          {"steps", "4"},
          {"cfg", "7"},
          {"sampler_name", "dpmpp_2m"},
          {"scheduler", "karras"},
          {"denoise", "0.5"}}},
        {"booleans, empty strings kept, nulls and objects dropped",
         R"("seed": true, "steps": false, "sampler_name": "", "scheduler": null, "cfg": {}, "positive": ["6", 0])",
         {{"seed", "true"}, {"steps", "false"}, {"sampler_name", ""}}},
        {"first of two same-named inputs", R"("seed": 1, "seed": 2, "positive": ["6", 0])", {{"seed", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<GenerationInfo> have = read(graph({node("3", "KSamplerAdvanced", c.inputs), kPositive}));
        ASSERT_TRUE(have);
        EXPECT_EQ(narrow(have->prompt), "masterpiece, girl");
        EXPECT_EQ(settingsOf(*have), c.want);
    }
}

// KSamplerSelect comes first but has no positive input, so it is passed over and its sampler_name
// is not taken either. Of the two full samplers only node 2 counts; node 3 adds neither prompts
// nor a second seed.
TEST(ReadComfyWorkflow, UsesTheFirstSamplerThatHasAPositiveInput) {
    const std::string other = node("9", "CLIPTextEncode", R"("text": "second sampler prompt")");
    const std::optional<GenerationInfo> have =
        read(graph({node("1", "KSamplerSelect", R"("sampler_name": "euler_ancestral")"),
                    node("2", "KSampler", R"("seed": 1, "positive": ["6", 0], "negative": ["7", 0])"),
                    node("3", "KSampler", R"("seed": 2, "positive": ["9", 0], "negative": ["9", 0])"), kPositive,
                    kNegative, other}));
    ASSERT_TRUE(have);
    EXPECT_EQ(narrow(have->prompt), "masterpiece, girl");
    EXPECT_EQ(narrow(have->negativePrompt), "bad hands");
    EXPECT_EQ(settingsOf(*have), (Settings{{"seed", "1"}}));
}

TEST(ReadComfyWorkflow, LoaderAndLatentRules) {
    // Classes are matched by a part of their name, which is how "CheckpointLoader|UNETLoader" can
    // fit two rules. The checkpoint rule comes first and ends the search even though it finds no
    // ckpt_name, so unet_name is not used. Empty values are treated differently: an empty lora
    // name is skipped, but an empty width still gives "x768".
    const struct {
        const char* name;
        std::string nodes;  // inner members of the root object
        Settings want;
    } cases[] = {
        {"only a checkpoint loader", kCheckpoint, {{"model", "v1-5-pruned-emaonly.ckpt"}}},
        {"UNET loader as model", node("1", "UNETLoader", R"("unet_name": "flux1-dev.safetensors")"),
         {{"model", "flux1-dev.safetensors"}}},
        {"the first matching rule applies: a checkpoint loader without ckpt_name adds nothing",
         node("1", "CheckpointLoader|UNETLoader", R"("unet_name": "u")") + ", " +
             node("2", "CheckpointLoaderSimple", R"("ckpt_name": "c")"),
         {{"model", "c"}}},
        {"two loras in node order, empty names skipped",
         node("1", "LoraLoader", R"("lora_name": "a.safetensors")") + ", " +
             node("2", "LoraLoaderModelOnly", R"("lora_name": "")") + ", " +
             node("3", "LoraLoader", R"("lora_name": "b.safetensors")"),
         {{"lora", "a.safetensors"}, {"lora", "b.safetensors"}}},
        {"linked width gives no size", node("1", "EmptySD3LatentImage", R"("width": ["2", 0], "height": 768)"), {}},
        {"empty width still gives a size", node("1", "EmptyLatentImage", R"("width": "", "height": 768)"),
         {{"size", "x768"}}},
        {"latent without height", node("1", "EmptyLatentImage", R"("width": 512)"), {}},
        {"class is case-sensitive", node("1", "checkpointloader", R"("ckpt_name": "c")"), {}},
        {"class_type not a string", R"("1": {"inputs": {"ckpt_name": "c"}, "class_type": 5})", {}},
        {"node without inputs", R"("1": {"class_type": "CheckpointLoaderSimple"})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<GenerationInfo> have = read(cat({"{", c.nodes, "}"}));
        // No sampler in these graphs: a result exists only with a setting.
        ASSERT_EQ(have.has_value(), !c.want.empty());
        // A case that wants no settings expects no result at all, and the assertion above has
        // already checked that, so there is nothing to compare.
        if (!have) continue;
        EXPECT_EQ(narrow(have->prompt), "");
        EXPECT_EQ(narrow(have->negativePrompt), "");
        EXPECT_EQ(settingsOf(*have), c.want);
    }
}

TEST(ReadComfyWorkflow, LoaderNamesStopAt128ButSizeIsAlwaysAdded) {
    std::string nodes;
    // The names run from 0 to 129, two more than the limit of 128 settings lets in.
    for (int i = 0; i < 130; ++i) {
        const std::string n = std::to_string(i);
        nodes += node(cat({"l", n}), "LoraLoader", cat({"\"lora_name\": \"", n, "\""})) + ", ";
    }
    // All three nodes come after the limit is reached. The checkpoint name "late" is dropped, but
    // both latent sizes are still added.
    nodes += kLatent + ", " + node("c", "CheckpointLoaderSimple", R"("ckpt_name": "late")") + ", " +
             node("6", "EmptyLatentImage", R"("width": 64, "height": 32)");
    const std::optional<GenerationInfo> have = read(cat({"{", nodes, "}"}));
    ASSERT_TRUE(have);
    // 128 lora names plus two sizes make 130. Index 127 holds the last lora that fitted, "127",
    // and the sizes follow in node order at 128 and 129.
    ASSERT_EQ(have->settings.size(), 130u);
    EXPECT_EQ(narrow(have->settings[127].value), "127");
    EXPECT_EQ(narrow(have->settings[128].key), "size");
    EXPECT_EQ(narrow(have->settings[128].value), "512x768");
    EXPECT_EQ(narrow(have->settings[129].value), "64x32");
}

TEST(ReadComfyWorkflow, AbsentForTextThatIsNoGraph) {
    // The graph inside an array and the one with trailing text contain a checkpoint that would
    // give a setting on its own, so they are refused for their form and not for lack of content.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"not JSON", "workflow:{\"3\": {}}"},
        {"graph inside an array", cat({"[", graph({kCheckpoint}), "]"})},
        {"empty object", "{}"},
        {"nodes without sampler or settings", graph({kPositive, kNegative})},
        {"trailing text", graph({kCheckpoint}) + " x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read(c.text));
    }
}

// A sampler with a positive input is enough for a result, even when nothing can be read from it.
// Here "99" names no node and the negative input is a string instead of a link.
TEST(ReadComfyWorkflow, SamplerWithUnresolvedLinksStillGivesAResult) {
    const std::optional<GenerationInfo> have =
        read(graph({node("3", "KSampler", R"("positive": ["99", 0], "negative": "not a link")")}));
    ASSERT_TRUE(have);
    EXPECT_EQ(narrow(have->prompt), "");
    EXPECT_EQ(narrow(have->negativePrompt), "");
    EXPECT_TRUE(have->settings.empty());
}

TEST(ResolveLink, FindsTheFirstNodeNamedByTheLinksFirstElement) {
    // The id "6" occurs twice and the first must win, hence the expected "1". The member named
    // "true" is there for the link whose first element is a boolean.
    const JsonPtr root = parseJson(wide(R"({"6": {"n": 1}, "6": {"n": 2}, "7": {"n": 3}, "true": {"n": 4}})"));
    ASSERT_TRUE(root);
    // The first element of the link is compared by its scalar text. The number 7 therefore finds
    // "7" and true finds "true", but 7.0 keeps its text "7.0" and finds nothing. Null, a nested
    // array or an empty link has no usable text, and a bare string or an object is not a link.
    const struct {
        const char* link;
        const char* want;  // scalar text of "n", or nullptr for no node
    } cases[] = {
        {R"(["6", 0])", "1"},  {R"([7, 0])", "3"},      {R"(["7"])", "3"},  {R"([true, 0])", "4"},
        {R"(["8", 0])", nullptr}, {R"([])", nullptr},  {R"("6")", nullptr}, {R"([["6"], 0])", nullptr},
        {R"([null])", nullptr}, {R"({"0": "6"})", nullptr}, {R"([7.0, 0])", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const JsonPtr link = parseJson(wide(c.link));
        const JsonValue* have = resolveLink(root.get(), link.get());
        if (!c.want) {
            EXPECT_FALSE(have);
            continue;
        }
        ASSERT_TRUE(have);
        EXPECT_EQ(scalarText(findMember(have, u"n")), wide(c.want));
    }
    EXPECT_FALSE(resolveLink(root.get(), nullptr));
    const JsonPtr array = parseJson(u"[1]");
    const JsonPtr zero = parseJson(u"[0]");
    // The root must be an object: a link to 0 is not taken as an index into an array.
    EXPECT_FALSE(resolveLink(array.get(), zero.get()));
}

TEST(ResolveText, FollowsTextAndLinkInputsInTheirOrder) {
    // Strings in the node itself come first, with text before text_g and prompt before positive.
    // Only when there is none is a link followed, with conditioning before conditioning_1, and
    // clip before a linked text. Once a link is chosen there is no way back: the clip case ends at
    // a loader without text and gives an empty string, although the other link would have led to
    // one.
    const struct {
        const char* name;
        std::string nodes;  // the chain starts at node "a"
        std::string want;
    } cases[] = {
        {"text returned untrimmed", node("a", "CLIPTextEncode", R"("text": "  a cat \n")"), "  a cat \n"},
        {"text before text_g", node("a", "CLIPTextEncodeSDXL", R"("text_g": "g", "text": "t")"), "t"},
        {"linked text moves on to text_g", node("a", "CLIPTextEncodeSDXL", R"("text": ["b", 0], "text_g": "g")"),
         "g"},
        {"prompt and positive inputs", node("a", "X", R"("positive": "p", "prompt": "q")"), "q"},
        {"non-string positive is passed over",
         node("a", "X", R"("positive": 5, "conditioning": ["b", 0])") + ", " + node("b", "X", R"("text": "b")"),
         "b"},
        {"linked text is followed when there is no clip",
         node("a", "CLIPTextEncode", R"("text": ["b", 0])") + ", " +
             node("b", "PrimitiveString", R"("text": "from primitive")"),
         "from primitive"},
        {"clip is followed before a linked text",
         node("a", "CLIPTextEncode", R"("text": ["b", 0], "clip": ["c", 1])") + ", " +
             node("b", "PrimitiveString", R"("text": "never read")") + ", " +
             node("c", "CheckpointLoaderSimple", R"("ckpt_name": "m")"),
         ""},
        {"combine reads only its first branch",
         node("a", "ConditioningCombine", R"("conditioning_2": ["c", 0], "conditioning_1": ["b", 0])") + ", " +
             node("b", "CLIPTextEncode", R"("text": "first")") + ", " + node("c", "CLIPTextEncode", R"("text": "second")"),
         "first"},
        {"conditioning before conditioning_1",
         node("a", "X", R"("conditioning_1": ["c", 0], "conditioning": ["b", 0])") + ", " +
             node("b", "X", R"("text": "b")") + ", " + node("c", "X", R"("text": "c")"),
         "b"},
        {"link to a missing node", node("a", "X", R"("conditioning": ["zz", 0])"), ""},
        {"no text and no link", node("a", "X", R"("strength": 1.0)"), ""},
        {"node without inputs", R"("a": {"class_type": "X"})", ""},
        {"node that is not an object", R"("a": "text")", ""},
        {"cycle a -> b -> a", node("a", "X", R"("conditioning": ["b", 0])") + ", " +
                                  node("b", "X", R"("conditioning": ["a", 0])"), ""},
        {"self loop", node("a", "X", R"("clip": ["a", 0])"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JsonPtr root = parseJson(wide(cat({"{", c.nodes, "}"})));
        ASSERT_TRUE(root);
        // The walk takes a link, not a node, so each case starts from a link to "a", just as a
        // sampler's positive input would supply it.
        const JsonPtr link = parseJson(u"[\"a\", 0]");
        EXPECT_EQ(narrow(resolveText(root.get(), link.get())), c.want);
    }
}

// Nodes n1 .. n<length> linked by "conditioning"; the last holds the text.
std::string chain(int length) {
    // The loop writes the nodes before the last, each linked to its successor, so chain(3) is n1
    // to n2 to n3 with the text in n3. For a length of 1 it does not run and n1 holds the text
    // itself.
    std::string out = "{";
    for (int i = 1; i < length; ++i) {
        out += node(cat({"n", std::to_string(i)}), "ConditioningSetArea",
                    cat({"\"conditioning\": [\"n", std::to_string(i + 1), "\", 0]"}));
        out += ", ";
    }
    return cat({out, node(cat({"n", std::to_string(length)}), "CLIPTextEncode", R"("text": "end")"), "}"});
}

TEST(ResolveText, ExaminesAtMostEightNodesAlongAChain) {
    // With 8 nodes the text sits in the eighth and is still found; with 9 it lies one step too far
    // and the result is empty. The same bound ends the walk in a graph whose links form a circle.
    const struct {
        int length;
        const char* want;
    } cases[] = {{1, "end"}, {7, "end"}, {8, "end"}, {9, ""}, {40, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const JsonPtr root = parseJson(wide(chain(c.length)));
        ASSERT_TRUE(root);
        const JsonPtr link = parseJson(u"[\"n1\", 0]");
        EXPECT_EQ(narrow(resolveText(root.get(), link.get())), c.want);
    }
}

// The two prompts enter the same circle at different nodes, and both come back empty. The
// sampler's own seed is still reported, so a broken prompt chain does not cost the rest of the
// result.
TEST(ReadComfyWorkflow, CyclicPromptChainGivesEmptyPrompts) {
    const std::optional<GenerationInfo> have =
        read(graph({node("3", "KSampler", R"("seed": 1, "positive": ["4", 0], "negative": ["5", 0])"),
                    node("4", "ConditioningConcat", R"("conditioning_1": ["5", 0])"),
                    node("5", "ConditioningConcat", R"("conditioning_1": ["4", 0])")}));
    ASSERT_TRUE(have);
    EXPECT_EQ(narrow(have->prompt), "");
    EXPECT_EQ(narrow(have->negativePrompt), "");
    EXPECT_EQ(settingsOf(*have), (Settings{{"seed", "1"}}));
}

// The ids in these links are JSON numbers while the member names are strings, as in the [7, 0]
// case of the ResolveLink test, here through the whole reader.
TEST(ReadComfyWorkflow, NumericNodeIdsInLinks) {
    const std::optional<GenerationInfo> have =
        read(graph({node("3", "KSampler", R"("positive": [6, 0], "negative": [7, 0])"), kPositive, kNegative}));
    ASSERT_TRUE(have);
    EXPECT_EQ(narrow(have->prompt), "masterpiece, girl");
    EXPECT_EQ(narrow(have->negativePrompt), "bad hands");
}

TEST(ReadComfyWorkflow, LargeGraphWithTheSamplerLast) {
    // 10,000 nodes: the sampler sits at the end and its prompts at the start,
    // so every lookup by id crosses the whole graph.
    std::string text = "{";
    // Node 0 holds the prompt text and nodes 1 to 9999 are lora loaders named after their number,
    // far more than the settings limit admits.
    for (int i = 0; i < 10'000; ++i) {
        text += node(std::to_string(i), i == 0 ? "CLIPTextEncode" : "LoraLoader",
                     i == 0 ? R"("text": "first node")" : cat({"\"lora_name\": \"l", std::to_string(i), "\""}));
        text += ", ";
    }
    // The negative input points to the last lora loader, which has neither a text nor a link to
    // follow, so the negative prompt is expected to be empty.
    text += node("s", "KSampler", R"("seed": 5, "positive": ["0", 0], "negative": ["9999", 0])") + "}";
    const std::optional<GenerationInfo> have = read(text);
    ASSERT_TRUE(have);
    EXPECT_EQ(narrow(have->prompt), "first node");
    EXPECT_EQ(narrow(have->negativePrompt), "");
    // The sampler's settings count towards the limit of 128. The seed takes one place and leaves
    // 127 for loras; as node 0 is not a loader, these are l1 to l127.
    ASSERT_EQ(have->settings.size(), 128u);
    EXPECT_EQ(narrow(have->settings.front().key), "seed");
    EXPECT_EQ(narrow(have->settings.back().value), "l127");
}

TEST(ReadComfyWorkflow, RefusesGraphsLongerThanTheMetadataLimit) {
    std::u16string text = wide(graph({kCheckpoint}));
    // Newlines after the root object are plain whitespace to JSON, so they change the length
    // without changing the graph. The limit itself is still accepted, and one more UTF-16 unit is
    // refused.
    text.resize(kMaxJsonTextUnits, u'\n');
    EXPECT_TRUE(readComfyWorkflow(text));
    text.push_back(u'\n');
    EXPECT_FALSE(readComfyWorkflow(text));
}

}  // namespace
}  // namespace viewer
