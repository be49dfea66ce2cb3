/*
 * Pins two steps that turn an image's text entries into what the viewer shows: choosing one
 * generator's information from the entries, and writing the full generation text. The selection
 * test passes raw entries and checks which generator and prompt come out. The full-text tests set
 * the information by hand, so they hold whatever the selection does. No image file is read; the
 * metadata is built in memory.
 */
#include "metadata/generation_text.h"

#include <gtest/gtest.h>

namespace viewer {
namespace {

// Leaves info unset, so a test that needs parsed information must assign it afterwards.
ImageMetadata metaWith(std::vector<TextEntry> texts) {
    ImageMetadata meta;
    meta.texts = std::move(texts);
    return meta;
}

// The last line, starting with "Steps:", is what gets this text accepted as WebUI parameters; a
// bare "a cat" is passed over in the cases below.
constexpr std::u16string_view kWebUi = u"a cat\nNegative prompt: a dog\nSteps: 20, Seed: 1";
constexpr std::u16string_view kNovelAi = u"{\"prompt\": \"nai prompt\", \"uc\": \"nai negative\", \"steps\": 28}";
// The sampler node links to its prompts by node id: "positive" points to node 6, so the expected
// prompt is "comfy prompt", and "negative" to node 7.
constexpr std::u16string_view kComfy =
    u"{\"3\": {\"class_type\": \"KSampler\", \"inputs\": {\"seed\": 5, \"positive\": [\"6\", 0], \"negative\": [\"7\", 0]}},"
    u" \"6\": {\"class_type\": \"CLIPTextEncode\", \"inputs\": {\"text\": \"comfy prompt\"}},"
    u" \"7\": {\"class_type\": \"CLIPTextEncode\", \"inputs\": {\"text\": \"comfy negative\"}}}";

TEST(SelectGenerationInfo, FollowsTheOrderParametersCommentPrompt) {
    struct Case {
        const char* what;
        std::vector<TextEntry> texts;
        std::u16string wantGenerator;  // empty: absent
        std::u16string wantPrompt;
    };
    // Owning strings are needed because one case puts a literal space in front of novelAi, which
    // does not work with a string_view.
    const std::u16string webUi(kWebUi), novelAi(kNovelAi), comfy(kComfy);
    // Most cases list the entries against the order of preference, so taking simply the first
    // entry would fail. In the first Software case the Comment begins with a space and has no
    // prompt: the Software entry makes it count as NovelAI's, and the trimmed Description,
    // "described", becomes the prompt.
    const Case cases[] = {
        {"WebUI parameters before a NovelAI Comment", {{u"Comment", novelAi}, {u"parameters", webUi}},
         u"Stable Diffusion WebUI", u"a cat"},
        {"parameters without settings line gives way to NovelAI", {{u"parameters", u"a cat"}, {u"Comment", novelAi}},
         u"NovelAI", u"nai prompt"},
        {"NovelAI before ComfyUI", {{u"prompt", comfy}, {u"Comment", novelAi}}, u"NovelAI", u"nai prompt"},
        {"ComfyUI prompt", {{u"workflow", u"{}"}, {u"prompt", comfy}}, u"ComfyUI", u"comfy prompt"},
        {"only the first parameters entry is tried", {{u"parameters", u"no settings"}, {u"parameters", webUi}}, u"", u""},
        {"entry names are case-sensitive", {{u"Parameters", webUi}, {u"comment", novelAi}, {u"Prompt", comfy}}, u"", u""},
        {"Comment starting with a space is not JSON enough", {{u"Comment", u" " + novelAi}}, u"", u""},
        {"a Software entry naming NovelAI makes any Comment NovelAI's",
         {{u"Software", u"NovelAI"}, {u"Description", u"  described  "}, {u"Comment", u" {\"steps\": 28}"}}, u"NovelAI",
         u"described"},
        {"NovelAI JSON without prompt takes the Description",
         {{u"Software", u"NovelAI Diffusion"}, {u"Comment", u"{\"steps\": 28}"}, {u"Description", u"\tdesc\n"}},
         u"NovelAI", u"desc"},
        {"only the first Software entry is looked at",
         {{u"Software", u"GIMP"}, {u"Software", u"NovelAI"}, {u"Comment", u" {\"steps\": 28}"}}, u"", u""},
        {"Software is matched case-sensitively", {{u"Software", u"novelai"}, {u"Comment", u" {}"}}, u"", u""},
        {"a second Comment is never tried, prompt decides",
         {{u"Comment", u"made with GIMP"}, {u"Comment", novelAi}, {u"prompt", comfy}}, u"ComfyUI", u"comfy prompt"},
        {"a second Comment is never tried, nothing else", {{u"Comment", u"made with GIMP"}, {u"Comment", novelAi}}, u"", u""},
        {"NovelAI Comment that is not JSON goes on to prompt",
         {{u"Software", u"NovelAI"}, {u"Comment", u"{broken"}, {u"prompt", comfy}}, u"ComfyUI", u"comfy prompt"},
        {"an unreadable prompt ends the selection", {{u"prompt", u"not json"}}, u"", u""},
        {"UserComment is not selected here", {{u"UserComment", webUi}}, u"", u""},
        {"no texts", {}, u"", u""},
    };
    for (const Case& c : cases) {
        const auto info = selectGenerationInfo(metaWith(c.texts));
        if (c.wantGenerator.empty()) {
            EXPECT_FALSE(info) << c.what;
            continue;
        }
        // ASSERT leaves the whole test on a missing result, since the lines below dereference it;
        // the remaining cases then do not run.
        ASSERT_TRUE(info) << c.what;
        EXPECT_EQ(info->generator, c.wantGenerator) << c.what;
        EXPECT_EQ(info->prompt, c.wantPrompt) << c.what;
    }
}

TEST(FullGenerationText, IsTheRawWebUiTextWhenTheImageHasOne) {
    // Deliberately unlike every raw text below: falling back to the parsed fields would give text
    // starting with "p" and fail the comparison.
    GenerationInfo comfyInfo{u"ComfyUI", u"p", u"n", {{u"seed", u"5"}}};
    struct Case {
        const char* what;
        std::vector<TextEntry> texts;
        std::u16string want;
    };
    const Case cases[] = {
        {"parameters, line breaks kept", {{u"parameters", u"a\r\nb\nSteps: 1"}}, u"a\r\nb\nSteps: 1"},
        {"parameters even when the information came from elsewhere", {{u"prompt", u"{}"}, {u"parameters", u"raw text"}},
         u"raw text"},
        {"the first of parameters and UserComment in list order",
         {{u"UserComment", u"from exif"}, {u"parameters", u"from png"}}, u"from exif"},
    };
    for (const Case& c : cases) {
        ImageMetadata meta = metaWith(c.texts);
        // Without information the full text is empty even when a parameters entry exists, so it
        // has to be set here.
        meta.info = comfyInfo;
        EXPECT_EQ(fullGenerationText(meta), c.want) << c.what;
    }
}

TEST(FullGenerationText, WritesTheParsedFieldsOtherwise) {
    ImageMetadata nai = metaWith({{u"Comment", u"{}"}});
    // The repeated "steps" key, the comma and the line break inside values are there to show that
    // settings are written in order, unmerged, unquoted and unescaped.
    nai.info = GenerationInfo{u"NovelAI", u"1girl,\nsmile", u"lowres", {{u"steps", u"28"}, {u"sampler", u"k_euler, a"},
                                                                         {u"note", u"two\nlines"}, {u"steps", u"29"}}};
    EXPECT_EQ(fullGenerationText(nai),
              u"1girl,\nsmile\nNegative prompt: lowres\nGenerator: NovelAI\nsteps: 28\nsampler: k_euler, a\n"
              u"note: two\nlines\nsteps: 29\n");

    // Empty prompts keep their lines, so the text begins with a line break.
    ImageMetadata bare = metaWith({});
    bare.info = GenerationInfo{u"ComfyUI", u"", u"", {}};
    EXPECT_EQ(fullGenerationText(bare), u"\nNegative prompt: \nGenerator: ComfyUI\n");
}

TEST(FullGenerationText, IsEmptyWithoutGenerationInformation) {
    EXPECT_EQ(fullGenerationText(metaWith({{u"parameters", u"unparsed text"}})), u"");
    EXPECT_EQ(fullGenerationText(metaWith({})), u"");
}

}  // namespace
}  // namespace viewer
