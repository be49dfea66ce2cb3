#include "metadata/containers/byte_cursor.h"
#include "metadata/containers/exif_user_comment.h"
#include "metadata/containers/image_format.h"

namespace viewer {

std::optional<std::vector<std::uint8_t>> readWebpUserComment(std::span<const std::uint8_t> bytes) {
    // The RIFF size is unused: the walk is bounded by the data.
    ByteCursor file{bytes, kRiffHeaderBytes};
    while (remaining(file) >= 8) {
        const auto id = *readBytes(file, 4);
        const std::uint32_t size = *readU32Le(file);
        const auto data = take(file, size);
        if (!data) return std::nullopt;
        if (!bytesEqual(id, "EXIF")) {
            // RIFF chunks are padded to an even size.
            if (size % 2 != 0 && !skip(file, 1)) return std::nullopt;
            continue;
        }
        // Only the first EXIF chunk counts, whatever it holds. Some writers put
        // the JPEG APP1 header in front of the TIFF structure, some do not.
        auto tiff = rest(*data);
        if (startsWith(tiff, kExifHeader)) tiff = tiff.subspan(kExifHeader.size());
        const auto comment = findTiffUserComment(tiff);
        if (!comment) return std::nullopt;
        return std::vector<std::uint8_t>(comment->begin(), comment->end());
    }
    return std::nullopt;
}

}  // namespace viewer
