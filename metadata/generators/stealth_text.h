// What the text hidden in a PNG's pixels holds: WebUI's infotext, or a JSON
// object of NovelAI's texts whose "Comment" is its request.
#pragma once

#include <optional>
#include <string_view>

#include "metadata/generators/generation_info.h"

namespace viewer {

std::optional<GenerationInfo> readStealthGenerationInfo(std::u16string_view text);

}  // namespace viewer
