/*
 * Copies the undecoded UserComment bytes out of a WebP's EXIF TIFF data, so the result does not
 * depend on that data's lifetime.
 */
#include "metadata/containers/exif_user_comment.h"
#include "metadata/containers/riff_chunks.h"

namespace viewer {

std::optional<std::vector<std::uint8_t>> readWebpUserComment(const ByteSource& webp) {
    const auto tiff = readWebpExifTiff(webp);
    if (!tiff) return std::nullopt;
    const auto comment = findTiffUserComment(*tiff);
    if (!comment) return std::nullopt;
    return std::vector<std::uint8_t>(comment->begin(), comment->end());
}

}  // namespace viewer
