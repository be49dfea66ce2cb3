// The first frame of an animated WebP. libwebp's animation decoder composes
// frames on a canvas of the full stored size (it has no scaling), so a preview
// is made from that canvas afterwards.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include <webp/demux.h>

#include "imaging/resize_bilinear.h"
#include "imaging/scaled_size.h"
#include "imaging/webp_paths.h"
#include "metadata/containers/byte_cursor.h"
#include "metadata/containers/image_format.h"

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
    // Top-level chunks after the RIFF header: fourcc, little-endian size, data,
    // pad byte. A frame chunk counts as soon as its header is there; a cut
    // chunk then ends the count, and libwebp judges the rest.
    ByteCursor file{bytes, kRiffHeaderBytes};
    std::uint32_t frames = 0;
    while (const auto fourcc = readBytes(file, 4)) {
        const auto size = readU32Le(file);
        if (!size) break;
        if (bytesEqual(*fourcc, "ANMF") && ++frames > frameLimit) throw std::runtime_error(kLimitsMessage);
        if (!skip(file, *size) || (*size % 2 != 0 && !skip(file, 1))) break;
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
