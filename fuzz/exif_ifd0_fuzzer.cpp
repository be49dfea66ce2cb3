// EXIF IFD0 strings and UserComments of a WebP or JPEG file held in memory:
// the TIFF structure is found as the readers find it, then walked.
#include "fuzz/fuzz_support.h"
#include "metadata/containers/embedded_text.h"
#include "metadata/containers/jpeg_parts.h"
#include "metadata/containers/exif_ifd0_texts.h"
#include "metadata/containers/exif_user_comment.h"
#include "metadata/containers/image_format.h"
#include "metadata/containers/jpeg_segments.h"
#include "metadata/containers/riff_chunks.h"

namespace {

void checkTexts(std::span<const std::uint8_t> tiff) {
    using namespace viewer;
    const ExifIfd0Texts texts = readExifIfd0Texts(tiff);
    for (const auto* text : {&texts.prompt, &texts.workflow, &texts.userComment}) {
        if (*text) FUZZ_CHECK((*text)->size() <= kMaxTextUnits);
    }
    if (texts.userComment) FUZZ_CHECK(!texts.userComment->empty());
    if (const auto comment = readExifUserCommentText(tiff)) FUZZ_CHECK(comment->size() <= kMaxTextUnits);

    // Read at offsets from a file (a large WebP EXIF chunk), the structure
    // gives exactly what it gives in memory.
    const MemoryByteSource file(tiff);
    const TiffBytes atOffsets(file, 0, tiff.size());
    const ExifIfd0Texts read = readExifIfd0Texts(atOffsets);
    FUZZ_CHECK(read.prompt == texts.prompt && read.workflow == texts.workflow && read.userComment == texts.userComment &&
               read.imageDescription == texts.imageDescription);
    FUZZ_CHECK(readExifUserCommentText(atOffsets) == readExifUserCommentText(tiff));
    FUZZ_CHECK(decodeTiffUserComment(atOffsets) == decodeTiffUserComment(tiff));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    const auto bytes = fuzz::bytesOf(data, size);
    const MemoryByteSource source(bytes);
    std::optional<std::vector<std::uint8_t>> tiff;
    switch (imageFormat(bytes)) {
    case ImageFormat::Webp: tiff = readWebpExifTiff(source); break;
    case ImageFormat::Jpeg: tiff = readJpegExifTiff(source); break;
    default: checkTexts(bytes); return 0;  // a bare TIFF structure
    }
    if (!tiff) return 0;
    FUZZ_CHECK(tiff->size() < size);
    checkTexts(*tiff);
    return 0;
}
