#include "imaging/display_bitmap.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace viewer {

DisplayBitmap makeDisplayBitmap(const WebpImage& image) {
    // A record whose buffer does not hold its rows cannot fill the section; it
    // gets the same message rather than a read past its end.
    const std::uint64_t bytes = std::uint64_t{image.width} * 4 * image.height;
    if (image.stride != std::uint64_t{image.width} * 4 || image.pixels.size() != bytes)
        throw std::runtime_error(kDisplayBitmapFailedMessage);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(image.width);
    // A negative height makes the rows top-down, the order of WebpImage.
    info.bmiHeader.biHeight = -static_cast<LONG>(image.height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    DisplayBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) throw std::runtime_error(kDisplayBitmapFailedMessage);
    // A 32-bit section has no row padding, so its rows are exactly `stride` bytes.
    std::memcpy(bits, image.pixels.data(), image.pixels.size());
    return bitmap;
}

}  // namespace viewer
