// The entry of the metadata subsystem: an image file in, its texts and parsed
// generation information out.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/byte_source.h"
#include "metadata/image_metadata.h"

namespace viewer {

// Opens the file (at most kMaxImageFileBytes) and reads it as below. Raises
// std::runtime_error with the user-facing message when the file cannot be read
// or is not a PNG, WebP or JPEG file. On Windows the calling thread must have
// initialised COM (the JPEG reader uses the imaging component).
ImageMetadata readImageMetadata(std::u16string_view path);

// The same over a file already open (a FileReader) or any other source of
// bytes at offsets. A source that fails a read raises its message (for a file
// cut short, the read-failure message).
ImageMetadata readImageMetadata(const ByteSource& source);

// The same over a whole file already in memory; the format is told from the
// leading bytes alone.
ImageMetadata readImageMetadataFromBytes(std::span<const std::uint8_t> bytes);

}  // namespace viewer
