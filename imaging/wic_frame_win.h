// The first frame of an image in memory, opened through the Windows Imaging
// Component: what the preview's decoder and the archive's thumbnails both start from.
#pragma once

#include <cstdint>
#include <span>

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include "imaging/webp_image.h"

namespace viewer {

struct WicFrame {
    Microsoft::WRL::ComPtr<IWICImagingFactory> factory;
    // The decoder holds the stream over the caller's bytes, which must outlive it.
    Microsoft::WRL::ComPtr<IWICBitmapDecoder> decoder;
    Microsoft::WRL::ComPtr<IWICBitmapFrameDecode> frame;
    UINT width = 0;
    UINT height = 0;
};

// Multi-frame files (TIFF pages, GIF frames) give their first frame. The calling
// thread must have COM initialised. Raises std::runtime_error with
// kUndecodableMessage when WIC cannot read the bytes.
WicFrame openWicFirstFrame(std::span<const std::uint8_t> bytes);

// Tested on the stored size, before any scaling: WIC's decoders may hold the
// whole frame while a scaler or converter reads it.
inline bool exceedsDisplayLimits(UINT width, UINT height) {
    return width == 0 || height == 0 || width > kMaxImageDimension || height > kMaxImageDimension ||
           std::uint64_t{width} * height * 4 > kMaxDecodedBytes;
}

}  // namespace viewer
