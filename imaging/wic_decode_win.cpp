/*
 * Turns an image held in memory into top-down premultiplied BGRA rows by chaining WIC sources: the
 * first frame, a scaler when the size must change, then a format converter. Setting up the chain
 * moves no pixels; CopyPixels at the end pulls them through every stage. Failed WIC calls all
 * surface as the one undecodable message, while an oversized frame gets its own.
 */
#include "imaging/wic_decode.h"

#include <new>
#include <stdexcept>
#include <vector>

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include "imaging/scaled_size.h"
#include "imaging/wic_frame_win.h"

namespace viewer {

namespace {

using Microsoft::WRL::ComPtr;

constexpr const char* kTooLargeMessage = "画像サイズが表示上限を超えています（展開後256MBまで）。";

void check(HRESULT hr) {
    if (FAILED(hr)) throw std::runtime_error(kUndecodableMessage);
}

}  // namespace

WebpImage decodeWithWic(std::span<const std::uint8_t> bytes, std::uint32_t maxDimension, ImageSize* sourceSize) {
    // Keeps the factory, decoder and frame alive until the function returns. The pointer taken
    // from it below is borrowed, and the pull at the end still reads the caller's bytes.
    const WicFrame opened = openWicFirstFrame(bytes);
    const UINT storedWidth = opened.width;
    const UINT storedHeight = opened.height;
    IWICImagingFactory* factory = opened.factory.Get();

    if (sourceSize) *sourceSize = {storedWidth, storedHeight};
    if (exceedsDisplayLimits(storedWidth, storedHeight)) throw std::runtime_error(kTooLargeMessage);

    // The scaler pulls rows from the frame as it produces its own, so a preview
    // never needs a full-size buffer of ours.
    ComPtr<IWICBitmapSource> source = opened.frame;
    const ImageSize size = scaledSize(storedWidth, storedHeight, maxDimension);
    if (size.width != storedWidth || size.height != storedHeight) {
        ComPtr<IWICBitmapScaler> scaler;
        check(factory->CreateBitmapScaler(&scaler));
        check(scaler->Initialize(source.Get(), size.width, size.height, WICBitmapInterpolationModeFant));
        // source now holds its own reference, so the scaler outlives this block.
        source = scaler;
    }

    ComPtr<IWICFormatConverter> converter;
    check(factory->CreateFormatConverter(&converter));
    check(converter->Initialize(source.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                WICBitmapPaletteTypeCustom));

    // Within the 256 MiB limit above, so the row and buffer sizes fit a UINT.
    const UINT stride = size.width * 4;
    const UINT bufferBytes = stride * size.height;
    std::vector<std::uint8_t> pixels;
    try {
        pixels.resize(bufferBytes);
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported like an unreadable image, so callers meet only
        // std::runtime_error here.
        throw std::runtime_error(kUndecodableMessage);
    }
    // A null rectangle means the whole image. Damage in the pixel data may show only now, after
    // the header was read without error.
    check(converter->CopyPixels(nullptr, stride, bufferBytes, pixels.data()));

    WebpImage image;
    image.width = size.width;
    image.height = size.height;
    image.stride = stride;
    image.bitsPerPixel = 32;
    image.pixels = std::move(pixels);
    image.frameDurations = {0};
    image.loopCount = 0;
    return image;
}

}  // namespace viewer
