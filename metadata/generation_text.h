// Choosing the generation text among an image's texts, and the one plain text
// that holds all of its generation information.
#pragma once

#include <optional>
#include <string>

#include "metadata/image_metadata.h"

namespace viewer {

// "parameters" (WebUI), then a NovelAI "Comment", then a ComfyUI "prompt"; the
// first entry of each name is the only one looked at. UserComment entries are
// left to the caller (readImageMetadata), which tries them when this gives none.
std::optional<GenerationInfo> selectGenerationInfo(const ImageMetadata& meta);

// The text the information of a further reader came from; else the raw
// "parameters"/"UserComment" text when the image has one, else the parsed
// fields written out line by line; empty without generation information.
std::u16string fullGenerationText(const ImageMetadata& meta);

// The parsed fields written out: the prompt, "Negative prompt: ...",
// "Generator: ..." and one "key: value" line per setting.
std::u16string writtenOutGenerationText(const GenerationInfo& info);

}  // namespace viewer
