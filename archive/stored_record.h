// What the index keeps of one image beyond its search fields, and the
// tarnwick-info --json record made again from both: the embedded texts, the
// text a further reader read its information from, and the error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "archive/search_fields.h"
#include "metadata/image_metadata.h"

namespace viewer {

// Packed (zlib) for the index.
std::string packStoredTexts(const std::optional<ImageMetadata>& meta, std::string_view error);

// The JSON line tarnwick-info --json prints for the image, "path" the stored
// path: the generation information comes from the fields, the rest from the
// packed texts. Raises std::runtime_error on damaged bytes.
std::string storedRecordJson(const SearchFields& fields, std::string_view packedTexts);

// The image's metadata as it was read, or the error it was read with.
struct StoredImage {
    std::optional<ImageMetadata> meta;
    std::optional<std::u16string> error;
};
StoredImage storedImage(const SearchFields& fields, std::string_view packedTexts);

}  // namespace viewer
