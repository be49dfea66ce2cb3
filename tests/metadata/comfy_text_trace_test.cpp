// The second look at a sampler's prompt: encoders fed by string, switch and
// text-generation nodes, and conditioning that was zeroed.
#include "metadata/generators/comfy_text_trace.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/generators/generator_parsers.h"
#include "tests/metadata/generator_test_util.h"

namespace viewer {
namespace {

using test::narrow;
using test::wide;

// Joins the parts in order into one new string. The parts are views, so whatever they point at
// must live until the call returns; a temporary such as std::to_string(i) written inside the
// argument list does, because it lasts to the end of the full expression.
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) out.append(part);
    return out;
}

// Gives one member of the workflow object, without a surrounding brace or comma: node("u",
// "TextNode", X) is "u": {"inputs": {X}, "class_type": "TextNode"}. Nothing is escaped, so `id`
// and `type` must need no escaping and `inputs` must already be valid JSON members.
std::string node(std::string_view id, std::string_view type, std::string_view inputs) {
    return cat({"\"", id, "\": {\"inputs\": {", inputs, "}, \"class_type\": \"", type, "\"}"});
}

// A sampler "s" whose positive input links to node "p" and negative to "n",
// and the nodes given.
std::string graph(std::initializer_list<std::string> nodes) {
    // Both links are written even when a case supplies no node "n". Its negative input then leads
    // nowhere, and such cases expect an empty negative prompt.
    std::string out = "{" + node("s", "KSampler", R"("seed": 1, "positive": ["p", 0], "negative": ["n", 0])");
    // The sampler is the first member, so each further node brings its own leading comma and an
    // empty list still closes to valid JSON.
    for (const std::string& n : nodes) out += ", " + n;
    return out + "}";
}

// Keeps the order and any repeats of the requests, so comparing the result with a list also checks
// which trace came first and that a shared request is listed once.
std::vector<std::string> requestsOf(const GenerationInfo& info) {
    std::vector<std::string> out;
    for (const std::u16string& request : info.generatedTextInputs) out.push_back(narrow(request));
    return out;
}

// One workflow and what reading it must give. A case that leaves `requests` out still checks
// something: that the graph yields no text-generation source at all.
struct Case {
    const char* what;
    std::string graph;
    std::string prompt;
    std::string negative;
    std::vector<std::string> requests = {};
};

// Reads each graph through the whole workflow reader, not the trace alone. A graph that gives no
// information ends this function at ASSERT_TRUE, so the cases after it are not run; a wrong text
// only fails its own case and the loop goes on.
void expectCases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<GenerationInfo> info = readComfyWorkflow(wide(c.graph));
        ASSERT_TRUE(info);
        EXPECT_EQ(narrow(info->prompt), c.prompt);
        EXPECT_EQ(narrow(info->negativePrompt), c.negative);
        EXPECT_EQ(requestsOf(*info), c.requests);
    }
}

// A negative whose text is a literal, needing no string node. Its "clip" link names node "c",
// which exists only in graphs that also include kClip; the text is expected either way.
const std::string kNegativeEncoder = node("n", "CLIPTextEncode", R"("text": "bad hands", "clip": ["c", 0])");
const std::string kClip = node("c", "CLIPLoader", R"("clip_name": "t5.safetensors")");

TEST(ComfyTextTrace, ZeroedConditioningIsAnEmptyNegativeNotThePositivePrompt) {
    // Flux and Krea graphs zero the positive encoder for the negative input;
    // the first reading followed that link and showed the positive text twice.
    expectCases({
        {"ZeroOut of the positive encoder",
         graph({node("p", "CLIPTextEncode", R"("text": "a red fox", "clip": ["c", 0])"), kClip,
                node("n", "ConditioningZeroOut", R"("conditioning": ["p", 0])")}),
         "a red fox", ""},
        {"ZeroOut further up a conditioning chain",
         graph({node("p", "CLIPTextEncode", R"("text": "a red fox")"),
                node("n", "ConditioningSetTimestepRange", R"("conditioning": ["z", 0])"),
                node("z", "ConditioningZeroOut", R"("conditioning": ["p", 0])")}),
         "a red fox", ""},
        {"a class that only contains the word",
         graph({node("p", "CLIPTextEncode", R"("text": "a red fox")"),
                node("n", "FluxConditioningZeroOutAdvanced", R"("conditioning": ["p", 0])")}),
         "a red fox", ""},
    });
}

// The last case limits how cycles may be stopped: "u" is reached through string_a and again
// through string_b, and "ab+ab" needs its text both times. Skipping every node seen before would
// give "ab+". In the Relay case the links are what count: both name the same node, yet two of them
// still give nothing.
TEST(ComfyTextTrace, EncoderTextThroughStringNodes) {
    // The encoder's text comes from node "t", so a case only has to supply "t" and whatever feeds
    // it.
    const std::string encoder = node("p", "CLIPTextEncode", R"("text": ["t", 0], "clip": ["c", 0])");
    expectCases({
        {"string primitive's value", graph({encoder, kClip, node("t", "PrimitiveStringMultiline", R"("value": "fox")"), kNegativeEncoder}),
         "fox", "bad hands"},
        {"\"string\" and \"text\" inputs too",
         graph({encoder, node("t", "StringNode", R"("string": "from string")"),
                node("n", "CLIPTextEncode", R"("text": ["u", 0])"), node("u", "TextNode", R"("text": "from text")")}),
         "from string", "from text"},
        {"concatenation of a literal, a delimiter and a link",
         graph({encoder, node("t", "StringConcatenate", R"("string_a": "fox", "delimiter": ", ", "string_b": ["u", 0])"),
                node("u", "PrimitiveString", R"("value": "snow")")}),
         "fox, snow", ""},
        {"the delimiter is written even beside an empty side",
         graph({encoder, node("t", "StringConcatenate", R"("string_a": "fox", "delimiter": "|", "string_b": "")")}),
         "fox|", ""},
        {"switch on a literal boolean",
         graph({encoder, node("t", "ComfySwitchNode", R"("switch": false, "on_true": "yes", "on_false": "no")")}),
         "no", ""},
        {"switch on a boolean node",
         graph({encoder, node("t", "ComfySwitchNode", R"("switch": ["b", 0], "on_true": ["u", 0], "on_false": "no")"),
                node("b", "PrimitiveBoolean", R"("value": true)"), node("u", "PrimitiveString", R"("value": "yes")")}),
         "yes", ""},
        {"a switch that cannot be resolved gives nothing",
         graph({encoder, node("t", "ComfySwitchNode", R"("switch": ["b", 0], "on_true": "yes", "on_false": "no")"),
                node("b", "PrimitiveInt", R"("value": 1)")}),
         "", ""},
        {"pass-through of one link",
         graph({encoder, node("t", "PreviewAny", R"("source": ["u", 0])"), node("u", "PrimitiveString", R"("value": "seen")")}),
         "seen", ""},
        {"two links to pass through: which is unknown, so nothing",
         graph({encoder, node("t", "Relay", R"("source": ["u", 0], "string": ["u", 0])"),
                node("u", "PrimitiveString", R"("value": "seen")")}),
         "", ""},
        {"later text inputs when the first are empty",
         graph({node("p", "CLIPTextEncodeFlux", R"("clip_l": "", "t5xxl": ["t", 0], "guidance": 3.5)"),
                node("t", "PrimitiveString", R"("value": "long t5 text")")}),
         "long t5 text", ""},
        {"a node reached twice by two branches gives its text twice",
         graph({encoder, node("t", "StringConcatenate", R"("string_a": ["u", 0], "delimiter": "+", "string_b": ["u", 0])"),
                node("u", "PrimitiveString", R"("value": "ab")")}),
         "ab+ab", ""},
    });
}

// Branch order matters: conditioning_1 gives "left" before conditioning_2 gives "right". In the
// second case the zeroed branch links back to "a", so following it instead of stopping there would
// give "to" twice.
TEST(ComfyTextTrace, ConditioningBranchesAndLinks) {
    expectCases({
        {"both branches of a combine, joined by a line feed",
         graph({node("p", "ConditioningCombine", R"("conditioning_1": ["a", 0], "conditioning_2": ["b", 0])"),
                node("a", "CLIPTextEncode", R"("text": ["x", 0])"), node("x", "PrimitiveString", R"("value": "left")"),
                node("b", "CLIPTextEncode", R"("text": ["y", 0])"), node("y", "PrimitiveString", R"("value": "right")")}),
         "left\nright", ""},
        {"conditioning_to and conditioning_from; an empty branch adds no line feed",
         graph({node("p", "ConditioningConcat", R"("conditioning_to": ["a", 0], "conditioning_from": ["b", 0])"),
                node("a", "CLIPTextEncode", R"("text": ["x", 0])"), node("x", "PrimitiveString", R"("value": "to")"),
                node("b", "ConditioningZeroOut", R"("conditioning": ["a", 0])")}),
         "to", ""},
        {"a node's input named like the sampler's is followed first",
         graph({node("p", "ControlNetApply", R"("positive": ["a", 0], "conditioning": ["b", 0])"),
                node("a", "CLIPTextEncode", R"("text": ["x", 0])"), node("x", "PrimitiveString", R"("value": "own")"),
                node("b", "CLIPTextEncode", R"("text": ["y", 0])"), node("y", "PrimitiveString", R"("value": "other")")}),
         "own", ""},
    });
}

// The prompts stay empty in these cases, because a request is not the text the sampler received;
// it appears only among the requests. In the last case "q" joins "hi " with a link back to "g",
// which is already being read and adds nothing, leaving "hi ".
TEST(ComfyTextTrace, TextGenerationNodesGiveTheirRequestAsASource) {
    // The sampler's text is what the model wrote while the graph ran; the file
    // holds only what it was asked.
    const std::string generate =
        node("g", "TextGenerate", R"("prompt": ["r", 0], "max_length": 512, "clip": ["c", 0])");
    const std::string request = node("r", "PrimitiveStringMultiline", R"("value": "expand: a fox")");
    expectCases({
        {"directly behind the encoder",
         graph({node("p", "CLIPTextEncode", R"("text": ["g", 0])"), generate, request, kClip}), "", "",
         {"expand: a fox"}},
        {"reached by both traces: one source",
         graph({node("p", "CLIPTextEncode", R"("text": ["g", 0])"), node("n", "CLIPTextEncode", R"("text": ["g", 0])"),
                generate, request}),
         "", "", {"expand: a fox"}},
        {"positive's first, then the negative's",
         graph({node("p", "CLIPTextEncode", R"("text": ["g", 0])"), node("n", "CLIPTextEncode", R"("text": ["h", 0])"),
                generate, request, node("h", "TextGenerateLLM", R"("prompt": ["w", 0])"),
                node("w", "PrimitiveString", R"("value": "write a negative")")}),
         "", "", {"expand: a fox", "write a negative"}},
        {"a request that resolves to nothing gives no source",
         graph({node("p", "CLIPTextEncode", R"("text": ["g", 0])"), node("g", "TextGenerate", R"("prompt": ["zz", 0])")}),
         "", ""},
        {"a request that leads back to its own node",
         graph({node("p", "CLIPTextEncode", R"("text": ["g", 0])"), node("g", "TextGenerate", R"("prompt": ["q", 0])"),
                node("q", "StringConcatenate", R"("string_a": "hi ", "delimiter": "", "string_b": ["g", 0])")}),
         "", "", {"hi "}},
    });
}

// In the first case no link leads to "g", so its "unused" prompt must not become a source. The two
// cycles must end with empty texts while the workflow still gives its information.
TEST(ComfyTextTrace, AFirstReadingsTextStaysAndCyclesEnd) {
    expectCases({
        {"literal encoder texts are left to the first reading",
         graph({node("p", "CLIPTextEncode", R"("text": "fox")"), kNegativeEncoder,
                node("g", "TextGenerate", R"("prompt": "unused")")}),
         "fox", "bad hands"},
        {"a cycle of string nodes",
         graph({node("p", "CLIPTextEncode", R"("text": ["a", 0])"), node("a", "PreviewAny", R"("source": ["b", 0])"),
                node("b", "PreviewAny", R"("source": ["a", 0])")}),
         "", ""},
        {"a cycle of conditioning through the sampler input's name",
         graph({node("p", "ControlNetApply", R"("positive": ["q", 0])"), node("q", "ControlNetApply", R"("positive": ["p", 0])")}),
         "", ""},
    });
}

// An encoder whose text is a chain of `length` concatenations, each adding
// one letter, ending in a primitive: length + 3 node visits in the positive
// trace (encoder, concatenations, primitive, the sampler not counted).
std::string concatenationChain(int length) {
    // The result is a run of members for the caller to put between braces beside a sampler.
    // `length` must be at least 1, since the encoder links to "k1".
    std::string nodes = node("p", "CLIPTextEncode", R"("text": ["k1", 0])");
    for (int i = 1; i <= length; ++i) {
        // With length 2 the links run p, k1, k2, end, and the text is "xx!".
        const std::string next = i == length ? "end" : cat({"k", std::to_string(i + 1)});
        nodes += ", " + node(cat({"k", std::to_string(i)}), "StringConcatenate",
                             cat({R"("string_a": "x", "delimiter": "", "string_b": [")", next, R"(", 0])"}));
    }
    // The "!" comes only from the last node, so its presence shows that the chain was read to its
    // end.
    nodes += ", " + node("end", "PrimitiveString", R"("value": "!")");
    // Nothing in the chain links to "g" or "r", so they add no visits to the positive trace; they
    // are reached only through a negative encoder that the caller adds.
    nodes += ", " + node("g", "TextGenerate", R"("prompt": ["r", 0])");
    nodes += ", " + node("r", "PrimitiveString", R"("value": "kept")");
    return nodes;
}

// The two lengths sit on either side of the limit. With 63 concatenations the primitive would be
// visit 65, and the expected prompt is then empty, not the 63 letters collected on the way.
TEST(ComfyTextTrace, AtMost64NodeVisitsPerTrace) {
    for (const int length : {62, 63}) {
        SCOPED_TRACE(length);
        // The negative trace is a trace of its own: it still finds its request.
        const std::string g = cat({"{", node("s", "KSampler", R"("positive": ["p", 0], "negative": ["n", 0])"), ", ",
                                   concatenationChain(length), ", ", node("n", "CLIPTextEncode", R"("text": ["g", 0])"),
                                   "}"});
        const std::optional<GenerationInfo> info = readComfyWorkflow(wide(g));
        ASSERT_TRUE(info);
        // 62 concatenations: encoder + 62 + primitive = 64 visits.
        EXPECT_EQ(narrow(info->prompt), length == 62 ? std::string(62, 'x') + "!" : "");
        // The negative trace needs three visits: "n", "g" and "r". The positive trace has used up
        // all 64 at both lengths, so a count shared by the two would lose "kept".
        EXPECT_EQ(requestsOf(*info), std::vector<std::string>{"kept"});
    }
}

// There is no cycle here, so a guard against cycles alone would not end the reading in reasonable
// time.
TEST(ComfyTextTrace, ADiamondGraphStaysWithinTheVisitLimit) {
    // Each level reads the next one twice: 2^40 paths without a visit limit.
    std::string nodes = node("p", "CLIPTextEncode", R"("text": ["d0", 0])");
    // Nodes d0 to d39 each link twice to the next, and d40 holds the single letter; read in full,
    // the text would be 2^40 letters long.
    for (int i = 0; i < 40; ++i) {
        const std::string next = cat({"d", std::to_string(i + 1)});
        nodes += ", " + node(cat({"d", std::to_string(i)}), "StringConcatenate",
                             cat({R"("string_a": [")", next, R"(", 0], "delimiter": "", "string_b": [")", next, R"(", 0])"}));
    }
    nodes += ", " + node("d40", "PrimitiveString", R"("value": "x")");
    // This sampler has no negative input, so only the positive trace has anything to follow.
    const std::optional<GenerationInfo> info = readComfyWorkflow(wide(cat({"{", node("s", "KSampler", R"("positive": ["p", 0])"), ", ", nodes, "}"})));
    ASSERT_TRUE(info);
    // Running out of visits drops the whole text, so no partial run of "x" may show as the prompt.
    EXPECT_EQ(narrow(info->prompt), "");
}

}  // namespace
}  // namespace viewer
