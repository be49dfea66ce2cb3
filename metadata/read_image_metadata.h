// The entry of the metadata subsystem: an image file in, its texts and parsed
// generation information out.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "metadata/image_metadata.h"

namespace viewer {

// Loads the file (at most kMaxImageFileBytes) and reads it as below. Raises
// std::runtime_error with the user-facing message when the file cannot be read
// or is not a PNG, WebP or JPEG file. On Windows the calling thread must have
// initialised COM (the JPEG reader uses the imaging component).
ImageMetadata readImageMetadata(std::u16string_view path);

// The same for a caller that reads many files on several threads at once:
// files below `mapFromBytes` are read into a buffer rather than mapped, since
// mappings made and removed on many threads wait on each other. The result and
// every message are those of readImageMetadata(path).
ImageMetadata readImageMetadata(std::u16string_view path, std::size_t mapFromBytes);

// The same over a whole file already in memory; the format is told from the
// leading bytes alone.
ImageMetadata readImageMetadataFromBytes(std::span<const std::uint8_t> bytes);

}  // namespace viewer
