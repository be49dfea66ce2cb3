// Builds without the Windows Imaging Component (the native test build): only
// WebP decodes there, so every other image fails as one WIC cannot read.
#include <stdexcept>

#include "imaging/wic_decode.h"
#include "thumbnails/make_thumbnail.h"

namespace viewer {

WebpImage decodeForThumbnail(std::span<const std::uint8_t>, std::uint32_t, DecodeBudget&, DecodeBudget::Lease&) {
    throw std::runtime_error(kUndecodableMessage);
}

}  // namespace viewer
