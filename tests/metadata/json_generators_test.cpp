// The parsers of InvokeAI, Fooocus, SwarmUI, ComfyUI's editor graph and the
// JSON found in UserComments, on small texts written as their generators write
// them.
#include "metadata/generators/json_generators.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "metadata/generators/setting_labels.h"
#include "tests/metadata/generator_test_util.h"

namespace viewer {
namespace {

using test::narrow;
using test::Settings;
using test::settingsOf;
using test::wide;

// Joins literals, strings and tails of views into one text. The views need to live only through
// the call, since the result owns its characters.
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) out.append(part);
    return out;
}

// What a parser should return, in narrow text. The settings are a sequence, so their order is
// checked as well as their keys and values.
struct Expected {
    std::string generator;
    std::string prompt;
    std::string negative;
    Settings settings;
};

// The assertion guards the dereferences below, but it leaves only this helper: a calling test goes
// on after a failure, so a caller that reads the info itself needs its own assertion.
void expectInfo(const std::optional<GenerationInfo>& info, const Expected& want) {
    ASSERT_TRUE(info);
    EXPECT_EQ(narrow(info->generator), want.generator);
    EXPECT_EQ(narrow(info->prompt), want.prompt);
    EXPECT_EQ(narrow(info->negativePrompt), want.negative);
    EXPECT_EQ(settingsOf(*info), want.settings);
}

// ---- InvokeAI ----

TEST(InvokeAiMetadata, MapsScalarsOntoKeySettingsAndNamesTheModel) {
    // Width and height merge into one Size at the place of the first of them, here between
    // generation_mode and Seed. A model given as an object is reduced to its name, found under
    // "name" or "model_name". The empty style prompt and the empty list leave no setting.
    const auto info = readInvokeAiMetadata(wide(R"({"generation_mode": "sdxl_txt2img",
        "positive_prompt": "oil painting", "negative_prompt": "blurry", "width": 832, "height": 1216,
        "seed": 42, "cfg_scale": 6.5, "steps": 30, "scheduler": "euler_a", "positive_style_prompt": "",
        "model": {"name": "juggernautXL", "base": "sdxl"}, "vae": {"model_name": "VAEFix"},
        "ref_images": [], "app_version": "6.10.0"})"));
    expectInfo(info, {"InvokeAI", "oil painting", "blurry",
                      {{"generation_mode", "sdxl_txt2img"},
                       {"Size", "832x1216"},
                       {"Seed", "42"},
                       {"CFG scale", "6.5"},
                       {"Steps", "30"},
                       {"Sampler", "euler_a"},
                       {"Model", "juggernautXL"},
                       {"VAE", "VAEFix"},
                       {"Version", "6.10.0"}}});
}

TEST(InvokeAiMetadata, RefusesWhatIsNotAnObject) {
    // Empty text, an array, a bare string, an object cut off after a key and plain words all give
    // no result rather than an empty one.
    for (const char* text : {"", "[1, 2]", "\"text\"", "{\"positive_prompt\": ", "not json"}) {
        EXPECT_FALSE(readInvokeAiMetadata(wide(text))) << text;
    }
}

TEST(InvokeAiSdMetadata, ReadsImageParametersAndTheRootsModel) {
    // The settings of "image" come before those of the root. Height stands before width here, yet
    // Size is still width first, 512x768. With "model_weights" naming the model, the root's
    // "model" keeps its own lower-case key, so both values survive. The bracketed part of the
    // prompt becomes the negative prompt.
    const auto info = readInvokeAiSdMetadata(wide(R"({"model": "stable diffusion", "model_weights": "deliberate_v08",
        "model_hash": "56d1", "app_id": "invoke-ai/InvokeAI", "app_version": "2.3.0",
        "image": {"prompt": [{"prompt": "a fox in snow [blurry, text]", "weight": 1.0}], "steps": 50, "cfg_scale": 7.5,
                  "height": 768, "width": 512, "seed": 7, "postprocessing": [{"type": "esrgan"}], "sampler": "k_lms"}})"));
    expectInfo(info, {"InvokeAI", "a fox in snow", "blurry, text",
                      {{"Steps", "50"},
                       {"CFG scale", "7.5"},
                       {"Size", "512x768"},
                       {"Seed", "7"},
                       {"Sampler", "k_lms"},
                       {"model", "stable diffusion"},
                       {"Model", "deliberate_v08"},
                       {"Model hash", "56d1"},
                       {"app_id", "invoke-ai/InvokeAI"},
                       {"Version", "2.3.0"}}});
}

TEST(InvokeAiSdMetadata, PromptAsAStringOrABlendOfWeightedParts) {
    struct Case {
        const char* prompt;  // the JSON value of image.prompt
        const char* want;
    };
    // A single part of weight 1.0 gives its bare text, while a blend writes each part as
    // text:weight with a space between, as in "a cat:0.7 a dog:0.3". Entries that are no object or
    // have no prompt are passed over. A prompt of the wrong type gives empty text, but the
    // metadata as a whole is still accepted.
    const Case cases[] = {
        {R"("a cat")", "a cat"},
        {R"([{"prompt": "a cat", "weight": 1.0}])", "a cat"},
        {R"([{"prompt": "a cat", "weight": 0.7}, {"prompt": "a dog", "weight": 0.3}])", "a cat:0.7 a dog:0.3"},
        {R"([{"weight": 1}, 5, {"prompt": "only text"}])", "only text"},
        {R"({"prompt": "an object"})", ""},
    };
    for (const Case& c : cases) {
        const auto info = readInvokeAiSdMetadata(wide(cat({R"({"image": {"prompt": )", c.prompt, "}}"})));
        ASSERT_TRUE(info) << c.prompt;
        EXPECT_EQ(narrow(info->prompt), c.want) << c.prompt;
    }
}

TEST(InvokeAiDream, ReadsTheQuotedPromptAndItsSwitches) {
    // The escaped quotes do not close the prompt, and their backslashes stay in the result. A
    // value runs up to the next switch, so -U keeps "4 0.95" whole. Switches without a known
    // label, -G and -U, serve as their own keys. The seed is above 2147483647 and must not pass
    // through a signed 32-bit integer.
    const auto info = readInvokeAiDream(
        wide(R"("city at night, \"neon\" [people, cars]" -s 50 -S 2980747362 -W 512 -H 768 -C 5 -A k_lms -G 0.9 -U 4 0.95)"));
    expectInfo(info, {"InvokeAI", R"(city at night, \"neon\")", "people, cars",
                      {{"Steps", "50"},
                       {"Seed", "2980747362"},
                       {"Size", "512x768"},
                       {"CFG scale", "5"},
                       {"Sampler", "k_lms"},
                       {"-G", "0.9"},
                       {"-U", "4 0.95"}}});
}

TEST(InvokeAiDream, NeedsAQuotedPrompt) {
    // The prompt must open with a quote and also close: a bare prompt, blanks alone and an
    // unclosed quote are each refused, even when a switch follows.
    for (const char* text : {"", "a cat -s 50", "   ", "\"unclosed -s 50"}) EXPECT_FALSE(readInvokeAiDream(wide(text))) << text;
    // Only one side of the size stays under its switch; a switch without a value is dropped.
    const auto info = readInvokeAiDream(wide(R"("a cat" -W 640 -F)"));
    expectInfo(info, {"InvokeAI", "a cat", "", {{"-W", "640"}}});
}

TEST(SplitBracketedNegative, TakesOutEachBracketedPart) {
    struct Case {
        const char* prompt;
        const char* wantPrompt;
        const char* wantNegative;
    };
    // The outermost pair decides what is taken out, so inner brackets stay in the negative text.
    // Several parts are joined with a comma and a space, and the gap left in the prompt closes to
    // one space: "[ugly] a cat [blurry, text] in snow" becomes "a cat in snow" and "ugly, blurry,
    // text". An unmatched bracket on either side leaves the prompt as it was, and an empty pair
    // disappears without adding to the negative.
    const Case cases[] = {
        {"a cat [dog]", "a cat", "dog"},
        {"[ugly] a cat [blurry, text] in snow", "a cat in snow", "ugly, blurry, text"},
        {"a [[nested] part] cat", "a cat", "[nested] part"},
        {"a [unclosed cat", "a [unclosed cat", ""},
        {"a ] stray", "a ] stray", ""},
        {"a [] cat", "a cat", ""},
        {"no brackets at all", "no brackets at all", ""},
    };
    for (const Case& c : cases) {
        std::u16string prompt = wide(c.prompt);
        std::u16string negative;
        // Both arguments are changed in place: the prompt loses its bracketed parts and the
        // negative receives them. Both are made anew for each case, so nothing carries over.
        splitBracketedNegative(prompt, negative);
        EXPECT_EQ(narrow(prompt), c.wantPrompt) << c.prompt;
        EXPECT_EQ(narrow(negative), c.wantNegative) << c.prompt;
    }
}

// ---- Fooocus ----

constexpr const char* kFooocusJson = R"j({"adm_guidance": "(1.5, 0.8, 0.3)", "base_model": "juggernautXL_v8",
    "full_prompt": ["expanded one"], "guidance_scale": 4, "loras": [], "metadata_scheme": "fooocus",
    "negative_prompt": "lowres", "prompt": "a smiling goldfish", "resolution": "(768, 1280)",
    "sampler": "dpmpp_2m_sde_gpu", "scheduler": "karras", "seed": "6952411511246973023", "steps": 30,
    "version": "Fooocus v2.4.3"})j";

TEST(FooocusParameters, ReadsPromptsAndSizeFromItsOwnScheme) {
    // The resolution text "(768, 1280)" is rewritten as 768x1280. The 19-digit seed is a JSON
    // string and has to come out digit for digit; a double could not hold it exactly. The lists
    // full_prompt and loras leave no setting.
    expectInfo(readFooocusParameters(wide(kFooocusJson), true),
               {"Fooocus", "a smiling goldfish", "lowres",
                {{"adm_guidance", "(1.5, 0.8, 0.3)"},
                 {"Model", "juggernautXL_v8"},
                 {"CFG scale", "4"},
                 {"metadata_scheme", "fooocus"},
                 {"Size", "768x1280"},
                 {"Sampler", "dpmpp_2m_sde_gpu"},
                 {"Schedule type", "karras"},
                 {"Seed", "6952411511246973023"},
                 {"Steps", "30"},
                 {"Version", "Fooocus v2.4.3"}}});
}

TEST(FooocusParameters, IsRecognisedByItsMarksOnly) {
    // The scheme member alone, the scheme text alone, or neither.
    EXPECT_TRUE(readFooocusParameters(wide(kFooocusJson), false));
    // Both prompts are present but no member names the scheme, so the second argument alone
    // decides: true accepts this text and false refuses it.
    const std::string unmarked = R"({"prompt": "a", "negative_prompt": "b", "steps": 30})";
    EXPECT_TRUE(readFooocusParameters(wide(unmarked), true));
    EXPECT_FALSE(readFooocusParameters(wide(unmarked), false));
    // The marks without both prompts are some other JSON.
    EXPECT_FALSE(readFooocusParameters(wide(R"({"prompt": "a", "metadata_scheme": "fooocus"})"), true));
    // The flag does not make up for text that is not JSON.
    EXPECT_FALSE(readFooocusParameters(wide("a cat\nSteps: 20"), true));
}

TEST(FooocusParameters, KeepsAResolutionItCannotRead) {
    // Only the bracketed form with a comma is turned into Size. Another spelling keeps its own key
    // and value, so the information is not lost. The empty negative prompt still counts as
    // present; without that the object would be refused.
    const auto info = readFooocusParameters(wide(R"({"prompt": "a", "negative_prompt": "", "resolution": "768x1280"})"), true);
    ASSERT_TRUE(info);
    EXPECT_EQ(settingsOf(*info), (Settings{{"resolution", "768x1280"}}));
}

TEST(RuinedFooocusParameters, NamesItselfInSoftware) {
    // The flag is false in this test, so the "software" member is what gets the object accepted,
    // and it also stays in the settings. The prompts go by the capitalised keys "Prompt" and
    // "Negative". The null denoise and the empty loras list are left out instead of becoming empty
    // settings.
    const std::string json = R"({"Prompt": "1girl", "Negative": "bad", "steps": 30, "cfg": 8, "width": 1024,
        "height": 1024, "seed": 2020047614, "sampler_name": "dpmpp_2m_sde_gpu", "scheduler": "karras",
        "base_model_name": "wai.safetensors", "loras": [], "denoise": null, "clip_skip": 1, "software": "RuinedFooocus"})";
    expectInfo(readFooocusParameters(wide(json), false),
               {"RuinedFooocus", "1girl", "bad",
                {{"Steps", "30"},
                 {"CFG scale", "8"},
                 {"Size", "1024x1024"},
                 {"Seed", "2020047614"},
                 {"Sampler", "dpmpp_2m_sde_gpu"},
                 {"Schedule type", "karras"},
                 {"Model", "wai.safetensors"},
                 {"Clip skip", "1"},
                 {"software", "RuinedFooocus"}}});
    // The same two prompts under another software name are not enough.
    EXPECT_FALSE(readFooocusParameters(wide(R"({"Prompt": "1girl", "Negative": "bad", "software": "Other"})"), false));
}

// ---- SwarmUI ----

TEST(SwarmUiParameters, ReadsTheImageParametersOnly) {
    // The date and the model list beside sui_image_params must not reach the settings; Model is
    // "wai_v160" from the parameters, not the name with the extension. Numbers keep their
    // spelling, so 7.0 does not become 7, and a boolean turns into the word true.
    const auto info = readSwarmUiParameters(wide(R"({
      "sui_image_params": {"prompt": "a cat", "negativeprompt": "a dog", "model": "wai_v160", "seed": 697543491,
        "steps": 20, "cfgscale": 7.0, "aspectratio": "1:1", "width": 1024, "height": 768, "sampler": "euler",
        "scheduler": "karras", "automaticvae": true, "swarm_version": "0.9.7.4"},
      "sui_extra_data": {"date": "2026-01-03"}, "sui_models": [{"name": "wai_v160.safetensors"}]})"));
    expectInfo(info, {"SwarmUI", "a cat", "a dog",
                      {{"Model", "wai_v160"},
                       {"Seed", "697543491"},
                       {"Steps", "20"},
                       {"CFG scale", "7.0"},
                       {"aspectratio", "1:1"},
                       {"Size", "1024x768"},
                       {"Sampler", "euler"},
                       {"Schedule type", "karras"},
                       {"automaticvae", "true"},
                       {"Version", "0.9.7.4"}}});
    // The member has to be an object; its name alone is no mark, and a prompt at the root does not
    // replace it.
    EXPECT_FALSE(readSwarmUiParameters(wide(R"({"sui_image_params": "text"})")));
    EXPECT_FALSE(readSwarmUiParameters(wide(R"({"prompt": "a cat"})")));
}

// ---- JSON in a UserComment ----

constexpr const char* kNovelAiComment =
    R"({\"prompt\": \"1girl, solo\", \"steps\": 23, \"height\": 1216, \"width\": 832, \"scale\": 5.0, \"seed\": 88, \"sampler\": \"k_euler_ancestral\", \"noise_schedule\": \"karras\", \"uc\": \"lowres\"})";

TEST(JsonUserComment, NovelAiTextsGoThroughTheCommentReader) {
    // The inner object is already escaped, so it can stand between quotes as a string value. With
    // plain quotes it would end the outer string early and the whole text would not parse.
    const std::string json = cat({R"({"Comment": ")", kNovelAiComment,
                                  R"(", "Description": "ignored", "Software": "NovelAI", "Source": "NovelAI Diffusion V4.5 C02D4F98"})"});
    // The inner JSON supplies the prompts and the first settings, with "uc" as the negative
    // prompt; the outer Source is then added at the end as Model. The Description is ignored
    // because the Comment has a prompt of its own.
    expectInfo(readJsonUserComment(wide(json)),
               {"NovelAI", "1girl, solo", "lowres",
                {{"Steps", "23"},
                 {"Size", "832x1216"},
                 {"CFG scale", "5.0"},
                 {"Seed", "88"},
                 {"Sampler", "k_euler_ancestral"},
                 {"Schedule type", "karras"},
                 {"Model", "NovelAI Diffusion V4.5 C02D4F98"}}});
}

TEST(JsonUserComment, NovelAiCommentIsTakenOnTheSameMarksAsInAPng) {
    // No "Software" naming NovelAI: the Comment must open an object at once.
    EXPECT_TRUE(readJsonUserComment(wide(cat({R"({"Comment": ")", kNovelAiComment, R"("})"}))));
    // One blank before the opening brace is the only difference from the accepted text above.
    EXPECT_FALSE(readJsonUserComment(wide(cat({R"({"Comment": " )", kNovelAiComment, R"("})"}))));
    // Named by "Software", a Comment without a prompt takes the Description.
    const auto info = readJsonUserComment(wide(R"({"Comment": "{\"steps\": 5}", "Description": " a fox ", "Software": "NovelAI"})"));
    // The Description is trimmed before use, so " a fox " becomes "a fox".
    ASSERT_TRUE(info);
    EXPECT_EQ(narrow(info->prompt), "a fox");
}

// A link is a pair of node id and output slot: the sampler's positive input leads to node 6 and
// its negative one to node 7. The sampler has no model or latent link here, so Model and Size can
// only come from finding the loader and the latent node in the graph.
constexpr const char* kGraph = R"({"3": {"class_type": "KSampler", "inputs": {"seed": 5, "steps": 20, "cfg": 7,
    "sampler_name": "euler", "scheduler": "normal", "denoise": 1, "positive": ["6", 0], "negative": ["7", 0]}},
    "6": {"class_type": "CLIPTextEncode", "inputs": {"text": "a cat"}},
    "7": {"class_type": "CLIPTextEncode", "inputs": {"text": "a dog"}},
    "4": {"class_type": "CheckpointLoaderSimple", "inputs": {"ckpt_name": "v15.ckpt"}},
    "5": {"class_type": "EmptyLatentImage", "inputs": {"width": 512, "height": 768}}})";

// One expectation serves all the ways of wrapping the graph. The sampler's settings come first,
// then Model and Size.
const Expected kGraphInfo = {"ComfyUI", "a cat", "a dog",
                             {{"Seed", "5"},
                              {"Steps", "20"},
                              {"CFG scale", "7"},
                              {"Sampler", "euler"},
                              {"Schedule type", "normal"},
                              {"Denoising strength", "1"},
                              {"Model", "v15.ckpt"},
                              {"Size", "512x768"}}};

TEST(JsonUserComment, ComfyGraphBareUnderPromptOrAsAString) {
    // Turns the graph into the body of a JSON string: quotes get a backslash, and line breaks are
    // dropped because a raw one is not allowed inside a string. Backslashes are not escaped, so
    // this works only while kGraph has none.
    const std::string quoted = [] {
        std::string out;
        for (char c : std::string(kGraph)) {
            if (c == '"') out += '\\';
            if (c != '\n') out += c;
        }
        return out;
    }();
    // In the second text, substr(1) cuts the graph's opening brace so that its nodes continue the
    // object begun by the extra members. The last two differ in the value of "prompt": an object
    // in one, a string holding JSON in the other.
    const std::string texts[] = {
        kGraph,
        // Civitai's graph carries members that are not nodes.
        cat({R"({"extra": {"airs": ["urn:air:x"]}, "extraMetadata": "{}", )", std::string_view(kGraph).substr(1)}),
        cat({R"({"prompt": )", kGraph, R"(, "workflow": {"nodes": []}})"}),
        cat({R"({"prompt": ")", quoted, R"("})"}),
    };
    for (const std::string& text : texts) {
        // A failure inside expectInfo is reported at the helper's line; the first 40 characters
        // are enough to tell the four texts apart.
        SCOPED_TRACE(text.substr(0, 40));
        expectInfo(readJsonUserComment(wide(text)), kGraphInfo);
    }
}

TEST(JsonUserComment, RefusesJsonOfNoKnownShape) {
    // A known key is not enough: "prompt" must hold a graph, and "Comment" must be a string and
    // not a number.
    for (const char* text : {R"({"a": 1})", "[1]", R"({"prompt": "not a graph"})", R"({"Comment": 5})", "a cat"}) {
        EXPECT_FALSE(readJsonUserComment(wide(text))) << text;
    }
}

// ---- ComfyUI editor graph ----

// One node as the editor writes it; inputs as {"name", "type", "link"} objects.
std::string editorNode(const std::string& id, const std::string& type, const std::string& inputs,
                       const std::string& outputs, const std::string& widgets, int mode = 0) {
    // Inputs, outputs and widgets are pasted in as ready JSON, so callers bring their own commas
    // and quotes, and an empty string gives an empty list. The type is quoted here without
    // escaping. Mode 0 is a node in normal use.
    return cat({R"({"id": )", id, R"(, "type": ")", type, R"(", "mode": )", std::to_string(mode), R"(, "inputs": [)",
                inputs, R"(], "outputs": [)", outputs, R"(], "widgets_values": [)", widgets, "]}"});
}

std::string input(const std::string& name, const std::string& type, const std::string& link,
                  const std::string& widget = "") {
    // The link is pasted in as a bare number. A non-empty widget name marks an input that was a
    // widget before it was linked, which tells the reader that the stored widget value no longer
    // counts.
    std::string out = cat({R"({"name": ")", name, R"(", "type": ")", type, R"(", "link": )", link});
    if (!widget.empty()) out += cat({R"(, "widget": {"name": ")", widget, R"("})"});
    return out + "}";
}

// An output carries no number of its own: its place in the node's list is the origin slot that
// links refer to.
std::string output(const std::string& name, const std::string& type) {
    return cat({R"({"name": ")", name, R"(", "type": ")", type, R"("})"});
}

std::string workflow(std::initializer_list<std::string> nodes, const std::string& links) {
    // The links are pasted in as they come, so one helper serves links written as arrays and as
    // objects, and an empty string gives an empty list.
    std::string out = R"({"last_node_id": 9, "nodes": [)";
    bool first = true;
    for (const std::string& n : nodes) {
        if (!first) out += ", ";
        out += n;
        first = false;
    }
    return out + R"(], "links": [)" + links + "]}";
}

// The order gives the target slots used in kLinks: model 0, positive 1, negative 2 and latent 3.
// The third argument is the link id, so positive is link 4, which starts at node 6. These
// constants are built from one another at start-up and must stay in this order.
const std::string kSamplerInputs = cat({input("model", "MODEL", "1"), ", ", input("positive", "CONDITIONING", "4"),
                                        ", ", input("negative", "CONDITIONING", "5"), ", ",
                                        input("latent_image", "LATENT", "2")});
// Seven widget values: the word after the seed is the editor's control value and not a setting, so
// steps is the third value and not the second.
const std::string kSampler = editorNode("3", "KSampler", kSamplerInputs, output("LATENT", "LATENT"),
                                        R"(156680208700286, "randomize", 20, 8, "euler", "normal", 1)");
// CLIP is output slot 1, which is where links 3 and 6 to the two encoders start.
const std::string kCheckpoint = editorNode("4", "CheckpointLoaderSimple", "",
                                           cat({output("MODEL", "MODEL"), ", ", output("CLIP", "CLIP")}),
                                           R"("v1-5-pruned-emaonly.ckpt")");
// The first two values make the Size 512x768; the third gives no setting.
const std::string kLatent = editorNode("5", "EmptyLatentImage", "", output("LATENT", "LATENT"), "512, 768, 1");
// Both encoders have the same type and nothing in them says positive or negative. Only the sampler
// input that each one feeds decides its role.
const std::string kPositive = editorNode("6", "CLIPTextEncode", input("clip", "CLIP", "3"),
                                         output("CONDITIONING", "CONDITIONING"), R"("beautiful scenery")");
const std::string kNegative = editorNode("7", "CLIPTextEncode", input("clip", "CLIP", "6"),
                                         output("CONDITIONING", "CONDITIONING"), R"("text, watermark")");
// [id, origin, origin slot, target, target slot, type]
const std::string kLinks = R"([1, 4, 0, 3, 0, "MODEL"], [2, 5, 0, 3, 3, "LATENT"], [3, 4, 1, 6, 0, "CLIP"],
    [4, 6, 0, 3, 1, "CONDITIONING"], [5, 7, 0, 3, 2, "CONDITIONING"], [6, 4, 1, 7, 0, "CLIP"])";

const Settings kBasicSettings = {{"Seed", "156680208700286"}, {"Steps", "20"},         {"CFG scale", "8"},
                                 {"Sampler", "euler"},        {"Schedule type", "normal"}, {"Denoising strength", "1"},
                                 {"Model", "v1-5-pruned-emaonly.ckpt"}, {"Size", "512x768"}};

TEST(ComfyEditorWorkflow, FollowsTheSamplersLinksToTheEncoders) {
    // The sampler's positive input names link 4, link 4 starts at node 6, and that encoder's
    // widget holds the prompt. Link 5 leads to node 7 for the negative in the same way.
    expectInfo(readComfyEditorWorkflow(wide(workflow({kSampler, kCheckpoint, kLatent, kPositive, kNegative}, kLinks))),
               {"ComfyUI", "beautiful scenery", "text, watermark", kBasicSettings});
    // Links written as objects, as newer editors save them.
    const std::string objectLinks = R"({"id": 4, "origin_id": 6, "origin_slot": 0, "target_id": 3, "target_slot": 1},
        {"id": 5, "origin_id": 7, "origin_slot": 0, "target_id": 3, "target_slot": 2})";
    // Only links 4 and 5 are listed, although the nodes also name 1, 2, 3 and 6. Links that cannot
    // be found must not spoil the two that lead to the prompts.
    const auto info = readComfyEditorWorkflow(wide(workflow({kSampler, kPositive, kNegative}, objectLinks)));
    ASSERT_TRUE(info);
    EXPECT_EQ(narrow(info->prompt), "beautiful scenery");
    EXPECT_EQ(narrow(info->negativePrompt), "text, watermark");
}

TEST(ComfyEditorWorkflow, TextReachedThroughLinkedNodes) {
    // Encoder 6's text input is linked from node 8; node 9 sits between the
    // sampler's positive input and encoder 6.
    struct Case {
        const char* what;
        std::string node8;
        std::string node9;
    };
    // The encoder's own widget text is empty, because the text arrives over link 7. A reader that
    // looked at the widget first would return an empty prompt.
    const std::string encoderLinkedText =
        editorNode("6", "CLIPTextEncode", cat({input("clip", "CLIP", "3"), ", ", input("text", "STRING", "7", "text")}),
                   output("CONDITIONING", "CONDITIONING"), R"("")");
    const std::string reroute = editorNode("9", "Reroute", input("", "*", "10"), output("", "CONDITIONING"), "");
    // Link 10 comes from encoder 6 and link 11 from encoder 7. Following both would mix "text,
    // watermark" into the prompt, so the first branch alone is expected.
    const std::string combine = editorNode(
        "9", "ConditioningCombine",
        cat({input("conditioning_1", "CONDITIONING", "10"), ", ", input("conditioning_2", "CONDITIONING", "11")}),
        output("CONDITIONING", "CONDITIONING"), "");
    // The negative input is listed first on purpose: taking the first conditioning input would
    // give the wrong text. The sampler is fed from output slot 0, named positive, so the input of
    // the same name has to be followed.
    const std::string controlNet = editorNode(
        "9", "ControlNetApplyAdvanced",
        cat({input("negative", "CONDITIONING", "11"), ", ", input("positive", "CONDITIONING", "10"), ", ",
             input("control_net", "CONTROL_NET", "12")}),
        cat({output("positive", "CONDITIONING"), ", ", output("negative", "CONDITIONING")}), "1.0, 0.0, 1.0");
    const std::string primitive = editorNode("8", "PrimitiveNode", "", output("STRING", "STRING"), R"("from a primitive")");
    // Output slots and widget places differ: link 7 leaves slot 2, POSITIVE, while its text is the
    // fourth widget value. The choice therefore has to rest on the output's name or on knowledge
    // of this node type, not on the slot number.
    const std::string reader = editorNode(
        "8", "SDPromptReader", "",
        cat({output("IMAGE", "IMAGE"), ", ", output("MASK", "MASK"), ", ", output("POSITIVE", "STRING"), ", ",
             output("NEGATIVE", "STRING")}),
        R"("00067.png", "image", 0, "read positive", "read negative", "Steps: 35")");
    const std::string links = R"([7, 8, 2, 6, 1, "STRING"], [10, 6, 0, 9, 0, "CONDITIONING"],
        [11, 7, 0, 9, 1, "CONDITIONING"], [4, 9, 0, 3, 1, "CONDITIONING"], [5, 7, 0, 3, 2, "CONDITIONING"])";
    // Differs from the links above only in link 7, which leaves slot 0 because the primitive has a
    // single output.
    const std::string primitiveLinks = R"([7, 8, 0, 6, 1, "STRING"], [10, 6, 0, 9, 0, "CONDITIONING"],
        [11, 7, 0, 9, 1, "CONDITIONING"], [4, 9, 0, 3, 1, "CONDITIONING"], [5, 7, 0, 3, 2, "CONDITIONING"])";
    struct Graph {
        const char* what;
        std::string text;
        const char* want;
    };
    // The full path is sampler, link 4, node 9, link 10, encoder 6, and where the text is linked
    // also link 7 and node 8. The negative goes straight over link 5 to node 7, so it must be the
    // same in every graph.
    const Graph graphs[] = {
        {"encoder, reroute", workflow({kSampler, kPositive, kNegative, reroute}, links), "beautiful scenery"},
        {"encoder, combine (first branch)", workflow({kSampler, kPositive, kNegative, combine}, links), "beautiful scenery"},
        {"control net passes positive on as positive", workflow({kSampler, kPositive, kNegative, controlNet}, links),
         "beautiful scenery"},
        {"linked text from a primitive", workflow({kSampler, encoderLinkedText, kNegative, reroute, primitive}, primitiveLinks),
         "from a primitive"},
        {"linked text from a prompt reader's POSITIVE output",
         workflow({kSampler, encoderLinkedText, kNegative, reroute, reader}, links), "read positive"},
    };
    for (const Graph& g : graphs) {
        const auto info = readComfyEditorWorkflow(wide(g.text));
        ASSERT_TRUE(info) << g.what;
        EXPECT_EQ(narrow(info->prompt), g.want) << g.what;
        EXPECT_EQ(narrow(info->negativePrompt), "text, watermark") << g.what;
    }
}

TEST(ComfyEditorWorkflow, ACycleOrAnUnknownTextSourceGivesAnEmptyPrompt) {
    // 9 and 8 feed each other; 8 holds two texts whose meaning it does not tell.
    const std::string a = editorNode("9", "Reroute", input("", "*", "20"), output("", "CONDITIONING"), "");
    const std::string b = editorNode("8", "Reroute", input("", "*", "21"), output("", "CONDITIONING"), "");
    // Link 4 leads to node 9, link 20 from there to node 8, and link 21 back to node 9. The walk
    // has to notice this and stop; otherwise it would never end. The negative does not touch the
    // loop and must still be found.
    const std::string cycleLinks = R"([20, 8, 0, 9, 0, "*"], [21, 9, 0, 8, 0, "*"], [4, 9, 0, 3, 1, "CONDITIONING"],
        [5, 7, 0, 3, 2, "CONDITIONING"])";
    auto info = readComfyEditorWorkflow(wide(workflow({kSampler, kNegative, a, b}, cycleLinks)));
    ASSERT_TRUE(info);
    EXPECT_EQ(narrow(info->prompt), "");
    EXPECT_EQ(narrow(info->negativePrompt), "text, watermark");

    // The node takes the id 6, so link 4 of kLinks reaches it. With two texts and no known
    // meaning, the reader neither picks one nor joins them, but the result itself is still there.
    const std::string twoTexts = editorNode("6", "CLIPTextEncodeFlux", "", output("CONDITIONING", "CONDITIONING"),
                                            R"("clip l text", "t5 text", 3.5)");
    info = readComfyEditorWorkflow(wide(workflow({kSampler, twoTexts, kNegative}, kLinks)));
    ASSERT_TRUE(info);
    EXPECT_EQ(narrow(info->prompt), "");
}

TEST(ComfyEditorWorkflow, SettingsOnlyFromWidgetsTheNodeOwns) {
    // Without the control value after the seed, the widgets sit one place earlier.
    const std::string oldSampler = editorNode("3", "KSampler", kSamplerInputs, output("LATENT", "LATENT"),
                                              R"(7, 20, 8, "euler", "normal", 0.5)");
    auto info = readComfyEditorWorkflow(wide(workflow({oldSampler, kPositive, kNegative}, kLinks)));
    ASSERT_TRUE(info);
    // Six values without the control word are read as seed, steps, CFG and so on from place to
    // place. Model and Size are missing because the graph has no loader or latent node, even
    // though kLinks mentions them.
    EXPECT_EQ(settingsOf(*info), (Settings{{"Seed", "7"},
                                           {"Steps", "20"},
                                           {"CFG scale", "8"},
                                           {"Sampler", "euler"},
                                           {"Schedule type", "normal"},
                                           {"Denoising strength", "0.5"}}));
    // A seed turned into a linked input holds a stale value; an unknown
    // widget count is an unknown version of the node.
    const std::string linkedSeed =
        editorNode("3", "KSampler", cat({kSamplerInputs, ", ", input("seed", "INT", "30", "seed")}),
                   output("LATENT", "LATENT"), R"(7, "fixed", 20, 8, "euler", "normal", 1)");
    info = readComfyEditorWorkflow(wide(workflow({linkedSeed, kPositive, kNegative}, kLinks)));
    ASSERT_TRUE(info);
    // Only the seed is dropped. Steps is still read from the third place, so leaving out the
    // linked value must not shift the ones after it.
    EXPECT_EQ(settingsOf(*info).front(), (std::pair<std::string, std::string>{"Steps", "20"}));
    // Five values fit neither the form with the control word, seven, nor the one without, six.
    // Reading by place could put values under wrong labels, so no sampler setting is given, while
    // the prompts still make a result.
    const std::string oddSampler =
        editorNode("3", "KSampler", kSamplerInputs, output("LATENT", "LATENT"), R"(7, "fixed", 20, 8, "euler")");
    info = readComfyEditorWorkflow(wide(workflow({oddSampler, kPositive, kNegative}, kLinks)));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->settings.empty());
}

TEST(ComfyEditorWorkflow, MutedSamplersAreSkippedAndNoSamplerNoSettingIsNothing) {
    // This sampler comes first and shares the links of the real one, so only its mode, 4, tells
    // the reader to pass it by. If it were used, the seed would be 1.
    const std::string muted = editorNode("2", "KSampler", kSamplerInputs, output("LATENT", "LATENT"),
                                         R"(1, "fixed", 1, 1, "ddim", "simple", 1)", 4);
    auto info = readComfyEditorWorkflow(wide(workflow({muted, kSampler, kPositive, kNegative}, kLinks)));
    ASSERT_TRUE(info);
    EXPECT_EQ(settingsOf(*info).front(), (std::pair<std::string, std::string>{"Seed", "156680208700286"}));
    // Only a checkpoint: its model, no prompts.
    info = readComfyEditorWorkflow(wide(workflow({kCheckpoint}, "")));
    // A single setting is enough for a result, even with both prompts empty.
    expectInfo(info, {"ComfyUI", "", "", {{"Model", "v1-5-pruned-emaonly.ckpt"}}});
    // An empty node list, nodes that are not a list, missing nodes, an array at the root and text
    // that is no JSON all give nothing.
    for (const char* text : {R"({"nodes": []})", R"({"nodes": {}})", R"({"links": []})", "[]", "x"}) {
        EXPECT_FALSE(readComfyEditorWorkflow(wide(text))) << text;
    }
}

// ---- settings ----

TEST(SettingLabels, SettingsStopAtTheListLimit) {
    std::string json = "{";
    // Writes k0 to k199, each with its number as value, well over the limit. The comma goes before
    // every member but the first.
    for (int i = 0; i < 200; ++i) json += cat({i ? ", " : "", "\"k", std::to_string(i), "\": ", std::to_string(i)});
    json += "}";
    std::vector<SettingEntry> settings;
    const JsonPtr object = parseJson(wide(json));
    appendJsonSettings(object.get(), {}, settings);
    // The size is asserted first because back() on an empty vector is undefined. The last key k127
    // shows that the first 128 members are kept and later ones dropped; it has to change together
    // with kMaxListEntries.
    ASSERT_EQ(settings.size(), kMaxListEntries);
    EXPECT_EQ(narrow(settings.back().key), "k127");
}

}  // namespace
}  // namespace viewer
