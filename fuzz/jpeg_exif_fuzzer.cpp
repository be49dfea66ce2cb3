// The JPEG segment walk, the TIFF/IFD search and decodeUserComment. The same
// bytes are also read as a bare TIFF structure and as raw UserComment bytes,
// so one run reaches every layer even when the outer layers do not match.
#include "fuzz/fuzz_support.h"
#include "metadata/containers/exif_user_comment.h"
#include "metadata/containers/jpeg_parts.h"
#include "metadata/containers/jpeg_segments.h"
#include "metadata/containers/embedded_text.h"

namespace {

bool inside(std::span<const std::uint8_t> part, std::span<const std::uint8_t> whole) {
    return part.data() >= whole.data() && part.size() <= whole.size() &&
           static_cast<std::size_t>(part.data() - whole.data()) <= whole.size() - part.size();
}

void checkDecoded(const std::optional<std::u16string>& text) {
    if (!text) return;
    FUZZ_CHECK(!text->empty());
    FUZZ_CHECK(text->back() != u'\0' && text->back() != u' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    const auto bytes = fuzz::bytesOf(data, size);

    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
        if (const auto tiff = readJpegExifTiff(MemoryByteSource(bytes))) {
            FUZZ_CHECK(tiff->size() + 10 <= size);  // SOI, marker, length and "Exif\0\0" around it
            checkDecoded(decodeTiffUserComment(*tiff));
        }
    }
    if (const auto comment = findTiffUserComment(bytes)) {
        FUZZ_CHECK(inside(*comment, bytes));
        FUZZ_CHECK(comment->size() > 4 && comment->size() <= kMaxTextUnits);
    }
    checkDecoded(decodeUserComment(bytes));
    return 0;
}
