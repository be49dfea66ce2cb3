// Decoding through the Windows Imaging Component: PNG, JPEG and whatever else
// the installed codecs read, first frame only, into premultiplied BGRA.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/webp_image.h"

namespace viewer {

// Every failure to read the image, in the WIC build and in the build without it.
inline constexpr const char* kUndecodableMessage = "画像を表示できません。破損または未対応の画像形式です。";

// maxDimension 0 keeps the full size. sourceSize, when given, receives the
// frame's stored size before the limits are tested. The calling thread must have
// COM initialised. Raises std::runtime_error with the user-facing message.
WebpImage decodeWithWic(std::span<const std::uint8_t> bytes, std::uint32_t maxDimension, ImageSize* sourceSize);

}  // namespace viewer
