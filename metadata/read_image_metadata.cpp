#include "metadata/read_image_metadata.h"

#include <stdexcept>

#include "core/file_reader.h"
#include "metadata/containers/exif_user_comment.h"
#include "metadata/containers/image_format.h"
#include "metadata/containers/png_text.h"
#include "metadata/fallback_readers.h"
#include "metadata/generation_text.h"
#include "metadata/generators/generator_parsers.h"

namespace viewer {

namespace {

constexpr const char* kUnsupportedFormatMessage = "対応形式はPNG・WebP・JPEGです。";
constexpr std::u16string_view kUserCommentName = u"UserComment";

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
    // Generators of other formats, only where the rules above found nothing.
    if (!meta.info) readMoreGenerationInfo(bytes, meta);
    return meta;
}

ImageMetadata readImageMetadata(const ByteSource& source) { return readImageMetadataFromBytes(readAllBytes(source)); }

ImageMetadata readImageMetadata(std::u16string_view path) {
    return readImageMetadata(openFileReader(path, kMaxImageFileBytes));
}

}  // namespace viewer
