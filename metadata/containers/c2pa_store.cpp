/*
 * Fetches the raw C2PA store bytes from PNG, WebP and JPEG files without parsing them. PNG and
 * WebP first locate a chunk from its header, test its declared length, and only then read its
 * data. JPEG leaves the joining of its segments to JpegParts.
 */
#include "metadata/containers/c2pa_store.h"

#include "metadata/containers/byte_cursor.h"
#include "metadata/containers/c2pa_manifest.h"
#include "metadata/containers/image_format.h"
#include "metadata/containers/jpeg_parts.h"
#include "metadata/containers/png_chunks.h"
#include "metadata/containers/riff_chunks.h"

namespace viewer {

std::optional<std::vector<std::uint8_t>> readPngC2paStore(const ByteSource& png) {
    PngLayout layout;
    walkPngChunks(
        png,
        [&](const PngChunk& chunk) {
            notePngLayout(layout, chunk);
            // Ends the walk once a store has been noted, so a later caBX chunk cannot replace the
            // first.
            return !layout.c2paStore;
        },
        PngDamage::Stop, PngChunkFilter::criticalAnd({"caBX"}));
    return readPngC2paStore(png, layout);
}

std::optional<std::vector<std::uint8_t>> readPngC2paStore(const ByteSource& png, const PngLayout& layout) {
    // A store over the limit is refused unread.
    const std::optional<PngChunk>& chunk = layout.c2paStore;
    if (!chunk || chunk->length > kMaxC2paStoreBytes) return std::nullopt;
    return readBytesAt(png, chunk->dataOffset, chunk->length);
}

std::optional<std::vector<std::uint8_t>> takeWebpC2paStore(const ByteSource& webp, const RiffChunk& chunk) {
    // The length comes from the file, so it is tested before any read: exactly 4 MiB passes, one
    // byte more gives no result.
    if (chunk.size > kMaxC2paStoreBytes) return std::nullopt;
    return readBytesAt(webp, chunk.dataOffset, chunk.size);
}

std::optional<std::vector<std::uint8_t>> readWebpC2paStore(const ByteSource& webp) {
    // Declared before parts because windowOver may build the window in it, and parts works on that
    // window until the end.
    std::optional<WindowedByteSource> local;
    const WindowedByteSource& file = windowOver(webp, local);
    WebpParts parts(file);
    const std::optional<RiffChunk>& chunk = parts.c2paChunk();
    if (!chunk) return std::nullopt;
    return takeWebpC2paStore(file, *chunk);
}

std::optional<std::vector<std::uint8_t>> readJpegC2paStore(const ByteSource& jpeg) {
    std::optional<WindowedByteSource> local;
    JpegParts parts(windowOver(jpeg, local));
    return parts.c2paStore();
}

}  // namespace viewer
