// The WIC half of making thumbnails, under Wine: PNG decoded whole within the
// budget and reduced by area, JPEG scaled by its decoder, and an image past
// the decoders' limits refused before anything is held.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include "core/com_apartment.h"
#include "tests/imaging/image_fixtures.h"
#include "thumbnails/make_thumbnail.h"

namespace viewer {
namespace {

using Microsoft::WRL::ComPtr;
using Bytes = std::vector<std::uint8_t>;

// Red rising from left to right, blue from top to bottom (R, G, B, A).
Bytes gradient(std::uint32_t width, std::uint32_t height) {
    Bytes rgba;
    rgba.reserve(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 255 / (width - 1)), 0,
                                     static_cast<std::uint8_t>(y * 255 / (height - 1)), 255});
        }
    }
    return rgba;
}

// The same picture as a JPEG, written by WIC's own encoder.
Bytes jpegOf(std::uint32_t width, std::uint32_t height) {
    const Bytes rgba = gradient(width, height);
    Bytes bgr;
    for (std::size_t i = 0; i < rgba.size(); i += 4) bgr.insert(bgr.end(), {rgba[i + 2], rgba[i + 1], rgba[i]});
    ComPtr<IWICImagingFactory> factory;
    EXPECT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)));
    ComPtr<IStream> stream;
    EXPECT_HRESULT_SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ComPtr<IWICBitmapEncoder> encoder;
    EXPECT_HRESULT_SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder));
    EXPECT_HRESULT_SUCCEEDED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache));
    ComPtr<IWICBitmapFrameEncode> frame;
    EXPECT_HRESULT_SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr));
    EXPECT_HRESULT_SUCCEEDED(frame->Initialize(nullptr));
    EXPECT_HRESULT_SUCCEEDED(frame->SetSize(width, height));
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    EXPECT_HRESULT_SUCCEEDED(frame->SetPixelFormat(&format));
    EXPECT_HRESULT_SUCCEEDED(frame->WritePixels(height, width * 3, static_cast<UINT>(bgr.size()), bgr.data()));
    EXPECT_HRESULT_SUCCEEDED(frame->Commit());
    EXPECT_HRESULT_SUCCEEDED(encoder->Commit());
    HGLOBAL memory = nullptr;
    EXPECT_HRESULT_SUCCEEDED(GetHGlobalFromStream(stream.Get(), &memory));
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(memory));
    Bytes file(bytes, bytes + GlobalSize(memory));
    GlobalUnlock(memory);
    return file;
}

// Channel `c` (B, G, R, A order) at a fraction of the width and height.
int channelAt(const WebpImage& image, double across, double down, int c) {
    const auto x = static_cast<std::uint32_t>(across * (image.width - 1));
    const auto y = static_cast<std::uint32_t>(down * (image.height - 1));
    return image.pixels[(std::size_t{y} * image.width + x) * 4 + c];
}

class ThumbnailWicTest : public ::testing::Test {
protected:
    ComApartment com_{ApartmentKind::Multithreaded};
};

TEST_F(ThumbnailWicTest, PngAndJpegKeepTheirPictureAtTheLongSide) {
    const struct {
        const char* name;
        Bytes file;
        std::uint32_t width, height;
    } cases[] = {
        {"png", test::rgbaPng(1024, 1536, gradient(1024, 1536)), 213, 320},
        {"jpeg", jpegOf(1600, 2400), 213, 320},
    };
    for (const auto& c : cases) {
        DecodeBudget budget;
        const WebpImage made = makeThumbnail(c.file, budget);
        EXPECT_EQ(made.width, c.width) << c.name;
        EXPECT_EQ(made.height, c.height) << c.name;
        // The gradients survive: red across, blue down (within JPEG's loss).
        EXPECT_NEAR(channelAt(made, 0.1, 0.5, 2), 26, 16) << c.name;
        EXPECT_NEAR(channelAt(made, 0.9, 0.5, 2), 230, 16) << c.name;
        EXPECT_NEAR(channelAt(made, 0.5, 0.1, 0), 26, 16) << c.name;
        EXPECT_NEAR(channelAt(made, 0.5, 0.9, 0), 230, 16) << c.name;
        EXPECT_EQ(budget.inFlight(), 0u) << c.name;
        std::printf("%s: full-size decode leased %llu bytes at most\n", c.name, static_cast<unsigned long long>(budget.peak()));
    }
}

TEST_F(ThumbnailWicTest, AnImagePastTheDecodersLimitsIsRefusedBeforeAnythingIsHeld) {
    DecodeBudget budget;
    // 40,000 pixels wide: over the largest dimension the decoders take.
    EXPECT_THROW(makeThumbnail(test::blankPng(40000, 8), budget), std::runtime_error);
    // 16,384 x 16,384: within the dimension, over 256 MiB of pixels.
    EXPECT_THROW(makeThumbnail(test::blankPng(16384, 16384), budget), std::runtime_error);
    EXPECT_EQ(budget.peak(), 0u);
}

}  // namespace
}  // namespace viewer
