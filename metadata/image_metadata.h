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

// A file beside the image that gave the information the image itself lacks
// (WebUI's STEM.txt, SwarmUI's STEM.swarm.json).
struct SidecarFile {
    std::u16string name;  // the file name, without its folder
    std::u16string text;  // as read from it
};

struct ImageMetadata {
    std::vector<TextEntry> texts;  // file order, names not unique
    std::optional<GenerationInfo> info;
    // Set only by the readers beyond "parameters", "Comment", "prompt" and the
    // UserComment (fallback_readers.h): the text or JSON their `info` was read
    // from, which need not be one of `texts` (an EXIF IFD0 string, the pixels).
    std::optional<std::u16string> sourceText;
    // Set only where the image gave no information by any rule and a sidecar
    // did (sidecar_files.h); `texts` and `sourceText` stay the image's own.
    std::optional<SidecarFile> sidecar;
};

}  // namespace viewer
