#include "metadata/containers/exif_user_comment.h"

namespace viewer {

// Without the Windows imaging component the JPEG's own Exif segment is read.
// The one difference from the Windows build: JPEG data that the imaging
// component could not open is refused there with "JPEGの情報を読み取れません。",
// while here it simply yields no UserComment.
std::optional<std::u16string> readJpegUserComment(const ByteSource&,
                                                  const std::optional<std::vector<std::uint8_t>>& exifTiff) {
    if (!exifTiff) return std::nullopt;
    return decodeTiffUserComment(*exifTiff);
}

}  // namespace viewer
