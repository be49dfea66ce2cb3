// Decoding any supported image file into a WebpImage, scaled down on request.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "imaging/webp_image.h"

namespace viewer {

// maxDimension 0 means full size. sourceSize, when given, receives the stored
// size as soon as it is known, so it may be filled even when decoding then fails.
// Raises std::runtime_error with the user-facing message on every failure.
// WIC is used for everything but WebP; the calling thread must have COM initialised.
WebpImage decodeImage(const std::u16string& path, std::uint32_t maxDimension, ImageSize* sourceSize = nullptr);

// The same over a whole file already in memory (at most kMaxImageFileBytes).
WebpImage decodeImageFromBytes(std::span<const std::uint8_t> bytes, std::uint32_t maxDimension,
                               ImageSize* sourceSize = nullptr);

}  // namespace viewer
