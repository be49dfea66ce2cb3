#include "metadata/containers/riff_chunks.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "metadata/containers/byte_cursor.h"
#include "metadata/containers/exif_user_comment.h"
#include "metadata/containers/image_format.h"

namespace viewer {

namespace {

constexpr std::size_t kRiffChunkHeaderBytes = 8;

}  // namespace

bool isRiffChunk(const RiffChunk& chunk, std::string_view id) { return bytesEqual(chunk.id, id); }

bool walkRiffChunks(const ByteSource& riff, const std::function<bool(const RiffChunk&)>& visit) {
    const std::uint64_t size = riff.size();
    std::uint64_t pos = kRiffHeaderBytes;
    while (pos <= size && size - pos >= kRiffChunkHeaderBytes) {
        std::array<std::uint8_t, kRiffChunkHeaderBytes> header{};
        riff.readAt(pos, header);
        ByteCursor fields{header, 4};
        RiffChunk chunk;
        std::copy_n(header.begin(), 4, chunk.id.begin());
        chunk.size = *readU32Le(fields);
        chunk.dataOffset = pos + kRiffChunkHeaderBytes;
        if (chunk.size > size - chunk.dataOffset) return false;
        pos = chunk.dataOffset + chunk.size;
        if (!visit(chunk)) return true;
        // RIFF chunks are padded to an even size.
        if (chunk.size % 2 != 0) {
            if (pos == size) return false;
            ++pos;
        }
    }
    return true;
}

std::optional<WebpExifTiff> findWebpExifTiff(const ByteSource& webp, std::uint64_t readWholeUpTo) {
    std::optional<WebpExifTiff> tiff;
    walkRiffChunks(webp, [&](const RiffChunk& chunk) {
        if (!isRiffChunk(chunk, "EXIF")) return true;
        // Only the first EXIF chunk counts, whatever it holds. Some writers put
        // the JPEG APP1 header in front of the TIFF structure, some do not.
        tiff.emplace();
        tiff->range = ByteRange{chunk.dataOffset, chunk.dataOffset + chunk.size};
        bool headed = false;
        if (chunk.size <= readWholeUpTo) {
            tiff->bytes = readBytesAt(webp, chunk.dataOffset, chunk.size);
            headed = startsWith(*tiff->bytes, kExifHeader);
            if (headed) tiff->bytes->erase(tiff->bytes->begin(), tiff->bytes->begin() + kExifHeader.size());
        } else {
            std::array<std::uint8_t, kExifHeader.size()> header{};
            webp.readAt(chunk.dataOffset, header);
            headed = startsWith(header, kExifHeader);
        }
        if (headed) tiff->range.begin += kExifHeader.size();
        return false;
    });
    return tiff;
}

std::optional<std::vector<std::uint8_t>> readWebpExifTiff(const ByteSource& webp) {
    std::optional<WebpExifTiff> tiff = findWebpExifTiff(webp, UINT64_MAX);  // whole, whatever its size
    if (!tiff) return std::nullopt;
    return std::move(tiff->bytes);
}

}  // namespace viewer
