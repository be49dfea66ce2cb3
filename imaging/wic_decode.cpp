// Builds without the Windows Imaging Component (the native test build). There
// is no decoder for anything but WebP here, so every other file fails exactly as
// a file that WIC cannot read would fail on Windows.
#include "imaging/wic_decode.h"

#include <stdexcept>

namespace viewer {

WebpImage decodeWithWic(std::span<const std::uint8_t>, std::uint32_t, ImageSize*) {
    throw std::runtime_error(kUndecodableMessage);
}

}  // namespace viewer
