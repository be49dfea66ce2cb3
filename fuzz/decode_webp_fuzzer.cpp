// The libwebp branch of decodeImage over bytes in memory, still and animated,
// with a small maximum dimension as for a preview.
#include "fuzz/fuzz_support.h"
#include "imaging/webp_decode.h"
#include "metadata/containers/image_format.h"

namespace {

// Keeps the pixel loop below to at most 64 x 64 = 4096 pixels per input.
constexpr std::uint32_t kPreviewDimension = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    const auto bytes = fuzz::bytesOf(data, size);
    if (!hasWebpSignature(bytes)) return 0;
    const std::initializer_list<std::string_view> messages = {
        "invalid WebP image",
        "WebP dimensions exceed limit",
        "WebP decoder ABI mismatch",
        "animated WebP requires animation decoder",
        "WebP decoded image exceeds budget",
        "WebP decode failed",
        "WebP animation decoder ABI mismatch",
        "invalid animated WebP image",
        "animated WebP dimensions or frame count exceed limit",
        "animated WebP canvas exceeds budget",
        "animated WebP frames exceed budget",
        "animated WebP frame decode failed",
    };
    // FUZZ_CHECK aborts rather than throws, so a failed check cannot end up in the catch. A
    // refusal here does not end the run: decoding is still tried on the same bytes.
    try {
        const ImageSize stored = readWebpSize(bytes);
        FUZZ_CHECK(stored.width >= 1 && stored.height >= 1);
    } catch (const std::runtime_error& error) {
        fuzz::requireKnownMessage(error, messages);
    }
    try {
        const WebpImage image = decodeWebp(bytes, kPreviewDimension, kMaxDecodedBytes, kMaxAnimationFrames);
        FUZZ_CHECK(image.width >= 1 && image.height >= 1);
        FUZZ_CHECK(image.width <= kPreviewDimension && image.height <= kPreviewDimension);
        // Rows take four bytes per pixel without padding, also when bitsPerPixel is 24: a 10 x 5
        // image has a stride of 40 and 200 bytes of pixels.
        FUZZ_CHECK(image.stride == image.width * 4);
        FUZZ_CHECK(image.pixels.size() == static_cast<std::size_t>(image.stride) * image.height);
        FUZZ_CHECK(image.bitsPerPixel == 32 || image.bitsPerPixel == 24);
        // An animated input that decodes must also come out as a single still frame.
        FUZZ_CHECK(image.frameDurations.size() == 1 && image.frameDurations[0] == 0 && image.loopCount == 0);
        // Premultiplied: no colour channel exceeds its alpha.
        for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
            // Alpha is the fourth byte. The size check above makes the length a multiple of 4, so
            // i + 3 stays inside. With alpha 128, a channel of 129 fails.
            const std::uint8_t alpha = image.pixels[i + 3];
            FUZZ_CHECK(image.pixels[i] <= alpha && image.pixels[i + 1] <= alpha && image.pixels[i + 2] <= alpha);
        }
    } catch (const std::runtime_error& error) {
        fuzz::requireKnownMessage(error, messages);
    }
    return 0;
}
