#include "metadata/read_image_metadata.h"

#include <stdexcept>

#include "metadata/byte_cursor.h"
#include "metadata/exif_user_comment.h"
#include "metadata/file_bytes.h"
#include "metadata/generation_text.h"
#include "metadata/generator_parsers.h"
#include "metadata/png_text.h"

namespace viewer {

namespace {

constexpr const char* kUnsupportedFormatMessage = "対応形式はPNG・WebP・JPEGです。";
constexpr std::u16string_view kUserCommentName = u"UserComment";

enum class ImageFormat { Png, Webp, Jpeg, Unsupported };

// The leading bytes alone decide; a file name extension is never consulted.
// PNG is claimed on two bytes so that a damaged signature gets the PNG
// reader's own message rather than the format message.
ImageFormat imageFormat(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 0x50) return ImageFormat::Png;
    if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && bytesEqual(bytes.subspan(8, 4), "WEBP")) {
        return ImageFormat::Webp;
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return ImageFormat::Jpeg;
    return ImageFormat::Unsupported;
}

}  // namespace

ImageMetadata readImageMetadataFromBytes(std::span<const std::uint8_t> bytes) {
    ImageMetadata meta;
    switch (imageFormat(bytes)) {
    case ImageFormat::Png:
        meta.texts = readPngTextChunks(bytes);
        break;
    case ImageFormat::Webp:
        if (const auto raw = readWebpUserComment(bytes)) {
            if (auto text = decodeUserComment(*raw)) meta.texts.push_back({std::u16string(kUserCommentName), std::move(*text)});
        }
        break;
    case ImageFormat::Jpeg:
        if (auto text = readJpegUserComment(bytes)) meta.texts.push_back({std::u16string(kUserCommentName), std::move(*text)});
        break;
    case ImageFormat::Unsupported:
        throw std::runtime_error(kUnsupportedFormatMessage);
    }

    meta.info = selectGenerationInfo(meta);
    if (!meta.info) {
        // EXIF UserComment texts (and PNG chunks of that name) are WebUI text;
        // each one replaces the previous result, so the last one decides.
        for (const TextEntry& entry : meta.texts) {
            if (entry.name == kUserCommentName) meta.info = parseWebUiParameters(entry.text);
        }
    }
    return meta;
}

ImageMetadata readImageMetadata(std::u16string_view path) {
    const std::vector<std::uint8_t> bytes = readFileBytes(path, kMaxImageFileBytes);
    return readImageMetadataFromBytes(bytes);
}

}  // namespace viewer
