/*
 * Tells PNG, WebP and JPEG apart by their signature bytes; each test checks the size before it
 * indexes, so empty input comes out as Unsupported.
 */
#include "metadata/containers/image_format.h"

#include "metadata/containers/byte_cursor.h"

namespace viewer {

bool hasWebpSignature(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kRiffHeaderBytes && startsWith(bytes, "RIFF") && bytesEqual(bytes.subspan(8, 4), "WEBP");
}

ImageFormat imageFormat(std::span<const std::uint8_t> bytes) {
    // A PNG head of fewer than 8 bytes ends as Unsupported.
    if (bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 0x50) return ImageFormat::Png;
    if (hasWebpSignature(bytes)) return ImageFormat::Webp;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return ImageFormat::Jpeg;
    return ImageFormat::Unsupported;
}

}  // namespace viewer
