// Every file of the shared corpus of generator-written images, read through the
// whole pipeline. The expectations come from reading each file's chunks with
// exiftool (and, for the alpha-channel "stealth" data, its pixels) and applying
// the reading rules by hand. Files whose texts the parameters/Comment/prompt/
// UserComment rules do not read are read by the further readers: EXIF IFD0,
// JSON UserComments, InvokeAI, Fooocus, the ComfyUI editor graph, stealth bits
// and a C2PA manifest. Only two carry no generation information at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "metadata/read_image_metadata.h"
#include "reader_test_support.h"

namespace viewer {
namespace {

constexpr std::u16string_view kWebUi = u"Stable Diffusion WebUI";
constexpr std::u16string_view kNovelAi = u"NovelAI";
constexpr std::u16string_view kComfyUi = u"ComfyUI";
constexpr std::u16string_view kInvokeAi = u"InvokeAI";
constexpr std::u16string_view kSwarmUi = u"SwarmUI";
constexpr std::u16string_view kNone = u"";

// The prompt pair most WebUI samples of the corpus share.
constexpr std::u16string_view kMikuPrompt = u"general, masterpiece, best quality, amazing quality, \n1girl, solo, hatsune miku,";
constexpr std::u16string_view kMikuTestPrompt =
    u"general, masterpiece, best quality, amazing quality, \n1girl, solo, hatsune miku, \u30C6\u30B9\u30C8";
constexpr std::u16string_view kMikuHashTestPrompt =
    u"general, masterpiece, best quality, amazing quality, \n1girl, solo, hatsune miku, #\u30C6\u30B9\u30C8";
constexpr std::u16string_view kMikuNegative = u"bad quality, worst quality, worst detail, sketch, censor,";
// The same pair as ComfyUI's encoder nodes hold it, untrimmed.
constexpr std::u16string_view kMikuComfyPrompt = u"general, masterpiece, best quality, amazing quality, \n1girl, solo, hatsune miku, ";
constexpr std::u16string_view kMikuComfyNegative = u"bad quality, worst quality, worst detail, sketch, censor, \n";
// InvokeAI 2's prompt: the bracketed words at its end are the negative prompt.
constexpr std::u16string_view kInvokeAi2Prompt =
    u"professional full body photo of young woman, hyper long brunette hair, elegant hair, wearing a bikini top and "
    u"asymmetric short skirt, curvy body, long legs, (imperfect skin), detailed skin, intense freckles, super long eye "
    u"lashes, at night, outside, city background, 8k ultra detailed, realistic, high quality, film grain, low contrast";
constexpr std::u16string_view kInvokeAi2Negative = u"rendering, glowing eyes, skinny";

enum class Match { Whole, Prefix };

struct CorpusCase {
    const char* file;
    std::vector<std::u16string_view> names;  // every text entry, in file order
    std::u16string_view generator;           // empty: no generation information
    std::u16string_view prompt;
    std::u16string_view negative;
    Match match = Match::Whole;  // how prompt and negative are compared
    int settings = -1;           // number of settings entries, -1 unchecked
    std::size_t userCommentUnits = 0;  // length of the UserComment text, 0 unchecked
};

const std::vector<std::u16string_view> kUserComment = {u"UserComment"};
const std::vector<std::u16string_view> kNoTexts = {};
const std::vector<std::u16string_view> kComfyNames = {u"prompt", u"workflow"};
const std::vector<std::u16string_view> kNovelAiNames = {u"Title", u"Description", u"Software", u"Source",
                                                        u"Generation time", u"Comment"};

const CorpusCase kCases[] = {
    // PNG, WebUI "parameters" (tEXt, iTXt and a zTXt after IDAT).
    {"a1111-webui-itxt-ja.png", {u"parameters"}, kWebUi, kMikuTestPrompt, kMikuNegative, Match::Whole, 9},
    {"a1111-ztxt-after-idat.png",
     {u"date:create", u"date:modify", u"date:timestamp", u"filename:d", u"filename:e", u"filename:f", u"parameters"},
     kWebUi, u"photo of a duck", u"monochrome", Match::Whole, 7},
    {"forge-classic-text-ascii.png", {u"parameters"}, kWebUi, kMikuPrompt, kMikuNegative, Match::Whole, 10},
    {"forge-itxt-stealth-alpha.png", {u"parameters"}, kWebUi, kMikuTestPrompt, kMikuNegative, Match::Whole, 9},
    {"reforge-itxt.png", {u"parameters"}, kWebUi, kMikuTestPrompt, kMikuNegative, Match::Whole, 9},
    {"sdnext-itxt.png", {u"parameters"}, kWebUi, kMikuHashTestPrompt, kMikuNegative, Match::Whole, 12},
    // "parameters" (CRLF lines, raw UTF-8 in tEXt) comes before the ComfyUI "prompt".
    {"stabilitymatrix-params-smproj.png", {u"prompt", u"parameters", u"parameters-json", u"smproj"}, kWebUi,
     kMikuHashTestPrompt, kMikuNegative, Match::Whole, 7},
    {"comfyui-imagesaver-params-prompt-workflow.png", {u"parameters", u"prompt", u"workflow"}, kWebUi, u"unknown",
     u"unknown", Match::Whole, 8},
    // "parameters" holding JSON has no settings line: Fooocus's own JSON.
    {"fooocus-json-scheme.png", {u"parameters", u"fooocus_scheme"}, u"Fooocus", u"a smiling goldfish", u"", Match::Whole,
     19},
    {"ruinedfooocus-json.png", {u"parameters"}, u"RuinedFooocus", kMikuHashTestPrompt, kMikuNegative, Match::Prefix, 11},
    // SwarmUI's JSON "parameters" does not block the "prompt" graph beside it.
    {"swarmui-params-json.png", {u"prompt", u"parameters"}, kComfyUi, kMikuHashTestPrompt, kMikuNegative, Match::Whole, 7},

    // PNG, ComfyUI "prompt" graphs.
    {"comfyui-area-composition-combine-chain.png", kComfyNames, kComfyUi,
     u"(best quality) (night:1.3) (darkness) sky (black) (stars:1.2) (galaxy:1.2) (space) (universe)",
     u"(hands), text, error, cropped, (worst quality:1.2), (low quality:1.2), normal quality", Match::Prefix, 9},
    // Untrimmed texts straight from the encoder nodes.
    {"comfyui-group-nodes.png", kComfyNames, kComfyUi,
     u"general, masterpiece, best quality, amazing quality, \n1girl, solo, hatsune miku, \u30C6\u30B9\u30C8, ",
     u"bad quality, worst quality, worst detail, sketch, censor, \n", Match::Whole, 8},
    {"comfyui-lora-chain.png", kComfyNames, kComfyUi, u"masterpiece best quality girl", u"bad hands", Match::Whole, 10},
    {"comfyui-noisy-latents-cropped.png", kComfyNames, kComfyUi,
     u"girl (flat chest:0.9), (fennec ears:1.0)\u00A0 (fox ears:1.0), (messy hair)",
     u"(hands), text, error, cropped, (worst quality:1.2)", Match::Prefix, 10},
    // The encoder's text is what a TextGenerate node wrote while the graph ran,
    // and the negative is the positive zeroed: both empty (the request is a
    // prompt source, below).
    {"comfyui-subgraph-krea2.png", kComfyNames, kComfyUi, u"", u"", Match::Whole, 7},
    {"tensorart-utf8-in-text.png", {u"generation_data", u"prompt"}, kComfyUi, kMikuHashTestPrompt,
     u"bad quality, worst quality, worst detail, sketch, censor", Match::Whole, 8},
    // Only the editor graph: the encoders' texts are linked from a prompt-reader node.
    {"comfyui-workflow-only.png", {u"workflow"}, kComfyUi,
     u"ultra realistic 8k cg, HDR, epic, perfect artwork, masterpiece, bokeh, beautiful face,",
     u"grayscale, monochrome, low quality, worst quality, lowres, acnes, bad anatomy,", Match::Prefix, 0},

    // PNG, NovelAI "Comment" JSON.
    {"novelai-augment-minimal.png", {u"Title", u"Software", u"Generation time", u"Comment"}, kNovelAi, u"", u"",
     Match::Whole, 1},
    {"novelai-sd1-img2img-stealth-small.png", {u"Title", u"Description", u"Software", u"Source", u"Comment"}, kNovelAi,
     u"masterpiece, best quality,  silvery white", u"nsfw, worst quality, low quality, what has science done",
     Match::Prefix, 20},
    // No "prompt" member: the prompt is the trimmed Description.
    {"novelai-v1-cropped.png", {u"Title", u"Description", u"Software", u"Source", u"Comment"}, kNovelAi,
     u"masterpiece, best quality,  cat, space, icon", u"lowres, bad anatomy, bad hands, text, error", Match::Prefix, 6},
    {"novelai-v3-stealth-small.png", kNovelAiNames, kNovelAi,
     u" silvery white, best quality, amazing quality, very aesthetic, absurdres", u"nsfw, lowres, {bad}, error",
     Match::Prefix, 23},
    {"novelai-v45-3char.png", kNovelAiNames, kNovelAi,
     u"2girls, 1boy, dancing, #\u30C6\u30B9\u30C8\nwhite background, , very aesthetic, masterpiece, no text",
     u"nsfw, lowres, artistic error, film grain", Match::Prefix, 30},
    {"novelai-v45-curated.png", kNovelAiNames, kNovelAi,
     u"1girl, solo, hatsune miku, #\u30C6\u30B9\u30C8, very aesthetic, masterpiece, no text, -0.8::feet::, rating:general",
     u"blurry, lowres, upscaled, artistic error, scan artifacts, jpeg artifacts, logo, too many watermarks, negative "
     u"space, blank page",
     Match::Whole, 29},
    {"novelai-v45-text-and-stealth.png", kNovelAiNames, kNovelAi,
     u"1girl, solo, hatsune miku, #\u30C6\u30B9\u30C8, very aesthetic, masterpiece, no text",
     u"nsfw, lowres, artistic error, film grain", Match::Prefix, 30},

    // PNG, WebUI infotext only in the alpha bits: gzip-compressed, and plain.
    {"a1111-stealth-pngcomp.png", kNoTexts, kWebUi, u"a circle", u"a square", Match::Whole, 10},
    {"a1111-stealth-pnginfo.png", kNoTexts, kWebUi, u"photo of a duck", u"monochrome", Match::Whole, 7},
    // PNG, InvokeAI: "invokeai_metadata" (3.x and 6.x), "sd-metadata" before "Dream" (2.x).
    {"invokeai-v2-dream.png", {u"Dream"}, kInvokeAi, kInvokeAi2Prompt, kInvokeAi2Negative, Match::Whole, 8},
    {"invokeai-v2-sdmetadata.png", {u"Dream", u"sd-metadata"}, kInvokeAi, kInvokeAi2Prompt, kInvokeAi2Negative,
     Match::Whole, 15},
    {"invokeai-v3-metadata.png", {u"invokeai_metadata"}, kInvokeAi,
     u"digital artwork, oil painting. painterly brushstrokes, holidays,",
     u"grainy+, photo, oversaturated, overexposed, blurry, compressed jpg+, noisy++, unfocused , black and white",
     Match::Whole, 10},
    {"invokeai-v6-itxt-metadata-graph.png", {u"invokeai_metadata", u"invokeai_graph"}, kInvokeAi,
     u"general, masterpiece, best quality, amazing quality, \n1girl, solo, hatsune miku, #\u30C6\u30B9\u30C8\n",
     kMikuComfyNegative, Match::Whole, 12},
    // PNG with a C2PA manifest only: the generator, no prompt.
    {"chatgpt-c2pa-only.png", kNoTexts, u"gpt-image 2.0", u"", u"", Match::Whole, 6},
    // PNG without generation information: a re-save's own comment.
    {"gimp-resaved-no-gen-metadata.png", {u"Comment"}, kNone},

    // JPEG, Exif IFD UserComment ("UNICODE", UTF-16 in either order, whatever the TIFF order).
    {"a1111-cropped-exif.jpg", kUserComment, kWebUi, u"photo of a duck", u"monochrome", Match::Whole, 7, 180},
    {"a1111-webui-exif-utf16be.jpg", kUserComment, kWebUi, kMikuTestPrompt, kMikuNegative, Match::Whole, 9, 339},
    {"sdnext-exif.jpg", kUserComment, kWebUi, kMikuHashTestPrompt, kMikuNegative, Match::Whole, 12, 408},
    {"civitai-a1111style-exif-ii.jpeg", kUserComment, kWebUi, kMikuHashTestPrompt, kMikuNegative, Match::Whole, 12, 450},
    {"comfyui-saveimagewithmetadata-a1111-exif.jpeg", kUserComment, kWebUi, kMikuPrompt, kMikuNegative, Match::Whole, 9,
     372},
    {"forge-neo-exif.jpeg", kUserComment, kWebUi, kMikuPrompt, kMikuNegative, Match::Whole, 11, 355},
    {"reforge-hires-exif.jpeg", kUserComment, kWebUi, kMikuTestPrompt, kMikuNegative, Match::Whole, 14, 488},
    // JSON in the UserComment is not WebUI text: a ComfyUI graph (with members
    // that are not nodes), SwarmUI's parameters.
    {"civitai-comfyjson-exif.jpg", kUserComment, kComfyUi, kMikuHashTestPrompt, kMikuComfyNegative, Match::Prefix, 7,
     3293},
    {"swarmui-exif-utf16le.jpg", kUserComment, kSwarmUi, kMikuHashTestPrompt, kMikuNegative, Match::Prefix, 10, 829},
    // UserComment in IFD0 (not the Exif IFD) with the graph under "prompt", and
    // the graph in IFD0 Make; neither is one of the texts.
    {"comfyui-saveimageplus-ifd0-usercomment.jpg", kNoTexts, kComfyUi, kMikuComfyPrompt, kMikuComfyNegative,
     Match::Whole, 8},
    {"comfyui-saveimageextended-exif-make.jpeg", kNoTexts, kComfyUi, kMikuComfyPrompt, kMikuComfyNegative,
     Match::Whole, 8},
    // All metadata stripped.
    {"none-stripped.jpg", kNoTexts, kNone},

    // WebP, EXIF chunk.
    {"a1111-webui-exif.webp", kUserComment, kWebUi, kMikuTestPrompt, kMikuNegative, Match::Whole, 9, 339},
    {"forge-classic-exif.webp", kUserComment, kWebUi, kMikuTestPrompt, kMikuNegative, Match::Whole, 10, 345},
    {"reforge-hires-exif.webp", kUserComment, kWebUi, kMikuTestPrompt, kMikuNegative, Match::Whole, 14, 488},
    // "ASCII" UserComment holding NovelAI's texts as JSON; as a text entry its
    // raw UTF-8 bytes (nine for three Japanese letters) are read one code unit
    // per byte, as ISO 8859-1.
    {"novelai-v45-exif.webp", kUserComment, kNovelAi,
     u"1girl, solo, hatsune miku, #\u30C6\u30B9\u30C8, very aesthetic, masterpiece, no text, -0.8::feet::, rating:general",
     u"blurry, lowres, upscaled, artistic error, scan artifacts, jpeg artifacts, logo, too many watermarks, negative "
     u"space, blank page",
     Match::Whole, 29, 2801},
    // ComfyUI's graphs in IFD0 Make/Model ("workflow:", "prompt:") or
    // ImageDescription/Make ("Workflow: ", "Prompt: ").
    {"comfyui-animated-mochi.webp", kNoTexts, kComfyUi,
     u"fast driving in the beautiful winding mountain roads autumn forest  blue sky cumulus clouds, nuclear explosion "
     u"far away",
     u"", Match::Whole, 7},
    {"comfyui-flux-kontext-exif-make-model.webp", kNoTexts, kComfyUi,
     u"make her anime cute and her fennec ears massive and a big fluffy fox tail", u"", Match::Prefix, 14},
    {"comfyui-saveimageextended-exif.webp", kNoTexts, kComfyUi, kMikuComfyPrompt, kMikuComfyNegative, Match::Whole, 8},
};

std::filesystem::path corpusDir() {
    std::string dir = TARNWICK_CORPUS_DIR;
#ifdef _WIN32
    // Wine maps the Unix root to drive Z:, so the build's Unix path is reached there.
    if (!dir.empty() && dir.front() == '/') dir = "Z:" + dir;
#endif
    return std::filesystem::path(dir);
}

// The corpus lives beside the checkout, not in it: a clone on its own has none,
// and its tests are then skipped rather than failed.
class Corpus : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code error;
        if (!std::filesystem::is_directory(corpusDir(), error)) {
            GTEST_SKIP() << "no corpus folder " << corpusDir().lexically_normal().generic_string();
        }
    }
};

bool matches(std::u16string_view have, std::u16string_view want, Match match) {
    return match == Match::Whole ? have == want : have.substr(0, want.size()) == want;
}

TEST_F(Corpus, EveryFileHasAnExpectation) {
    std::set<std::string> expected;
    for (const CorpusCase& c : kCases) expected.insert(c.file);
    std::set<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(corpusDir())) {
        const std::string name = entry.path().filename().string();
        if (name == "MANIFEST.tsv" || name == "README.md") continue;
        present.insert(name);
    }
    EXPECT_EQ(present, expected);
    EXPECT_EQ(expected.size(), 52u);
}

TEST_F(Corpus, EveryFileReadsAsItsGeneratorWroteIt) {
    test::ComApartment com;
    for (const CorpusCase& c : kCases) {
        SCOPED_TRACE(c.file);
        ImageMetadata meta;
        try {
            meta = readImageMetadata((corpusDir() / c.file).u16string());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "read failed: " << e.what();
            continue;
        }
        std::vector<std::u16string_view> names;
        for (const TextEntry& entry : meta.texts) names.push_back(entry.name);
        EXPECT_EQ(names, c.names);
        if (c.userCommentUnits != 0 && !meta.texts.empty()) {
            EXPECT_EQ(meta.texts[0].text.size(), c.userCommentUnits);
        }
        if (c.generator.empty()) {
            EXPECT_FALSE(meta.info) << "generator " << ::testing::PrintToString(meta.info->generator);
            continue;
        }
        if (!meta.info) {
            ADD_FAILURE() << "no generation information";
            continue;
        }
        EXPECT_EQ(meta.info->generator, c.generator);
        EXPECT_TRUE(matches(meta.info->prompt, c.prompt, c.match)) << ::testing::PrintToString(meta.info->prompt);
        EXPECT_TRUE(matches(meta.info->negativePrompt, c.negative, c.match))
            << ::testing::PrintToString(meta.info->negativePrompt);
        if (c.settings >= 0) {
            EXPECT_EQ(meta.info->settings.size(), static_cast<std::size_t>(c.settings));
        }
    }
}

// ChatGPT's manifest: generated media, the agent of its "c2pa.created" action,
// a signature that is not verified.
TEST_F(Corpus, C2paManifestOfAGeneratedPicture) {
    const ImageMetadata meta = readImageMetadata((corpusDir() / "chatgpt-c2pa-only.png").u16string());
    ASSERT_TRUE(meta.info);
    EXPECT_EQ(meta.info->generator, u"gpt-image 2.0");
    std::vector<std::pair<std::u16string, std::u16string>> have;
    for (const SettingEntry& s : meta.info->settings) have.emplace_back(s.key, s.value);
    const std::vector<std::pair<std::u16string, std::u16string>> want = {
        {u"C2PA claim generator", u"OpenAI Media Service API"},
        {u"C2PA action", u"c2pa.created"},
        {u"C2PA action", u"c2pa.converted"},
        {u"C2PA action", u"c2pa.watermarked.unbound"},
        {u"C2PA digital source type", u"trainedAlgorithmicMedia"},
        {u"C2PA signature", u"未検証"},
    };
    EXPECT_EQ(have, want);
    EXPECT_TRUE(meta.info->characterPrompts.empty());
}

// NovelAI V4.5 with three characters: each caption as written, beside the
// base prompt; the negatives at the same places are empty.
TEST_F(Corpus, NovelAiCharacterCaptions) {
    const ImageMetadata meta = readImageMetadata((corpusDir() / "novelai-v45-3char.png").u16string());
    ASSERT_TRUE(meta.info);
    std::vector<std::tuple<std::size_t, std::u16string, std::u16string>> have;
    for (const CharacterPrompt& c : meta.info->characterPrompts) have.emplace_back(c.number, c.prompt, c.negative);
    const std::vector<std::tuple<std::size_t, std::u16string, std::u16string>> want = {
        {1, u"girl, hatsune miku, spread arms, ", u""},
        {2, u"girl, kagamine rin, hand up, ", u""},
        {3, u"boy, kagamine len, hand up, ", u""},
    };
    EXPECT_EQ(have, want);
    // The other V4.5 files write empty lists.
    for (const char* file : {"novelai-v45-curated.png", "novelai-v45-text-and-stealth.png", "novelai-v45-exif.webp"}) {
        const ImageMetadata other = readImageMetadata((corpusDir() / file).u16string());
        ASSERT_TRUE(other.info) << file;
        EXPECT_TRUE(other.info->characterPrompts.empty()) << file;
    }
}

// Krea 2: CLIPTextEncode <- switch <- PreviewAny <- switch <- TextGenerate <-
// StringConcatenate of the system text and the user's text. Only the request
// is in the file; it is one source, and nothing else of the record changed.
TEST_F(Corpus, ComfyTextGenerationRequest) {
    const ImageMetadata meta = readImageMetadata((corpusDir() / "comfyui-subgraph-krea2.png").u16string());
    ASSERT_TRUE(meta.info);
    ASSERT_EQ(meta.info->generatedTextInputs.size(), 1u);
    const std::u16string& request = meta.info->generatedTextInputs[0];
    constexpr std::u16string_view kSystemStart = u"You are an expert prompt engineer for text-to-image models.";
    // The delimiter is empty: the user's text follows the system text's last line feeds.
    constexpr std::u16string_view kJoin =
        u"match the user's stated intent.\n\nUser's Input:\n\n"
        u"\u521D\u97F3\u30DF\u30AF\u306E\u30DD\u30FC\u30C8\u30EC\u30FC\u30C8\u3002"
        u"\u7F8E\u9E97\u306A2D\u30A2\u30CB\u30E1\u30A4\u30E9\u30B9\u30C8\u3002\u767D\u80CC\u666F\u3002";
    EXPECT_TRUE(request.starts_with(kSystemStart)) << ::testing::PrintToString(request.substr(0, 80));
    EXPECT_TRUE(request.ends_with(kJoin)) << ::testing::PrintToString(request.substr(request.size() - std::min<std::size_t>(request.size(), 120)));
    EXPECT_EQ(request.find(u"Ultra low angle"), std::u16string::npos) << "the editor graph's widget text is not the request";
    EXPECT_TRUE(meta.info->characterPrompts.empty());
}

}  // namespace
}  // namespace viewer
