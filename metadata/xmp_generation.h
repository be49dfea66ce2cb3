// What an XMP packet says of a picture's making: Draw Things' parameters in
// its description, and the IPTC fields that image services set on what a
// model made.
#pragma once

#include <optional>

#include "metadata/containers/xmp_properties.h"
#include "metadata/generators/generation_info.h"

namespace viewer {

// Draw Things' information when xmp:CreatorTool starts with "Draw Things".
std::optional<GenerationInfo> readDrawThingsXmp(const XmpProperties& xmp);

// The IPTC AI fields, when DigitalSourceType names a made or composited
// picture or AISystemUsed is set: the system as the generator, the prompt
// information as the prompt, the source type, creator tool and credit as
// settings.
std::optional<GenerationInfo> readIptcAiXmp(const XmpProperties& xmp);

}  // namespace viewer
