#include "metadata/read_image_metadata.h"

#include <stdexcept>

#include "metadata/containers/exif_user_comment.h"
#include "metadata/containers/image_format.h"
#include "metadata/containers/png_text.h"
#include "metadata/fallback_readers.h"
#include "metadata/file_bytes_messages.h"
#include "metadata/file_view.h"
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

// The file is read in place (mapped where that pays), which is what makes
// reading an image about as fast as listing its chunks. Should the file be cut
// short by another program meanwhile, the bytes that vanished read as zeros:
// whatever the readers made of them, or raised about them, gives way to the
// read-failure message, as a short read would.
ImageMetadata readImageMetadata(std::u16string_view path) { return readImageMetadata(path, kMapFromBytes); }

ImageMetadata readImageMetadata(std::u16string_view path, std::size_t mapFromBytes) {
    const FileView file = openFileView(path, kMaxImageFileBytes, mapFromBytes);
    ImageMetadata meta;
    try {
        meta = readImageMetadataFromBytes(file.bytes());
    } catch (const std::runtime_error&) {
        if (!file.intact()) throw std::runtime_error(kFileReadFailedMessage);
        throw;
    }
    if (!file.intact()) throw std::runtime_error(kFileReadFailedMessage);
    return meta;
}

}  // namespace viewer
