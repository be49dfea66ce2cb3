#include <stdexcept>

#include <windows.h>
#include <wincodec.h>

#include "metadata/containers/exif_user_comment.h"
#include "metadata/containers/user_comment_variant_win.h"

namespace viewer {

namespace {

constexpr const char* kJpegUnreadableMessage = "JPEGの情報を読み取れません。";

// The UserComment of the Exif IFD: first as the JPEG decoder's APP1 block
// names it, then by the shorter path some metadata handlers answer to.
constexpr const wchar_t* kUserCommentQueries[] = {
    L"/app1/ifd/exif/{ushort=37510}",
    L"/ifd/exif/{ushort=37510}",
};

// Owns one COM interface pointer; put() hands out the slot for an out-parameter.
template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() { reset(); }
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T** put() {
        reset();
        return &ptr_;
    }
    void reset() {
        if (ptr_) ptr_->Release();
        ptr_ = nullptr;
    }

private:
    T* ptr_ = nullptr;
};

struct ScopedPropVariant {
    PROPVARIANT value;
    ScopedPropVariant() { PropVariantInit(&value); }
    ScopedPropVariant(const ScopedPropVariant&) = delete;
    ScopedPropVariant& operator=(const ScopedPropVariant&) = delete;
    ~ScopedPropVariant() { PropVariantClear(&value); }
};

void check(HRESULT hr) {
    if (FAILED(hr)) throw std::runtime_error(kJpegUnreadableMessage);
}

std::optional<std::u16string> queryUserComment(IWICMetadataQueryReader* reader) {
    for (const wchar_t* query : kUserCommentQueries) {
        ScopedPropVariant value;
        // A failing query (usually "property not found") is not an error.
        if (FAILED(reader->GetMetadataByName(query, &value.value))) continue;
        if (auto text = userCommentFromVariant(value.value)) return text;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::u16string> readJpegUserComment(std::span<const std::uint8_t> bytes) {
    ComRef<IWICImagingFactory> factory;
    check(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                           reinterpret_cast<void**>(factory.put())));
    ComRef<IWICStream> stream;
    check(factory->CreateStream(stream.put()));
    // The stream only reads the buffer; the file limit keeps the size within a DWORD.
    check(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())));
    ComRef<IWICBitmapDecoder> decoder;
    check(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.put()));
    ComRef<IWICBitmapFrameDecode> frame;
    check(decoder->GetFrame(0, frame.put()));
    ComRef<IWICMetadataQueryReader> reader;
    check(frame->GetMetadataQueryReader(reader.put()));

    if (auto text = queryUserComment(reader.get())) return text;
    // Wine's imaging component exposes no JPEG EXIF at all (every query answers
    // "property not found"), so when the queries give no text the Exif segment
    // is read directly, with the same IFD walk and decoding as for WebP.
    return readJpegUserCommentDirect(bytes);
}

}  // namespace viewer
