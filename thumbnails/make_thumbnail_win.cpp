// The Windows half of making a thumbnail: WIC decodes PNG and JPEG. A JPEG
// frame offers IWICBitmapSourceTransform, whose scaled copy is done in the
// DCT (1/2, 1/4, 1/8), so a large photo never exists at full size; other
// formats are decoded whole and reduced by area averaging. WIC's own
// IWICBitmapScaler is not used: Wine's picks the nearest pixel whatever
// interpolation is asked for.
#include "thumbnails/make_thumbnail.h"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include "imaging/wic_decode.h"
#include "imaging/wic_frame_win.h"
#include "thumbnails/wic_source_transform_win.h"

namespace viewer {

namespace {

using Microsoft::WRL::ComPtr;

// Besides our buffer WIC's PNG decoder keeps the whole frame it unpacked.
constexpr std::uint64_t kFullDecodeCopies = 2;

void check(HRESULT hr) {
    if (FAILED(hr)) throw std::runtime_error(kUndecodableMessage);
}

std::vector<std::uint8_t> pixelBuffer(std::uint64_t bytes) {
    try {
        return std::vector<std::uint8_t>(static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(kUndecodableMessage);
    }
}

WebpImage imageOf(UINT width, UINT height, std::vector<std::uint8_t> pixels) {
    WebpImage image;
    image.width = width;
    image.height = height;
    image.stride = width * 4;
    image.pixels = std::move(pixels);
    image.frameDurations = {0};
    return image;
}

// The JPEG decoder's scaled copy at the smallest size whose long side is
// still `longSide`; nothing when the frame does not offer it or would not
// shrink.
std::optional<WebpImage> scaledByCodec(IWICBitmapFrameDecode* frame, UINT width, UINT height, std::uint32_t longSide) {
    ComPtr<IWICBitmapSourceTransform> transform;
    if (FAILED(frame->QueryInterface(IID_PPV_ARGS(&transform)))) return std::nullopt;
    const UINT stored = std::max(width, height);
    for (UINT divisor : {8u, 4u, 2u}) {
        if (stored / divisor < longSide) continue;
        UINT w = (width + divisor - 1) / divisor;
        UINT h = (height + divisor - 1) / divisor;
        if (FAILED(transform->GetClosestSize(&w, &h)) || std::max(w, h) < longSide || w >= width || h >= height) continue;
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
        if (FAILED(transform->GetClosestPixelFormat(&format))) return std::nullopt;
        UINT channels = 0;
        if (format == GUID_WICPixelFormat32bppBGRA || format == GUID_WICPixelFormat32bppBGR || format == GUID_WICPixelFormat32bppPBGRA) channels = 4;
        else if (format == GUID_WICPixelFormat24bppBGR) channels = 3;
        else if (format == GUID_WICPixelFormat8bppGray) channels = 1;
        else return std::nullopt;
        const UINT stride = w * channels;
        std::vector<std::uint8_t> raw = pixelBuffer(std::uint64_t{stride} * h);
        if (FAILED(transform->CopyPixels(nullptr, w, h, &format, WICBitmapTransformRotate0, stride,
                                         static_cast<UINT>(raw.size()), raw.data()))) {
            return std::nullopt;
        }
        if (channels == 4) {
            // JPEG has no alpha: whatever the fourth byte holds, it is opaque.
            for (std::size_t i = 3; i < raw.size(); i += 4) raw[i] = 255;
            return imageOf(w, h, std::move(raw));
        }
        std::vector<std::uint8_t> bgra = pixelBuffer(std::uint64_t{w} * h * 4);
        for (std::size_t p = 0, n = std::size_t{w} * h; p < n; ++p) {
            for (int c = 0; c < 3; ++c) bgra[p * 4 + c] = raw[p * channels + (channels == 3 ? c : 0)];
            bgra[p * 4 + 3] = 255;
        }
        return imageOf(w, h, std::move(bgra));
    }
    return std::nullopt;
}

}  // namespace

WebpImage decodeForThumbnail(std::span<const std::uint8_t> bytes, std::uint32_t longSide, DecodeBudget& budget,
                             DecodeBudget::Lease& lease) {
    const WicFrame opened = openWicFirstFrame(bytes);
    const UINT width = opened.width;
    const UINT height = opened.height;
    // The display limits, tested on the stored size before anything is held.
    if (exceedsDisplayLimits(width, height)) throw std::runtime_error(kUndecodableMessage);

    GUID container{};
    if (SUCCEEDED(opened.decoder->GetContainerFormat(&container)) && container == GUID_ContainerFormatJpeg) {
        if (std::optional<WebpImage> scaled = scaledByCodec(opened.frame.Get(), width, height, longSide)) return std::move(*scaled);
    }

    const std::uint64_t frameBytes = std::uint64_t{width} * height * 4;
    lease = budget.acquire(frameBytes * kFullDecodeCopies);
    ComPtr<IWICFormatConverter> converter;
    check(opened.factory->CreateFormatConverter(&converter));
    check(converter->Initialize(opened.frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                WICBitmapPaletteTypeCustom));
    std::vector<std::uint8_t> pixels = pixelBuffer(frameBytes);
    check(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.size()), pixels.data()));
    return imageOf(width, height, std::move(pixels));
}

}  // namespace viewer
