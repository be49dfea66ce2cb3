#include "metadata/read_image_metadata.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "core/file_reader.h"
#include "core/windowed_byte_source.h"
#include "metadata/containers/exif_user_comment.h"
#include "metadata/containers/image_format.h"
#include "metadata/containers/jpeg_parts.h"
#include "metadata/containers/png_text.h"
#include "metadata/containers/riff_chunks.h"
#include "metadata/containers/xmp_packet.h"
#include "metadata/fallback_readers.h"
#include "metadata/generation_text.h"
#include "metadata/generators/generator_parsers.h"

namespace viewer {

namespace {

constexpr const char* kUnsupportedFormatMessage = "対応形式はPNG・WebP・JPEGです。";
constexpr std::u16string_view kUserCommentName = u"UserComment";
// A WebP's EXIF chunk up to a JPEG segment's size is read whole, once, and
// its structure looked at in memory by every reader; a larger one (any size
// up to the file's) is read at offsets, the IFDs and the values looked at.
constexpr std::uint64_t kExifInMemoryBytes = 64 * 1024;

}  // namespace

// Each container's walk reads the headers it steps over and the bodies of
// the chunks or segments that hold texts; image data is read only by the
// stealth reader, and only when the texts gave no information.
ImageMetadata readImageMetadata(const ByteSource& source) {
    // Headers are read through a window: a file of tiny chunks costs a read
    // per 64 KiB, not one per header.
    const WindowedByteSource file(source);
    std::array<std::uint8_t, kImageFormatHeadBytes> headBuffer{};
    const auto head = std::span(headBuffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), headBuffer.size())));
    file.readAt(0, head);
    const ImageFormat format = imageFormat(head);

    ImageMetadata meta;
    // What the container's one walk found beside the texts, for the further
    // readers: the EXIF structure of a WebP or JPEG, read once for the
    // UserComment and looked at again by them, and the walk itself, which
    // goes on from where it stopped when they ask for an XMP packet or a
    // C2PA store.
    ContainerParts parts;
    std::optional<WebpParts> webp;
    std::optional<JpegParts> jpeg;
    switch (format) {
    case ImageFormat::Png:
        meta.texts = readPngTextChunks(file, &parts.png);
        break;
    case ImageFormat::Webp:
        parts.webp = &webp.emplace(file);
        if (const std::optional<RiffChunk>& chunk = webp->exifChunk()) {
            WebpExifTiff tiff = takeWebpExifTiff(file, *chunk, kExifInMemoryBytes);
            if (tiff.bytes) {
                parts.exifBytes = std::move(*tiff.bytes);
                parts.exifTiff.emplace(std::span<const std::uint8_t>(parts.exifBytes));
            } else {
                parts.exifTiff.emplace(file, tiff.range.begin, tiff.range.end - tiff.range.begin);
            }
            if (auto text = decodeTiffUserComment(*parts.exifTiff)) meta.texts.push_back({std::u16string(kUserCommentName), std::move(*text)});
        }
        break;
    case ImageFormat::Jpeg: {
        parts.jpeg = &jpeg.emplace(file);
        std::optional<std::vector<std::uint8_t>> tiff = jpeg->exifTiff();
        if (auto text = readJpegUserComment(file, tiff)) meta.texts.push_back({std::u16string(kUserCommentName), std::move(*text)});
        if (tiff) {
            parts.exifBytes = std::move(*tiff);
            parts.exifTiff.emplace(std::span<const std::uint8_t>(parts.exifBytes));
        }
        break;
    }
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
    if (!meta.info) {
        if (webp) {
            if (const std::optional<RiffChunk>& chunk = webp->xmpChunk()) parts.xmpPacket = takeWebpXmpPacket(file, *chunk);
        }
        if (jpeg) {
            if (const std::optional<JpegSegment>& segment = jpeg->xmpSegment()) parts.xmpPacket = takeJpegXmpPacket(file, *segment);
        }
        readMoreGenerationInfo(file, format, parts, meta);
    }
    return meta;
}

ImageMetadata readImageMetadataFromBytes(std::span<const std::uint8_t> bytes) {
    return readImageMetadata(MemoryByteSource(bytes));
}

ImageMetadata readImageMetadata(std::u16string_view path) {
    return readImageMetadata(openFileReader(path, kMaxImageFileBytes));
}

}  // namespace viewer
