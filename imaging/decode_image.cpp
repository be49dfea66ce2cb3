#include "imaging/decode_image.h"

#include <vector>

#include "core/file_reader.h"
#include "imaging/webp_decode.h"
#include "imaging/wic_decode.h"
#include "metadata/containers/image_format.h"

namespace viewer {

WebpImage decodeImage(const std::u16string& path, std::uint32_t maxDimension, ImageSize* sourceSize) {
    // Read once and decode from memory, so no file handle is held while decoding.
    const std::vector<std::uint8_t> bytes = readFileBytes(path, kMaxImageFileBytes);
    return decodeImageFromBytes(bytes, maxDimension, sourceSize);
}

WebpImage decodeImageFromBytes(std::span<const std::uint8_t> bytes, std::uint32_t maxDimension, ImageSize* sourceSize) {
    if (!hasWebpSignature(bytes)) return decodeWithWic(bytes, maxDimension, sourceSize);

    // The stored size is reported even when a limit refuses the image below.
    if (sourceSize) *sourceSize = readWebpSize(bytes);
    const std::uint32_t webpMaxDimension = maxDimension == 0 ? kMaxImageDimension : maxDimension;
    return decodeWebp(bytes, webpMaxDimension, kMaxDecodedBytes, kMaxAnimationFrames);
}

}  // namespace viewer
