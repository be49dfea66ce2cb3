// The records the metadata subsystem hands to the rest of the program, and the
// limits shared by its readers and parsers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/units.h"

namespace viewer {

// Size of an image file that is read at all.
inline constexpr std::size_t kMaxImageFileBytes = 128 * kMiB;
// Ceiling for one embedded text and for the sum of a PNG's texts; each reader
// says whether it counts bytes or UTF-16 code units.
inline constexpr std::size_t kMaxTextUnits = 4 * kMiB;
// PNG text entries per file, and settings a parser adds to one GenerationInfo.
inline constexpr std::size_t kMaxListEntries = 128;

struct TextEntry {
    std::u16string name;  // PNG keyword, or "UserComment" for JPEG and WebP
    std::u16string text;
};

struct SettingEntry {
    std::u16string key;  // as the generator writes it; never empty
    std::u16string value;
};

struct GenerationInfo {
    std::u16string generator;  // "Stable Diffusion WebUI", "NovelAI", "ComfyUI" or one of more_generators.h
    std::u16string prompt;
    std::u16string negativePrompt;
    std::vector<SettingEntry> settings;  // source order, repeats kept
};

struct ImageMetadata {
    std::vector<TextEntry> texts;  // file order, names not unique
    std::optional<GenerationInfo> info;
    // Set only by the readers beyond "parameters", "Comment", "prompt" and the
    // UserComment (more_readers.h): the text or JSON their `info` was read
    // from, which need not be one of `texts` (an EXIF IFD0 string, the pixels).
    std::optional<std::u16string> sourceText;
};

}  // namespace viewer
