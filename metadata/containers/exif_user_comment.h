// The EXIF UserComment (tag 37510 in the Exif IFD) of WebP and JPEG files, where
// WebUI-style generators keep their generation text. The containers' walks
// (riff_chunks.h, jpeg_segments.h) read the TIFF structure from the file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_source.h"
#include "metadata/containers/tiff_bytes.h"

namespace viewer {

// What a JPEG APP1 segment starts with before its TIFF structure; some WebP
// writers put it in front of the EXIF chunk's TIFF structure too.
inline constexpr std::string_view kExifHeader{"Exif\0\0", 6};

// Raw UserComment bytes from the first EXIF chunk of a RIFF/WebP file. Never
// fails for content: any structural problem gives no result.
std::optional<std::vector<std::uint8_t>> readWebpUserComment(const ByteSource& webp);
inline std::optional<std::vector<std::uint8_t>> readWebpUserComment(std::span<const std::uint8_t> webp) {
    return readWebpUserComment(MemoryByteSource(webp));
}

// The decoded UserComment of a JPEG file, given the TIFF structure of its
// Exif segment as readJpegExifTiff found it. On Windows the imaging component
// reads the file first and raises "JPEGの情報を読み取れません。" for data it
// cannot open; `exifTiff` answers where its queries give no text. Elsewhere
// `exifTiff` alone answers. A missing or unreadable UserComment gives no result.
std::optional<std::u16string> readJpegUserComment(const ByteSource& jpeg,
                                                  const std::optional<std::vector<std::uint8_t>>& exifTiff);

// Text of raw UserComment bytes after their 8-byte character-code prefix
// (UNICODE, ASCII or undefined), trailing NULs and spaces removed; no result for
// other codes or an empty text.
std::optional<std::u16string> decodeUserComment(std::span<const std::uint8_t> bytes);

// The UserComment bytes inside a TIFF structure (IFD0 -> Exif IFD -> 37510);
// for one in memory, as a view into `tiff`.
std::optional<TiffPiece> findTiffUserComment(const TiffBytes& tiff);
std::optional<std::span<const std::uint8_t>> findTiffUserComment(std::span<const std::uint8_t> tiff);

// The decoded UserComment of a TIFF structure (findTiffUserComment, then
// decodeUserComment).
std::optional<std::u16string> decodeTiffUserComment(const TiffBytes& tiff);
std::optional<std::u16string> decodeTiffUserComment(std::span<const std::uint8_t> tiff);

}  // namespace viewer
