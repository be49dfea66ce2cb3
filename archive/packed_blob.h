// Records kept zlib-compressed in the index: the text's length, then its
// deflated bytes.
#pragma once

#include <string>
#include <string_view>

namespace viewer {

std::string packBlob(std::string_view bytes);
// Raises std::runtime_error when the bytes are not such a blob.
std::string unpackBlob(std::string_view packed);

}  // namespace viewer
