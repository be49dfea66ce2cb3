// The records the metadata subsystem hands to the rest of the program: the
// texts a file holds and what the generator parsers made of them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "metadata/containers/embedded_text.h"
#include "metadata/generators/generation_info.h"

namespace viewer {

struct ImageMetadata {
    std::vector<TextEntry> texts;  // file order, names not unique
    std::optional<GenerationInfo> info;
    // Set only by the readers beyond "parameters", "Comment", "prompt" and the
    // UserComment (fallback_readers.h): the text or JSON their `info` was read
    // from, which need not be one of `texts` (an EXIF IFD0 string, the pixels).
    std::optional<std::u16string> sourceText;
};

}  // namespace viewer
