#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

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

// The file as a stream for the imaging component, read at offsets where the
// component asks: it reads the segments it needs, not the whole file. A read
// the file fails (cut short meanwhile) is kept, so that its message, not the
// imaging component's failure, is what the caller sees.
class SourceStream final : public IStream {
public:
    explicit SourceStream(const ByteSource& source) : source_(source) {}
    SourceStream(const SourceStream&) = delete;
    SourceStream& operator=(const SourceStream&) = delete;

    // The stream lives on the reader's stack, after every interface that
    // holds it, so it counts references without freeing itself.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
            *out = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }

    // As the imaging component's own stream over memory: a read at the end
    // gives what is left and succeeds.
    HRESULT STDMETHODCALLTYPE Read(void* into, ULONG count, ULONG* done) override {
        if (done) *done = 0;
        if (!into) return STG_E_INVALIDPOINTER;
        const std::uint64_t size = source_.size();
        const ULONG n = position_ >= size ? 0 : static_cast<ULONG>(std::min<std::uint64_t>(count, size - position_));
        try {
            source_.readAt(position_, std::span(static_cast<std::uint8_t*>(into), n));
        } catch (const std::runtime_error& e) {
            readError_ = e.what();
            return STG_E_READFAULT;
        }
        position_ += n;
        if (done) *done = n;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        std::int64_t base = 0;
        if (origin == STREAM_SEEK_CUR) base = static_cast<std::int64_t>(position_);
        else if (origin == STREAM_SEEK_END) base = static_cast<std::int64_t>(source_.size());
        else if (origin != STREAM_SEEK_SET) return STG_E_INVALIDFUNCTION;
        const std::int64_t target = base + move.QuadPart;
        if (target < 0 || static_cast<std::uint64_t>(target) > source_.size()) return E_INVALIDARG;
        position_ = static_cast<std::uint64_t>(target);
        if (newPosition) newPosition->QuadPart = position_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = source_.size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

    // A failed call of the imaging component: the file's read failure when
    // there was one, its own message otherwise.
    void check(HRESULT hr) const {
        if (!readError_.empty()) throw std::runtime_error(readError_);
        if (FAILED(hr)) throw std::runtime_error(kJpegUnreadableMessage);
    }

private:
    const ByteSource& source_;
    std::uint64_t position_ = 0;
    ULONG references_ = 0;
    std::string readError_;
};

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

std::optional<std::u16string> readJpegUserComment(const ByteSource& jpeg,
                                                  const std::optional<std::vector<std::uint8_t>>& exifTiff) {
    // Declared before every interface that may hold it, so it outlives them.
    SourceStream stream(jpeg);
    ComRef<IWICImagingFactory> factory;
    stream.check(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(factory.put())));
    ComRef<IWICBitmapDecoder> decoder;
    stream.check(factory->CreateDecoderFromStream(&stream, nullptr, WICDecodeMetadataCacheOnDemand, decoder.put()));
    ComRef<IWICBitmapFrameDecode> frame;
    stream.check(decoder->GetFrame(0, frame.put()));
    ComRef<IWICMetadataQueryReader> reader;
    stream.check(frame->GetMetadataQueryReader(reader.put()));

    std::optional<std::u16string> text = queryUserComment(reader.get());
    stream.check(S_OK);
    if (text) return text;
    // Wine's imaging component exposes no JPEG EXIF at all (every query answers
    // "property not found"), so when the queries give no text the Exif segment
    // is read directly, with the same IFD walk and decoding as for WebP.
    if (!exifTiff) return std::nullopt;
    return decodeTiffUserComment(*exifTiff);
}

}  // namespace viewer
