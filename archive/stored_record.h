// What the index keeps of one image beyond its search fields (the embedded
// texts, the text a further reader read its information from, the sidecar
// the information came from, the error),
// and the image's metadata made again from both.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "archive/search_fields.h"
#include "metadata/image_metadata.h"

namespace viewer {

// Packed (zlib) for the index.
std::string packStoredTexts(const std::optional<ImageMetadata>& meta, std::string_view error);

// The image's metadata as it was read, or the error it was read with.
struct StoredImage {
    std::optional<ImageMetadata> meta;
    std::optional<std::u16string> error;
};
// Raises std::runtime_error on damaged bytes.
StoredImage storedImage(const SearchFields& fields, std::string_view packedTexts);

}  // namespace viewer
