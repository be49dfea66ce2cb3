// A thumbnail as the cache stores it: WebP at quality 80, at most 320 pixels
// on its long side.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "imaging/webp_image.h"

namespace viewer {

// A 160-DIP cell at 200 %.
inline constexpr std::uint32_t kThumbnailLongSide = 320;
inline constexpr float kThumbnailQuality = 80.0f;

// Encodes premultiplied BGRA pixels (as the decoders give them). Raises
// std::runtime_error when libwebp cannot encode them.
std::string encodeThumbnail(const WebpImage& image);

// Decodes a stored thumbnail into premultiplied BGRA; raises the WebP
// decoder's messages for a blob that is not one.
WebpImage decodeThumbnail(std::span<const std::uint8_t> webp);

}  // namespace viewer
