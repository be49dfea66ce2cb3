// readWebpUserComment and decodeUserComment over a RIFF/WebP file in memory.
#include "fuzz/fuzz_support.h"
#include "metadata/containers/byte_cursor.h"
#include "metadata/containers/exif_user_comment.h"
#include "metadata/image_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    const auto bytes = fuzz::bytesOf(data, size);
    // The entry hands only files with the RIFF/WEBP signature to this reader.
    if (size < 12 || !startsWith(bytes, "RIFF") || !bytesEqual(bytes.subspan(8, 4), "WEBP")) return 0;
    const auto raw = readWebpUserComment(bytes);
    if (!raw) return 0;
    // The comment is a copy of bytes that lie inside the file.
    FUZZ_CHECK(raw->size() > 4 && raw->size() <= kMaxTextUnits && raw->size() <= size);
    if (const auto text = decodeUserComment(*raw)) {
        FUZZ_CHECK(!text->empty());
        FUZZ_CHECK(text->back() != u'\0' && text->back() != u' ');
    }
    return 0;
}
