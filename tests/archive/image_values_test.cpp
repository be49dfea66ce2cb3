// The values each image contributes to the facets and the value terms, one
// table per generator's way of writing them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/image_values.h"

namespace viewer {
namespace {

// Checks what imageValuesOf draws from an image's search fields, its source text and its failed
// state, and tests readDecimal and loraName on their own. The main table pairs each image with the
// spellings wanted for chosen kinds; its loop makes the values once per case and compares them
// kind by kind through rendered. Here kindName only labels those comparisons in failure messages.
// The order of values matters throughout, since the lists are compared element by element.
const char* kindName(ValueKind kind) {
    switch (kind) {
    case ValueKind::Generator: return "generator";
    case ValueKind::Model: return "model";
    case ValueKind::Sampler: return "sampler";
    case ValueKind::Lora: return "lora";
    case ValueKind::Size: return "size";
    case ValueKind::Tag: return "tag";
    case ValueKind::Has: return "has";
    }
    return "?";
}

// "kind:spelling" per value, in the order they were met.
std::vector<std::string> rendered(const ImageValues& values, ValueKind only) {
    // The entries are bare spellings, as the kind serves only to filter. They are neither sorted
    // nor made unique, so a repeat that imageValuesOf let through would show.
    std::vector<std::string> out;
    for (const ImageValue& value : values.values) {
        if (value.kind == only) out.push_back(value.spelling);
    }
    return out;
}

struct ValuesCase {
    const char* name;
    SearchFields fields;
    std::string source;  // the NovelAI "Source" text entry
    bool failed = false;
    // An empty list demands that the kind has no values, while a kind left out is not checked: the
    // ComfyUI case says nothing about its generator.
    std::vector<std::pair<ValueKind, std::vector<std::string>>> want;
};

// Sets hasInfo, so it suits only images that carry information. The unreadable and the bare image
// in the table come from searchFieldsOf instead.
SearchFields info(std::string generator, std::string prompt, std::string negative,
                  std::vector<std::pair<std::string, std::string>> settings) {
    SearchFields f;
    f.hasInfo = true;
    f.path = "/pics/a.png";
    f.generator = std::move(generator);
    f.prompt = std::move(prompt);
    f.negative = std::move(negative);
    f.settings = std::move(settings);
    return f;
}

TEST(ImageValues, EachGeneratorsWayOfWritingThem) {
    // The rules shown are that the first spelling met is kept ("Blue Eyes", then "blue eyes",
    // gives one tag), that a LoRA mark without its closing bracket stays a tag, and that a size
    // setting of 1024x1024 wins over a width and height of 512. A width alone makes no size, and a
    // negative prompt of one space does not count as has:negative.
    const ValuesCase cases[] = {
        {"WebUI: LoRA forms, Lora hashes, emphasis, repeats",
         info("Stable Diffusion WebUI",
              "masterpiece, (Blue Eyes:1.2), blue eyes, [lowres], <lora:Models/Detail_Tweaker.safetensors:0.8>,\n"
              "1girl <LYCO:Style.PT:1>, ((smile)), <lora:broken",
              "lowres",
              {{"Steps", "28"}, {"Sampler", "DPM++ 2M"}, {"Model", "animagine"}, {"Size", "832x1216"},
               {"Lora hashes", "detail_tweaker: 0a1b, sub\\other.ckpt: 2c3d"}}),
         "", false,
         {{ValueKind::Generator, {"Stable Diffusion WebUI"}},
          {ValueKind::Model, {"animagine"}},
          {ValueKind::Sampler, {"DPM++ 2M"}},
          {ValueKind::Size, {"832x1216"}},
          // The hashes name detail_tweaker again (once, the prompt's spelling kept) and other.
          {ValueKind::Lora, {"Detail_Tweaker", "Style", "other"}},
          {ValueKind::Tag, {"masterpiece", "Blue Eyes", "lowres", "1girl", "smile", "<lora:broken"}},
          {ValueKind::Has, {"info", "negative", "lora"}}}},
        {"NovelAI: braces, numeric emphasis, the Source entry as model, width and height",
         info("NovelAI", "{{blue eyes}}, [[smile]], 1.2::silver hair::, artist:foo, {unclosed", "",
              {{"width", "832"}, {"height", "1216"}, {"sampler", "k_euler_ancestral"}, {"scale", "5"}}),
         "NovelAI Diffusion V4.5 4BDE2A90", false,
         {{ValueKind::Generator, {"NovelAI"}},
          {ValueKind::Model, {"NovelAI Diffusion V4.5 4BDE2A90"}},
          {ValueKind::Sampler, {"k_euler_ancestral"}},
          {ValueKind::Size, {"832x1216"}},
          {ValueKind::Lora, {}},
          {ValueKind::Tag, {"blue eyes", "smile", "silver hair", "artist:foo", "{unclosed"}},
          {ValueKind::Has, {"info"}}}},
        {"ComfyUI: lower-case keys, lora settings with folders, a size setting beside width",
         info("ComfyUI", "a cat", "blurry",
              {{"model", "sdxl/animagine-xl-3.1.safetensors"}, {"lora", "loras/style_a.safetensors"},
               {"lora", "Style_A.bin"}, {"sampler_name", "euler"}, {"size", "1024x1024"}, {"width", "512"}, {"height", "512"}}),
         "", false,
         {{ValueKind::Model, {"sdxl/animagine-xl-3.1.safetensors"}},  // a model keeps its file name
          {ValueKind::Sampler, {"euler"}},
          {ValueKind::Size, {"1024x1024"}},
          {ValueKind::Lora, {"style_a"}},
          {ValueKind::Tag, {"a cat"}},
          {ValueKind::Has, {"info", "negative", "lora"}}}},
        {"A Source entry of an image that is not NovelAI names no model",
         info("Stable Diffusion WebUI", "", " ", {{"MODEL", "x"}, {"Width", "64"}}), "Something", false,
         {{ValueKind::Model, {"x"}}, {ValueKind::Size, {}}, {ValueKind::Tag, {}}, {ValueKind::Has, {"info"}}}},
        {"An unreadable image: only its state", searchFieldsOf("/pics/b.png", std::nullopt), "", true,
         {{ValueKind::Generator, {}}, {ValueKind::Tag, {}}, {ValueKind::Has, {"error"}}}},
        {"An image without information has nothing", searchFieldsOf("/pics/c.png", ImageMetadata{}), "", false,
         {{ValueKind::Has, {}}}},
    };
    for (const ValuesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageValues values = imageValuesOf(c.fields, c.source, c.failed);
        for (const auto& [kind, want] : c.want) {
            SCOPED_TRACE(kindName(kind));
            EXPECT_EQ(rendered(values, kind), want);
        }
    }
}

TEST(ImageValues, NumbersAreTheDecimalSettings) {
    // Keys are folded, so "Seed" and "seed" give one number. "Size" and the settings a to f are
    // not plain decimals and are dropped without a trace. " 12 " counts although readDecimal
    // refuses spaces, so the trimming is not readDecimal's part.
    const SearchFields f = info("Stable Diffusion WebUI", "", "",
                                {{"Steps", "28"}, {"CFG scale", "7"}, {"Seed", "-1"}, {"Denoising strength", "0.35"},
                                 {"seed", "-1"}, {"Size", "832x1216"}, {"Clip skip", "+2"}, {"a", "1e5"}, {"b", "7."},
                                 {"c", ".5"}, {"d", "0x10"}, {"e", ""}, {"f", "1,000"}, {"g", " 12 "}});
    std::vector<std::string> got;
    // std::to_string writes six decimals, hence 0.35 appears as 0.350000.
    for (const ImageNumber& n : imageValuesOf(f, "", false).numbers) got.push_back(n.key + "=" + std::to_string(n.value));
    const std::vector<std::string> want = {"steps=28.000000", "cfg scale=7.000000", "seed=-1.000000",
                                           "denoising strength=0.350000", "clip skip=2.000000", "g=12.000000"};
    EXPECT_EQ(got, want);
}

TEST(ImageValues, DecimalGrammar) {
    // The whole text must be an optional sign and ASCII digits, with digits on both sides of a
    // point if there is one. This is narrower than strtod, which also takes ".5", "1e3", "inf" and
    // leading spaces.
    const std::pair<const char*, bool> cases[] = {
        {"0", true}, {"-1", true}, {"+2", true}, {"6.5", true}, {"-0.25", true}, {"007", true},
        {"", false}, {"-", false}, {"1.", false}, {".5", false}, {"1e3", false}, {"1..2", false},
        {"inf", false}, {"nan", false}, {" 1", false}, {"1 ", false}, {"１", false}, {"--1", false},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        double value = 0;
        // Only acceptance is compared here; the numbers read are covered by the settings test
        // above.
        EXPECT_EQ(readDecimal(text, value), want);
    }
}

TEST(ImageValues, LoraNames) {
    // Both kinds of slash end a folder, and the extension is recognised in either case. Only known
    // extensions are removed, so ".bak" stays and keeps the ".safetensors" before it. A reference
    // that ends in a slash leaves an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"detail", "detail"},
        {"Folder/Sub/Detail.safetensors", "Detail"},
        {"C:\\loras\\style.CKPT", "style"},
        {"x.pt", "x"},
        {"x.bin", "x"},
        {"x.safetensors.bak", "x.safetensors.bak"},  // only a final extension
        {"x.pt.safetensors", "x.pt"},                 // and only one
        {" spaced name ", "spaced name"},
        {"folder/", ""},
    };
    for (const auto& [reference, want] : cases) {
        SCOPED_TRACE(reference);
        EXPECT_EQ(loraName(reference), want);
    }
}

}  // namespace
}  // namespace viewer
