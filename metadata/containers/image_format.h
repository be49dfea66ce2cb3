// The format of an image file, told from its leading bytes alone; a file name
// extension is never consulted. The metadata reader and the decoder both ask
// here, so a file is the same format to both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace viewer {

// "RIFF", a 4-byte size, "WEBP"; the chunks follow.
inline constexpr std::size_t kRiffHeaderBytes = 12;

// The leading bytes imageFormat looks at.
inline constexpr std::size_t kImageFormatHeadBytes = kRiffHeaderBytes;

enum class ImageFormat { Png, Webp, Jpeg, Unsupported };

// True when the data is a RIFF container of form type "WEBP".
bool hasWebpSignature(std::span<const std::uint8_t> bytes);

// PNG is claimed on two bytes so that a damaged signature gets the PNG
// reader's own message rather than the format message.
ImageFormat imageFormat(std::span<const std::uint8_t> bytes);

}  // namespace viewer
