// Generators that keep their information in a picture's description: Draw
// Things in XMP's dc:description, Midjourney in a PNG "Description" or the
// EXIF ImageDescription.
#pragma once

#include <optional>
#include <string_view>

#include "metadata/generators/generation_info.h"

namespace viewer {

inline constexpr std::u16string_view kDrawThingsGenerator = u"Draw Things";
inline constexpr std::u16string_view kMidjourneyGenerator = u"Midjourney";

// Draw Things' description: prompt lines, the negative prompt from the first
// line starting with "-" (that "-" removed), and a last "Steps: " line of
// WebUI settings. A description without a settings line is all prompt.
GenerationInfo readDrawThingsDescription(std::u16string_view description);

// Midjourney's description: the prompt, "--name value" parameters and, last,
// "Job ID: " and the job's UUID. None for a text that does not end so.
// `author` is the file's "Author" text, kept as a setting.
std::optional<GenerationInfo> readMidjourneyDescription(std::u16string_view description,
                                                        std::optional<std::u16string_view> author);

}  // namespace viewer
