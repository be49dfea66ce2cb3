// Whole files for the readers beyond parameters/Comment/prompt/UserComment:
// each format as its generator writes it, the order among those readers, and
// that none of them runs where the basic rules already found information.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "metadata/containers/exif_ifd0_texts.h"
#include "metadata/generation_text.h"
#include "metadata/key_settings.h"
#include "metadata/read_image_metadata.h"
#include "testing/stealth_fixtures.h"
#include "testing/test_support.h"

namespace viewer {
namespace {

using namespace fixtures;

// Standard TIFF tags for the image description and the camera's maker and model. The tests store
// prefixed graphs in them, and they show that the prefix rather than the tag tells a prompt graph
// from an editor graph.
constexpr std::uint16_t kImageDescription = 0x010E;
constexpr std::uint16_t kMake = 0x010F;
constexpr std::uint16_t kModel = 0x0110;

// A ComfyUI prompt graph: sampler, two encoders, checkpoint, latent.
const std::string kGraph =
    R"({"3": {"class_type": "KSampler", "inputs": {"seed": 5, "steps": 20, "cfg": 7, "sampler_name": "euler",)"
    R"( "scheduler": "normal", "denoise": 1, "positive": ["6", 0], "negative": ["7", 0]}},)"
    R"( "6": {"class_type": "CLIPTextEncode", "inputs": {"text": "a cat \u30C6\u30B9\u30C8"}},)"
    R"( "7": {"class_type": "CLIPTextEncode", "inputs": {"text": "a dog"}},)"
    R"( "4": {"class_type": "CheckpointLoaderSimple", "inputs": {"ckpt_name": "v15.ckpt"}}})";
// Labels in the order the rows come out for kGraph. Cases that read kWorkflow list the same labels
// without "Model", since that graph has no checkpoint loader. In kGraph the sampler's links tell
// the two texts apart: positive leads to node 6 and negative to node 7.
const std::vector<std::string> kGraphKeys = {"Seed", "Steps", "CFG scale", "Sampler", "Schedule type",
                                             "Denoising strength", "Model"};
// The editor graph of the same image, which the reader of a prompt graph leaves alone.
const std::string kWorkflow =
    R"({"nodes": [{"id": 3, "type": "KSampler", "inputs": [{"name": "positive", "type": "CONDITIONING", "link": 4}],)"
    R"( "widgets_values": [9, "fixed", 30, 4, "ddim", "simple", 1]},)"
    R"( {"id": 6, "type": "CLIPTextEncode", "inputs": [], "outputs": [{"name": "CONDITIONING"}],)"
    R"( "widgets_values": ["from the editor"]}], "links": [[4, 6, 0, 3, 1, "CONDITIONING"]]})";
// The four settings in the last line are the four key labels expected wherever this text is read.
// Its prompt, "a fox", differs from those of the two graphs, so the result shows which source was
// used.
const std::string kInfotext = "a fox\nNegative prompt: blurry\nSteps: 20, Sampler: Euler a, Seed: 1, Size: 64x96";

// Type 2 is NUL-terminated text whose count includes the NUL, so "Canon" is stored with count 6.
IfdField asciiField(std::uint16_t tag, const std::string& text) {
    Bytes value = bytesOf(text);
    value.push_back(0);
    return {tag, 2, static_cast<std::uint32_t>(value.size()), value};
}

// Both helpers take bare TIFF bytes. The WebP one puts the Exif header in front itself, while
// jpegApp1Exif is handed the bytes as they are.
Bytes webpWithExif(const Bytes& tiff) { return webpFile({riffChunk("EXIF", concat({exifHeader(), tiff}))}); }
Bytes jpegWithExif(const Bytes& tiff) { return jpegFile({jfifApp0(), jpegApp1Exif(tiff)}); }

// In each case passed to expectRead, fullText is the JSON or infotext the information was read
// from, without any "prompt:" prefix. names is empty where the source was IFD0 or the pixels,
// because those texts are not added to the image's list.
struct Want {
    std::string generator;
    std::string prompt;
    std::string negative;
    std::vector<std::string> keys;  // key setting labels after the generator row
    std::string fullText;
    std::vector<std::string> names;  // the texts, as the basic readers list them
};

struct FileCase {
    const char* what;
    Bytes file;
    Want want;
};

// FAIL and ASSERT_TRUE return from the function they are used in, so it has to return void. A
// failing case ends only its own check, and the caller's loop goes on with the next.
void expectRead(const FileCase& c) {
    SCOPED_TRACE(c.what);
    // Declared before meta, so it outlives both the read and the metadata.
    test::ComApartment com;
    ImageMetadata meta;
    try {
        meta = readImageMetadataFromBytes(c.file);
    } catch (const std::exception& e) {
        FAIL() << "raised " << e.what();
    }
    std::vector<std::string> names;
    for (const TextEntry& entry : meta.texts) names.push_back(toUtf8(entry.name));
    // Compared before the information is required, so a wrong list of texts is reported even when
    // nothing was read.
    EXPECT_EQ(names, c.want.names);
    // Has to be the fatal form, because the lines below dereference meta.info.
    ASSERT_TRUE(meta.info);
    EXPECT_EQ(toUtf8(meta.info->generator), c.want.generator);
    EXPECT_EQ(toUtf8(meta.info->prompt), c.want.prompt);
    EXPECT_EQ(toUtf8(meta.info->negativePrompt), c.want.negative);
    std::vector<std::string> keys;
    const std::vector<KeySettingRow> rows = keySettingRows(meta.info);
    // Row 0 is the generator, which is already checked above. The loop does not run if there are
    // no rows.
    for (std::size_t i = 1; i < rows.size(); ++i) keys.push_back(toUtf8(rows[i].label));
    EXPECT_EQ(keys, c.want.keys);
    EXPECT_EQ(toUtf8(fullGenerationText(meta)), c.want.fullText);
}

// The UTF-8 bytes of the three letters that kGraph writes as JSON escapes. A match therefore shows
// that the escapes were decoded.
const std::string kCat = "a cat \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";

TEST(FallbackReaders, ComfyGraphsInExifIfd0) {
    // Where both graphs are present, the prompt graph wins, even if the editor graph comes first.
    // The space in "Prompt: " belongs to the prefix, as the full text starts directly with the
    // graph. The last two cases put a UserComment in IFD0 instead of the Exif IFD, once as plain
    // text and once with a code prefix.
    const FileCase cases[] = {
        {"WebP, Make \"workflow:\", Model \"prompt:\"",
         webpWithExif(tiffFile(Order::Big, {asciiField(kMake, "workflow:" + kWorkflow), asciiField(kModel, "prompt:" + kGraph)}, {})),
         {"ComfyUI", kCat, "a dog", kGraphKeys, kGraph, {}}},
        {"JPEG, ImageDescription \"Workflow: \", Make \"Prompt: \", little-endian",
         jpegWithExif(tiffFile(Order::Little,
                               {asciiField(kImageDescription, "Workflow: " + kWorkflow), asciiField(kMake, "Prompt: " + kGraph)},
                               {})),
         {"ComfyUI", kCat, "a dog", kGraphKeys, kGraph, {}}},
        {"WebP, only the editor graph", webpWithExif(tiffFile(Order::Big, {asciiField(kMake, "workflow:" + kWorkflow)}, {})),
         {"ComfyUI", "from the editor", "", {"Seed", "Steps", "CFG scale", "Sampler", "Schedule type", "Denoising strength"},
          kWorkflow, {}}},
        {"JPEG, UserComment in IFD0 as plain ASCII, the graph under \"prompt\"",
         jpegWithExif(tiffFile(Order::Big,
                               {asciiField(0x9286, R"({"prompt": )" + kGraph + R"(, "workflow": )" + kWorkflow + "}")}, {})),
         {"ComfyUI", kCat, "a dog", kGraphKeys, R"({"prompt": )" + kGraph + R"(, "workflow": )" + kWorkflow + "}", {}}},
        {"JPEG, UserComment in IFD0 with a code prefix, holding infotext",
         jpegWithExif(tiffFile(Order::Big, {undefinedField(0x9286, asciiComment(kInfotext))}, {})),
         {"Stable Diffusion WebUI", "a fox", "blurry", {"Steps", "Sampler", "Seed", "Size"}, kInfotext, {}}},
    };
    for (const FileCase& c : cases) expectRead(c);
}

// The prefixes are looked for on the raw bytes of each value; only the text
// after a prefix is decoded, as UTF-8 where it is UTF-8 and as ISO 8859-1
// otherwise, up to its NUL. The first of each text wins, and nothing after
// all three were found changes them.
TEST(ExifIfd0Texts, PrefixesAreMatchedOnTheRawBytesAndTheFirstOfEachWins) {
    // Unlike asciiField, this adds no NUL, so a value ends exactly with the given bytes. Values
    // with a NUL inside need a string_view of explicit length, because a plain literal would end
    // there.
    const auto field = [](std::uint16_t tag, std::string_view bytes) {
        const Bytes value = bytesOf(bytes);
        return IfdField{tag, 2, static_cast<std::uint32_t>(value.size()), value};
    };
    // A prefix with nothing after it gives an empty text, which differs from no text at all. In
    // the last case a, w and c are kept, and the later b, v and d must not replace them.
    const struct {
        const char* what;
        std::vector<IfdField> fields;
        std::optional<std::u16string> prompt, workflow, userComment;
    } cases[] = {
        {"ISO 8859-1 after the prefix", {field(kMake, "prompt:\xE9x")}, u"\u00E9x", std::nullopt, std::nullopt},
        {"UTF-8 after the prefix", {field(kMake, "prompt:\xE3\x83\x86")}, u"\u30C6", std::nullopt, std::nullopt},
        {"the text ends at its NUL", {field(kModel, std::string_view("Prompt: a\0b", 11))}, u"a", std::nullopt, std::nullopt},
        {"a NUL inside the prefix", {field(kMake, std::string_view("prom\0pt:a", 10))}, std::nullopt, std::nullopt, std::nullopt},
        {"a byte-order mark before the prefix", {field(kMake, "\xEF\xBB\xBFprompt:a")}, std::nullopt, std::nullopt, std::nullopt},
        {"the prefix alone", {field(kMake, "workflow:")}, std::nullopt, u"", std::nullopt},
        {"first of each, in entry order",
         {field(kImageDescription, "prompt:a"), field(kMake, "workflow:w"), field(kModel, "prompt:b"),
          field(0x9286, "c"), field(kImageDescription, "workflow:v"), field(0x9286, "d")},
         u"a", u"w", u"c"},
    };
    for (const auto& c : cases) {
        const ExifIfd0Texts texts = readExifIfd0Texts(tiffFile(Order::Big, c.fields, {}));
        EXPECT_EQ(texts.prompt, c.prompt) << c.what;
        EXPECT_EQ(texts.workflow, c.workflow) << c.what;
        EXPECT_EQ(texts.userComment, c.userComment) << c.what;
    }
}

TEST(FallbackReaders, JsonInTheExifUserComment) {
    // The value of Comment is JSON stored as a string inside JSON, hence the escaped quotes. Its
    // "uc" is the negative prompt, and width and height together give one Size row. The Model row
    // is left to Source.
    const std::string novelAi =
        R"({"Comment": "{\"steps\": 28, \"width\": 832, \"height\": 1216, \"uc\": \"lowres\"}", )"
        R"("Description": " )" + kCat + R"( ", "Software": "NovelAI", "Source": "NovelAI Diffusion V4.5 C02D4F98"})";
    // Encoded as UTF-16LE below. The opening brace becomes 7B 00, and its zero second byte is what
    // lets the decoder pick little-endian.
    const std::string swarm =
        R"({"sui_image_params": {"prompt": "a cat", "negativeprompt": "a dog", "seed": 3, "steps": 20, "width": 1024,)"
        R"( "height": 1024, "cfgscale": 7.0, "model": "wai"}})";
    // A UserComment in the Exif IFD is listed among the image's texts even when the basic rules
    // find no information in it, so names is not empty here.
    const FileCase cases[] = {
        // "ASCII" code holding raw UTF-8: the text entry has its bytes as
        // Latin-1, the reader their UTF-8. The Comment has no prompt, so the
        // trimmed Description stands in.
        {"WebP, NovelAI's texts",
         webpWithExif(tiffWithUserComment(Order::Big, asciiComment(novelAi))),
         {"NovelAI", kCat, "lowres", {"Steps", "Size", "Model"}, novelAi, {"UserComment"}}},
        {"JPEG, SwarmUI in UTF-16LE",
         jpegWithExif(tiffWithUserComment(Order::Little, unicodeComment(toWide(swarm), Order::Little))),
         {"SwarmUI", "a cat", "a dog", {"Seed", "Steps", "Size", "CFG scale", "Model"}, swarm, {"UserComment"}}},
        {"JPEG, a ComfyUI graph", jpegWithExif(tiffWithUserComment(Order::Big, unicodeComment(toWide(kGraph), Order::Big))),
         {"ComfyUI", kCat, "a dog", kGraphKeys, kGraph, {"UserComment"}}},
    };
    for (const FileCase& c : cases) expectRead(c);
}

TEST(FallbackReaders, PngTextsOfOtherGenerators) {
    // The row labels are not the JSON's own names: "scheduler" becomes Sampler, and the model's
    // name is taken from a nested object.
    const std::string invoke3 =
        R"({"positive_prompt": "oil painting", "negative_prompt": "blurry", "width": 1024, "height": 1024, "seed": 1,)"
        R"( "cfg_scale": 8.0, "steps": 35, "scheduler": "euler", "model": {"model_name": "juggernautXL"}})";
    // The part of the prompt in square brackets is the negative prompt, so "a fox [blurry]" splits
    // into "a fox" and "blurry". The same holds for the Dream text below.
    const std::string sdMetadata =
        R"({"model_weights": "deliberate", "image": {"prompt": "a fox [blurry]", "steps": 50, "seed": 2}})";
    // Case matters in these options: -s is the number of steps and -S the seed. -W and -H together
    // give one Size row.
    const std::string dream = R"("a fox [blurry]" -s 50 -S 2 -W 512 -H 768)";
    // The literal needs its own delimiter, because the resolution ends with a parenthesis followed
    // by a quote, which would close a plain raw string.
    const std::string fooocus = R"j({"prompt": "a goldfish", "negative_prompt": "", "steps": 30, "resolution": "(768, 1280)"})j";
    const std::string swarm = R"({"sui_image_params": {"prompt": "a cat", "negativeprompt": "", "steps": 20}})";
    // Which InvokeAI text is used depends on its name and not on its place in the file: Dream
    // comes first in its PNG and still loses to sd-metadata, while names keeps the file's order.
    // Fooocus is recognised with the help of the separate fooocus_scheme text.
    const FileCase cases[] = {
        {"InvokeAI 3", pngWithChunks({tEXt("invokeai_metadata", invoke3)}),
         {"InvokeAI", "oil painting", "blurry", {"Size", "Seed", "CFG scale", "Steps", "Sampler", "Model"}, invoke3,
          {"invokeai_metadata"}}},
        {"InvokeAI 2: sd-metadata before Dream", pngWithChunks({tEXt("Dream", "\"other\" -s 1"), tEXt("sd-metadata", sdMetadata)}),
         {"InvokeAI", "a fox", "blurry", {"Steps", "Seed", "Model"}, sdMetadata, {"Dream", "sd-metadata"}}},
        {"InvokeAI 2: Dream alone", pngWithChunks({tEXt("Dream", dream)}),
         {"InvokeAI", "a fox", "blurry", {"Steps", "Seed", "Size"}, dream, {"Dream"}}},
        {"Fooocus", pngWithChunks({tEXt("parameters", fooocus), tEXt("fooocus_scheme", "fooocus")}),
         {"Fooocus", "a goldfish", "", {"Steps", "Size"}, fooocus, {"parameters", "fooocus_scheme"}}},
        {"SwarmUI without a prompt graph", pngWithChunks({tEXt("parameters", swarm)}),
         {"SwarmUI", "a cat", "", {"Steps"}, swarm, {"parameters"}}},
        {"a ComfyUI graph in a UserComment chunk", pngWithChunks({iTXt("UserComment", kGraph)}),
         {"ComfyUI", kCat, "a dog", kGraphKeys, kGraph, {"UserComment"}}},
        {"the editor graph alone", pngWithChunks({tEXt("workflow", kWorkflow)}),
         {"ComfyUI", "from the editor", "", {"Seed", "Steps", "CFG scale", "Sampler", "Schedule type", "Denoising strength"},
          kWorkflow, {"workflow"}}},
    };
    for (const FileCase& c : cases) expectRead(c);
}

TEST(FallbackReaders, StealthBitsOfPngs) {
    // Here the Comment has a prompt of its own, so "1girl" is expected and the Description "a fox"
    // is not used.
    const std::string novelAi =
        R"({"Description": "a fox", "Software": "NovelAI", "Comment": "{\"prompt\": \"1girl\", \"uc\": \"lowres\", \"scale\": 5}"})";
    // The hidden text does not join the list of texts: the first case expects no names and the
    // second only the Title chunk beside it.
    const FileCase cases[] = {
        {"WebUI infotext in the alpha bits", stealthPng(64, 96, 4, StealthForm::Alpha, stealthStream("stealth_pnginfo", bytesOf(kInfotext))),
         {"Stable Diffusion WebUI", "a fox", "blurry", {"Steps", "Sampler", "Seed", "Size"}, kInfotext, {}}},
        {"NovelAI's texts, gzip, in RGB bits beside other texts",
         stealthPng(64, 96, 3, StealthForm::Rgb, stealthStream("stealth_rgbcomp", gzipCompress(bytesOf(novelAi))),
                    {tEXt("Title", "AI generated image")}),
         {"NovelAI", "1girl", "lowres", {"CFG scale"}, novelAi, {"Title"}}},
    };
    for (const FileCase& c : cases) expectRead(c);
}

TEST(FallbackReaders, TheFirstFurtherReaderThatFindsInformationWins) {
    // Each prompt names its source, so comparing the prompt alone shows which reader won.
    const std::string invoke3 = R"({"positive_prompt": "from invokeai", "negative_prompt": ""})";
    const std::string fooocus = R"({"prompt": "from fooocus", "negative_prompt": ""})";
    const std::string swarm = R"({"sui_image_params": {"prompt": "from swarm", "negativeprompt": ""}})";
    // Its prompt is "a fox", which no case below expects. If the pixels were read too early, that
    // text would turn up instead.
    const Bytes hidden = stealthStream("stealth_pnginfo", bytesOf(kInfotext));
    struct Case {
        const char* what;
        Bytes file;
        const char* prompt;
    };
    // The cases fix the order InvokeAI, Fooocus, and the pixels after the editor graph; for Exif,
    // IFD0 comes before the UserComment's JSON. A reader that finds its text but cannot read it
    // passes the turn on. {"1": 2} is valid JSON, but its node is no object, so it counts as
    // unreadable.
    const Case cases[] = {
        {"InvokeAI before Fooocus",
         pngWithChunks({tEXt("parameters", fooocus), tEXt("fooocus_scheme", "fooocus"), tEXt("invokeai_metadata", invoke3)}),
         "from invokeai"},
        {"an unreadable InvokeAI text lets Fooocus through",
         pngWithChunks({tEXt("invokeai_metadata", "not json"), tEXt("parameters", fooocus), tEXt("fooocus_scheme", "fooocus")}),
         "from fooocus"},
        {"the editor graph before the pixels",
         stealthPng(64, 96, 4, StealthForm::Alpha, hidden, {tEXt("workflow", kWorkflow)}), "from the editor"},
        {"texts before the pixels", stealthPng(64, 96, 4, StealthForm::Alpha, hidden, {tEXt("invokeai_metadata", invoke3)}),
         "from invokeai"},
        {"an IFD0 graph before the UserComment's JSON",
         webpWithExif(tiffFile(Order::Big, {asciiField(kModel, "prompt:" + kGraph)},
                               {undefinedField(kUserCommentTag, asciiComment(swarm))})),
         "a cat \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
        {"an IFD0 graph that does not read lets the UserComment's JSON through",
         webpWithExif(tiffFile(Order::Big, {asciiField(kModel, "prompt:{\"1\": 2}")},
                               {undefinedField(kUserCommentTag, asciiComment(swarm))})),
         "from swarm"},
    };
    test::ComApartment com;
    for (const Case& c : cases) {
        const ImageMetadata meta = readImageMetadataFromBytes(c.file);
        // Ends the whole test on failure, unlike in expectRead, so later cases are not run after a
        // file without information.
        ASSERT_TRUE(meta.info) << c.what;
        EXPECT_EQ(toUtf8(meta.info->prompt), c.prompt) << c.what;
    }
}

TEST(FallbackReaders, NothingWhereTheBasicRulesFindInformationOrWhereNoFormatsMarkIsFound) {
    // This is readable infotext, so the pixel reader would succeed if it were reached, and the
    // first case below can really detect that.
    const Bytes hidden = stealthStream("stealth_pnginfo", bytesOf("hidden\nSteps: 1"));
    test::ComApartment com;
    // The basic rules' results stand as they were: no source text of a further reader.
    struct Defined {
        const char* what;
        Bytes file;
        const char* generator;
    };
    const Defined defined[] = {
        {"parameters before the pixels", stealthPng(64, 96, 4, StealthForm::Alpha, hidden, {tEXt("parameters", kInfotext)}),
         "Stable Diffusion WebUI"},
        {"a prompt graph before its editor graph", pngWithChunks({tEXt("prompt", kGraph), tEXt("workflow", kWorkflow)}),
         "ComfyUI"},
        {"a UserComment's infotext before the IFD0 graph",
         webpWithExif(tiffFile(Order::Big, {asciiField(kModel, "prompt:" + kGraph)},
                               {undefinedField(kUserCommentTag, asciiComment(kInfotext))})),
         "Stable Diffusion WebUI"},
    };
    for (const Defined& d : defined) {
        const ImageMetadata meta = readImageMetadataFromBytes(d.file);
        ASSERT_TRUE(meta.info) << d.what;
        EXPECT_EQ(toUtf8(meta.info->generator), d.generator) << d.what;
        // The generator alone would not be enough: in the first case the hidden infotext would
        // give the same one. An absent sourceText shows that no further reader supplied the
        // result.
        EXPECT_FALSE(meta.sourceText) << d.what;
    }
    // The graph is built from the prompt graph's fields, not copied from a text.
    const ImageMetadata comfy = readImageMetadataFromBytes(defined[1].file);
    // rfind with position 0 is a test for how the text starts. The JSON of the graph would start
    // with a brace instead. The file is the second entry of defined, picked by index, so that
    // entry has to keep its place.
    EXPECT_EQ(toUtf8(fullGenerationText(comfy)).rfind("a cat", 0), 0u);

    struct Undefined {
        const char* what;
        Bytes file;
    };
    // "Prompt:" in Model is no prefix: the forms accepted above are "prompt:" without a space and
    // "Prompt: " with one. In the case after it, an Exif UserComment of plain words gives no
    // information, yet it still keeps the IFD0 one from being used.
    const Undefined undefined[] = {
        // A "prompt" text that does not read keeps the editor graph beside it unread.
        {"a broken prompt graph beside an editor graph", pngWithChunks({tEXt("prompt", "not json"), tEXt("workflow", kWorkflow)})},
        {"Fooocus's JSON without its marks", pngWithChunks({tEXt("parameters", R"({"prompt": "a", "negative_prompt": "b"})")})},
        {"Make and Model as cameras write them",
         jpegWithExif(tiffFile(Order::Big, {asciiField(kMake, "Canon"), asciiField(kModel, "Prompt:" + kGraph)}, {}))},
        {"an IFD0 UserComment where the Exif IFD has one",
         jpegWithExif(tiffFile(Order::Big, {asciiField(0x9286, R"({"prompt": )" + kGraph + "}")},
                               {undefinedField(kUserCommentTag, asciiComment("just words"))}))},
        {"a greyscale PNG", pngWithChunks({tEXt("Comment", "hello")})},
    };
    for (const Undefined& u : undefined) {
        const ImageMetadata meta = readImageMetadataFromBytes(u.file);
        // GoogleTest evaluates the streamed message only when the check fails, that is when info
        // is present, so the dereference does not touch an empty optional.
        EXPECT_FALSE(meta.info) << u.what << ": " << toUtf8(meta.info->generator);
        EXPECT_FALSE(meta.sourceText) << u.what;
    }
}

TEST(FallbackReaders, ErrorsOfTheBasicReadersStand) {
    // A chunk cut short after the pixels that hide a text: the PNG reader's
    // message, not the hidden text.
    Bytes png = stealthPng(64, 96, 4, StealthForm::Alpha, stealthStream("stealth_pnginfo", bytesOf(kInfotext)));
    // The last four bytes of a PNG are the checksum of its closing chunk, so the pixels and the
    // text hidden in them stay whole.
    png.resize(png.size() - 4);
    // The message says that the information in the PNG file breaks off partway. It is compared in
    // full, so a change of its wording has to be made here too.
    EXPECT_EQ(test::messageOf([&] { readImageMetadataFromBytes(png); }), "PNGファイルの情報が途中で切れています。");
}

}  // namespace
}  // namespace viewer
