// The EXIF UserComment (tag 37510 in the Exif IFD) of WebP and JPEG files, where
// WebUI-style generators keep their generation text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

// What a JPEG APP1 segment starts with before its TIFF structure; some WebP
// writers put it in front of the EXIF chunk's TIFF structure too.
inline constexpr std::string_view kExifHeader{"Exif\0\0", 6};

// Raw UserComment bytes from the first EXIF chunk of a RIFF/WebP file held in
// memory. Never fails: any structural problem gives no result.
std::optional<std::vector<std::uint8_t>> readWebpUserComment(std::span<const std::uint8_t> bytes);

// The decoded UserComment of a JPEG file held in memory. On Windows through the
// imaging component, which raises "JPEGの情報を読み取れません。" for data it cannot
// open; a missing or unreadable UserComment gives no result.
std::optional<std::u16string> readJpegUserComment(std::span<const std::uint8_t> bytes);

// Text of raw UserComment bytes after their 8-byte character-code prefix
// (UNICODE, ASCII or undefined), trailing NULs and spaces removed; no result for
// other codes or an empty text.
std::optional<std::u16string> decodeUserComment(std::span<const std::uint8_t> bytes);

// The UserComment bytes inside a TIFF structure (IFD0 -> Exif IFD -> 37510),
// as a view into `tiff`.
std::optional<std::span<const std::uint8_t>> findTiffUserComment(std::span<const std::uint8_t> tiff);

// The TIFF structure of the first APP1 "Exif\0\0" segment before the JPEG's
// scan data, as a view into `jpeg`.
std::optional<std::span<const std::uint8_t>> findJpegExifTiff(std::span<const std::uint8_t> jpeg);

// Decoded UserComment of a JPEG found by walking its own segments and EXIF
// structure, without the imaging component.
std::optional<std::u16string> readJpegUserCommentDirect(std::span<const std::uint8_t> jpeg);

}  // namespace viewer
