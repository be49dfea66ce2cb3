// Pieces shared by the still and the animated WebP decoders.
#pragma once

#include <cstdint>
#include <span>

#include <webp/decode.h>

#include "imaging/webp_image.h"

namespace viewer {

// libwebp's features of the bitstream; raises "invalid WebP image" when the
// header cannot be read and "WebP dimensions exceed limit" when a side is
// outside 1 to kMaxImageDimension.
WebPBitstreamFeatures checkedWebpFeatures(std::span<const std::uint8_t> bytes);

// Throws "invalid WebP image" for a non-zero status.
void checkFeatureStatus(VP8StatusCode status);
// Throws "WebP dimensions exceed limit" unless both sides are 1 to kMaxImageDimension.
void checkWebpDimensions(int width, int height);

WebpImage decodeStillWebp(std::span<const std::uint8_t> bytes, std::uint32_t maxDimension, std::uint64_t byteBudget);
WebpImage decodeAnimatedWebp(std::span<const std::uint8_t> bytes, std::uint32_t maxDimension,
                             std::uint64_t byteBudget, std::uint32_t frameLimit);

}  // namespace viewer
