// The values an image contributes to the archive's counts and filters: its
// generator, models, samplers, LoRAs, size and prompt tags, the has: states
// and the settings that are decimal numbers. Derived from what the index
// keeps of the image, so that they can be made again without reading a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/search_fields.h"

namespace viewer {

// Stored in the index as these numbers: never renumber one.
enum class ValueKind : unsigned char {
    Generator = 1,
    Model = 2,
    Sampler = 3,
    Lora = 4,
    Size = 5,
    Tag = 6,
    Has = 7,  // "info", "error", "negative", "lora": the states has: asks for, not a facet shown
};

struct ImageValue {
    ValueKind kind = ValueKind::Generator;
    std::string spelling;  // WTF-8 as the image wrote it
    std::string folded;    // the spelling with A-Z folded: what makes two values one
};

struct ImageNumber {
    std::string key;  // the setting's key, A-Z folded
    double value = 0;
};

struct ImageValues {
    std::vector<ImageValue> values;    // each (kind, folded) once, in the order first met
    std::vector<ImageNumber> numbers;  // each (key, value) once
};

// The has: words, in the order they are listed to the user.
inline constexpr std::string_view kHasWords[] = {"info", "error", "negative", "lora"};

// `novelAiSource` is the image's "Source" text entry (empty when there is
// none); it names the model of a NovelAI image. `failed`: the image could not
// be read.
ImageValues imageValuesOf(const SearchFieldsView& fields, std::string_view novelAiSource, bool failed);
inline ImageValues imageValuesOf(const SearchFields& fields, std::string_view novelAiSource, bool failed) {
    return imageValuesOf(viewOf(fields), novelAiSource, failed);
}

// The "Source" text entry of the image's texts (WTF-8), empty when there is none.
std::string novelAiSourceOf(const std::vector<TextEntry>& texts);

// A LoRA's name as it is counted: without a leading folder and without a
// final ".safetensors", ".ckpt", ".pt" or ".bin".
std::string loraName(std::string_view reference);

// A decimal number as settings and query bounds write one: an optional sign,
// digits, an optional fraction ("-1", "7", "0.35"); anything else is none.
bool readDecimal(std::string_view text, double& value);

// A-Z folded, every other byte as it is.
std::string foldedText(std::string_view text);

}  // namespace viewer
