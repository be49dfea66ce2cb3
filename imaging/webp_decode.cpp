/*
 * Reads and checks WebP headers for the still and animated decoders, and sends a file to one or
 * the other by its animation flag. Status is tested before dimensions, as the features mean
 * nothing after a failed read.
 */
#include "imaging/webp_decode.h"

#include <stdexcept>

#include "imaging/webp_paths.h"

namespace viewer {

namespace {

constexpr const char* kInvalidWebpMessage = "invalid WebP image";
constexpr const char* kDimensionsMessage = "WebP dimensions exceed limit";

}  // namespace

void checkFeatureStatus(VP8StatusCode status) {
    if (status != VP8_STATUS_OK) throw std::runtime_error(kInvalidWebpMessage);
}

void checkWebpDimensions(int width, int height) {
    // The lower bound is tested first, so the cast to unsigned only sees positive values.
    const auto inRange = [](int side) { return side >= 1 && static_cast<std::uint32_t>(side) <= kMaxImageDimension; };
    if (!inRange(width) || !inRange(height)) throw std::runtime_error(kDimensionsMessage);
}

WebPBitstreamFeatures checkedWebpFeatures(std::span<const std::uint8_t> bytes) {
    WebPBitstreamFeatures features{};
    checkFeatureStatus(WebPGetFeatures(bytes.data(), bytes.size(), &features));
    checkWebpDimensions(features.width, features.height);
    return features;
}

// Skips the range check: a canvas 40000 wide is reported here, though decodeWebp refuses it.
ImageSize readWebpSize(std::span<const std::uint8_t> bytes) {
    WebPBitstreamFeatures features{};
    checkFeatureStatus(WebPGetFeatures(bytes.data(), bytes.size(), &features));
    // libwebp reports sides of 1 to 2^24 here; the decoders check the range.
    return {static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height)};
}

WebpImage decodeWebp(std::span<const std::uint8_t> bytes, std::uint32_t maxDimension, std::uint64_t byteBudget,
                     std::uint32_t frameLimit) {
    const WebPBitstreamFeatures features = checkedWebpFeatures(bytes);
    // Both decoders read the header again from the bytes; frameLimit matters only to this one.
    if (features.has_animation) return decodeAnimatedWebp(bytes, maxDimension, byteBudget, frameLimit);
    return decodeStillWebp(bytes, maxDimension, byteBudget);
}

}  // namespace viewer
