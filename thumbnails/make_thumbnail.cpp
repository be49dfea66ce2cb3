#include "thumbnails/make_thumbnail.h"

#include <webp/decode.h>

#include "imaging/webp_decode.h"
#include "metadata/containers/image_format.h"
#include "thumbnails/area_reduce.h"
#include "thumbnails/thumbnail_codec.h"

namespace viewer {

std::atomic<std::uint64_t>& thumbnailDecodes() {
    static std::atomic<std::uint64_t> count{0};
    return count;
}

WebpImage makeThumbnail(std::span<const std::uint8_t> bytes, DecodeBudget& budget) {
    ++thumbnailDecodes();
    if (hasWebpSignature(bytes)) {
        // libwebp's rescaler averages the rows it drops as it decodes, so a
        // still image never exists at full size. An animation's first frame
        // is composed on its whole canvas first: that canvas is leased.
        DecodeBudget::Lease lease;
        WebPBitstreamFeatures features{};
        if (WebPGetFeatures(bytes.data(), bytes.size(), &features) == VP8_STATUS_OK && features.has_animation) {
            const ImageSize canvas = readWebpSize(bytes);
            lease = budget.acquire(std::uint64_t{canvas.width} * canvas.height * 4);
        }
        return decodeWebp(bytes, kThumbnailLongSide, kMaxDecodedBytes, kMaxAnimationFrames);
    }
    DecodeBudget::Lease lease;
    WebpImage decoded = decodeForThumbnail(bytes, kThumbnailLongSide, budget, lease);
    return fitByAreaAverage(std::move(decoded), kThumbnailLongSide);
}

}  // namespace viewer
