#include "imaging/wic_frame_win.h"

#include <stdexcept>

#include "imaging/wic_decode.h"

namespace viewer {

namespace {

void check(HRESULT hr) {
    if (FAILED(hr)) throw std::runtime_error(kUndecodableMessage);
}

}  // namespace

WicFrame openWicFirstFrame(std::span<const std::uint8_t> bytes) {
    WicFrame out;
    check(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&out.factory)));
    Microsoft::WRL::ComPtr<IWICStream> stream;
    check(out.factory->CreateStream(&stream));
    // The stream only reads the buffer; the file limits keep its size within a DWORD.
    check(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())));
    check(out.factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &out.decoder));
    check(out.decoder->GetFrame(0, &out.frame));
    check(out.frame->GetSize(&out.width, &out.height));
    return out;
}

}  // namespace viewer
