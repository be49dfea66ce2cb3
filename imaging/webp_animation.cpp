// The first frame of an animated WebP. libwebp's animation decoder composes
// frames on a canvas of the full stored size (it has no scaling), so a preview
// is made from that canvas afterwards.
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <webp/demux.h>

#include "imaging/resize_bilinear.h"
#include "imaging/scaled_size.h"
#include "imaging/webp_paths.h"

namespace viewer {

namespace {

constexpr const char* kAbiMismatchMessage = "WebP animation decoder ABI mismatch";
constexpr const char* kInvalidAnimationMessage = "invalid animated WebP image";
constexpr const char* kLimitsMessage = "animated WebP dimensions or frame count exceed limit";
constexpr const char* kCanvasBudgetMessage = "animated WebP canvas exceeds budget";
constexpr const char* kFrameBudgetMessage = "animated WebP frames exceed budget";
constexpr const char* kFrameFailedMessage = "animated WebP frame decode failed";

// The scaled row must fit the 32-bit stride of WebpImage.
constexpr std::uint64_t kMaxRowBytes = 0xFFFF'FFFF;

struct AnimDecoderDelete {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};
using AnimDecoder = std::unique_ptr<WebPAnimDecoder, AnimDecoderDelete>;

// Creating the animation decoder also indexes every frame of the file, before
// the frame count can be asked: a 128 MiB file of minimal frame chunks would
// make it hold millions of entries. The frame chunks are counted first, so
// more than frameLimit of them is refused before any of that work.
void checkFrameCount(std::span<const std::uint8_t> bytes, std::uint32_t frameLimit) {
    // Top-level chunks after "RIFF", size, "WEBP": fourcc, little-endian size,
    // data, pad byte. A cut chunk ends the count; libwebp judges the rest.
    constexpr std::size_t kRiffHeaderBytes = 12;
    constexpr std::size_t kChunkHeaderBytes = 8;
    std::uint32_t frames = 0;
    for (std::size_t pos = kRiffHeaderBytes; pos <= bytes.size() && bytes.size() - pos >= kChunkHeaderBytes;) {
        const std::uint8_t* chunk = bytes.data() + pos;
        const std::uint64_t size = chunk[4] | (chunk[5] << 8) | (chunk[6] << 16) | (std::uint64_t{chunk[7]} << 24);
        if (std::memcmp(chunk, "ANMF", 4) == 0 && ++frames > frameLimit) throw std::runtime_error(kLimitsMessage);
        const std::uint64_t advance = kChunkHeaderBytes + size + (size & 1);
        if (advance > bytes.size() - pos) break;
        pos += static_cast<std::size_t>(advance);
    }
}

}  // namespace

WebpImage decodeAnimatedWebp(std::span<const std::uint8_t> bytes, std::uint32_t maxDimension,
                             std::uint64_t byteBudget, std::uint32_t frameLimit) {
    // The options initialiser passes the header's WEBP_DEMUX_ABI_VERSION.
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) throw std::runtime_error(kAbiMismatchMessage);
    options.color_mode = MODE_bgrA;
    options.use_threads = 1;

    // Creating the animation decoder allocates two canvases of the stored size
    // before its info can be asked. The canvas size is in the file header too,
    // so an over-budget canvas is refused first, with the same message, and one
    // decoding never takes more than the pixel budget.
    const WebPBitstreamFeatures header = checkedWebpFeatures(bytes);
    if (std::uint64_t{static_cast<std::uint32_t>(header.width)} * static_cast<std::uint32_t>(header.height) * 4 >
        byteBudget)
        throw std::runtime_error(kCanvasBudgetMessage);

    checkFrameCount(bytes, frameLimit);
    const WebPData data{bytes.data(), bytes.size()};
    const AnimDecoder decoder(WebPAnimDecoderNew(&data, &options));
    if (!decoder) throw std::runtime_error(kInvalidAnimationMessage);

    WebPAnimInfo info{};
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || info.canvas_width == 0 || info.canvas_height == 0 ||
        info.canvas_width > kMaxImageDimension || info.canvas_height > kMaxImageDimension || info.frame_count == 0 ||
        info.frame_count > frameLimit)
        throw std::runtime_error(kLimitsMessage);

    // Only the first frame is decoded, but on the full canvas.
    const std::uint64_t canvasBytes = std::uint64_t{info.canvas_width} * info.canvas_height * 4;
    if (canvasBytes > byteBudget) throw std::runtime_error(kCanvasBudgetMessage);

    const ImageSize size = scaledSize(info.canvas_width, info.canvas_height, maxDimension);
    const std::uint64_t rowBytes = std::uint64_t{size.width} * 4;
    if (rowBytes > kMaxRowBytes || rowBytes * size.height > byteBudget) throw std::runtime_error(kFrameBudgetMessage);


    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rowBytes * size.height));
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas)
        throw std::runtime_error(kFrameFailedMessage);
    // The canvas belongs to the decoder and stays valid until it is deleted.
    resizeBilinear({canvas, static_cast<std::size_t>(canvasBytes)}, info.canvas_width, info.canvas_height, pixels,
                   size.width, size.height);

    WebpImage image;
    image.width = size.width;
    image.height = size.height;
    image.stride = static_cast<std::uint32_t>(rowBytes);
    // The animation info carries no alpha flag; the bitstream features do.
    image.bitsPerPixel = header.has_alpha ? 32 : 24;
    image.pixels = std::move(pixels);
    image.frameDurations = {0};
    image.loopCount = 0;
    return image;
}

}  // namespace viewer
