// A still WebP, decoded by libwebp straight into our buffer. For a preview the
// decoder's own rescaler shrinks the rows as they are produced, so the
// full-size pixels of a large image are never held.
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include <webp/decode.h>

#include "imaging/scaled_size.h"
#include "imaging/webp_paths.h"

namespace viewer {

namespace {

constexpr const char* kAbiMismatchMessage = "WebP decoder ABI mismatch";
constexpr const char* kAnimatedMessage = "animated WebP requires animation decoder";
constexpr const char* kBudgetMessage = "WebP decoded image exceeds budget";
constexpr const char* kDecodeFailedMessage = "WebP decode failed";

// libwebp takes the output stride as an int.
constexpr std::uint64_t kMaxRowBytes = std::numeric_limits<std::int32_t>::max();

// Releases whatever libwebp attached to the output; with external memory that
// is nothing of ours, but the call is the decoder's contract on every path.
class DecoderOutput {
public:
    explicit DecoderOutput(WebPDecBuffer& buffer) : buffer_(buffer) {}
    DecoderOutput(const DecoderOutput&) = delete;
    DecoderOutput& operator=(const DecoderOutput&) = delete;
    ~DecoderOutput() { WebPFreeDecBuffer(&buffer_); }

private:
    WebPDecBuffer& buffer_;
};

}  // namespace

WebpImage decodeStillWebp(std::span<const std::uint8_t> bytes, std::uint32_t maxDimension, std::uint64_t byteBudget) {
    // WebPInitDecoderConfig passes the header's WEBP_DECODER_ABI_VERSION, so the
    // check is against the libwebp this program is built with.
    WebPDecoderConfig config{};
    if (!WebPInitDecoderConfig(&config)) throw std::runtime_error(kAbiMismatchMessage);

    checkFeatureStatus(WebPGetFeatures(bytes.data(), bytes.size(), &config.input));
    if (config.input.has_animation) throw std::runtime_error(kAnimatedMessage);
    checkWebpDimensions(config.input.width, config.input.height);

    const auto storedWidth = static_cast<std::uint32_t>(config.input.width);
    const auto storedHeight = static_cast<std::uint32_t>(config.input.height);
    const ImageSize size = scaledSize(storedWidth, storedHeight, maxDimension);
    if (size.width != storedWidth || size.height != storedHeight) {
        config.options.use_scaling = 1;
        config.options.scaled_width = static_cast<int>(size.width);
        config.options.scaled_height = static_cast<int>(size.height);
    }

    // The budget is that of the output, so a large image still decodes as a preview.
    const std::uint64_t rowBytes = std::uint64_t{size.width} * 4;
    if (rowBytes > kMaxRowBytes || rowBytes * size.height > byteBudget) throw std::runtime_error(kBudgetMessage);

    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rowBytes * size.height));
    config.output.colorspace = MODE_bgrA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels.data();
    config.output.u.RGBA.stride = static_cast<int>(rowBytes);
    config.output.u.RGBA.size = pixels.size();

    VP8StatusCode status;
    {
        DecoderOutput output(config.output);
        status = WebPDecode(bytes.data(), bytes.size(), &config);
    }
    if (status != VP8_STATUS_OK) throw std::runtime_error(kDecodeFailedMessage);

    WebpImage image;
    image.width = size.width;
    image.height = size.height;
    image.stride = static_cast<std::uint32_t>(rowBytes);
    image.bitsPerPixel = config.input.has_alpha ? 32 : 24;
    image.pixels = std::move(pixels);
    image.frameDurations = {0};
    image.loopCount = 0;
    return image;
}

}  // namespace viewer
