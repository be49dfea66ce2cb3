/*
 * Turns premultiplied BGRA pixels into a WebP blob and back. Encoding works on a straight-alpha
 * copy, so the caller's image stays unchanged, and returns the bytes in a string. Decoding passes
 * on the thumbnail's side and byte limits.
 */
#include "thumbnails/thumbnail_codec.h"

#include <stdexcept>
#include <vector>

#include <webp/encode.h>

#include "imaging/webp_decode.h"

namespace viewer {

namespace {

// A thumbnail's pixels: 320 x 320 x 4 at most.
constexpr std::uint64_t kThumbnailBytes = std::uint64_t{kThumbnailLongSide} * kThumbnailLongSide * 4;

// Frees libwebp's buffer on each way out, the throw included.
struct WebpMemory {
    std::uint8_t* bytes = nullptr;
    ~WebpMemory() { WebPFree(bytes); }
};

}  // namespace

std::string encodeThumbnail(const WebpImage& image) {
    // With too few pixels the copy below would read past the end.
    if (!image.width || !image.height || image.pixels.size() < std::size_t{image.width} * image.height * 4) {
        throw std::runtime_error("WebP encode failed");
    }
    // WebP keeps straight alpha; the decoders give premultiplied colour.
    std::vector<std::uint8_t> straight(image.pixels.begin(), image.pixels.begin() + std::size_t{image.width} * image.height * 4);
    for (std::size_t i = 0; i < straight.size(); i += 4) {
        const unsigned alpha = straight[i + 3];
        // Opaque pixels need no change, and zero alpha would divide by zero.
        if (alpha == 255 || alpha == 0) continue;
        // Rounds to nearest: colour 64 at alpha 128 gives 16384 / 128 = 128. Colour above alpha
        // would pass 255, hence the cap.
        for (int c = 0; c < 3; ++c) straight[i + c] = static_cast<std::uint8_t>(std::min(255u, (straight[i + c] * 255u + alpha / 2) / alpha));
    }
    WebpMemory out;
    const std::size_t size = WebPEncodeBGRA(straight.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                                            static_cast<int>(image.width * 4), kThumbnailQuality, &out.bytes);
    if (size == 0 || !out.bytes) throw std::runtime_error("WebP encode failed");
    return std::string(reinterpret_cast<const char*>(out.bytes), size);
}

WebpImage decodeThumbnail(std::span<const std::uint8_t> webp) {
    return decodeWebp(webp, kThumbnailLongSide, kThumbnailBytes, 1);
}

}  // namespace viewer
