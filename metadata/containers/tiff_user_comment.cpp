#include <algorithm>

#include "metadata/containers/byte_cursor.h"
#include "metadata/containers/embedded_text.h"
#include "metadata/containers/exif_user_comment.h"
#include "metadata/containers/tiff_bytes.h"

namespace viewer {

namespace {

constexpr std::uint16_t kExifIfdPointerTag = 34665;  // 0x8769, in IFD0
constexpr std::uint16_t kUserCommentTag = 37510;     // 0x9286, in the Exif IFD
constexpr std::size_t kIfdEntryBytes = 12;
// Real IFDs hold a few dozen entries; a count read from damaged data must not
// make one lookup walk 65,535 of them.
constexpr std::size_t kMaxIfdEntries = 512;
// A longer UserComment is not a generation text this program would show.
constexpr std::size_t kMaxUserCommentBytes = kMaxTextUnits;
// A value of up to 4 bytes sits in the entry itself, where no text fits.
constexpr std::size_t kInlineValueBytes = 4;

struct IfdEntry {
    std::uint32_t count = 0;
    std::uint32_t value = 0;  // the value itself or the offset of it
};

std::optional<IfdEntry> findIfdEntry(const TiffBytes& tiff, ByteOrder order, std::uint32_t ifdOffset,
                                     std::uint16_t tag) {
    const auto countBytes = tiff.at(ifdOffset, 2);
    if (!countBytes) return std::nullopt;
    ByteCursor countField{countBytes->bytes()};
    const std::size_t count = *readU16(countField, order);
    // Only whole entries within the structure are looked at.
    const std::uint64_t room = (tiff.size() - ifdOffset - 2) / kIfdEntryBytes;
    const auto searched = static_cast<std::size_t>(std::min<std::uint64_t>({count, kMaxIfdEntries, room}));
    const auto entries = tiff.at(std::uint64_t{ifdOffset} + 2, searched * kIfdEntryBytes);
    if (!entries) return std::nullopt;
    ByteCursor ifd{entries->bytes()};
    for (std::size_t i = 0; i < searched; ++i) {
        auto entry = *take(ifd, kIfdEntryBytes);
        const std::uint16_t entryTag = *readU16(entry, order);
        skip(entry, 2);  // the field type does not matter for the two tags read here
        const std::uint32_t entryCount = *readU32(entry, order);
        const std::uint32_t entryValue = *readU32(entry, order);
        if (entryTag == tag) return IfdEntry{entryCount, entryValue};
    }
    return std::nullopt;
}

}  // namespace

std::optional<TiffPiece> findTiffUserComment(const TiffBytes& tiff) {
    // Byte-order mark (only its first byte is looked at), 42, IFD0 offset.
    const auto header = tiff.at(0, 8);
    if (!header) return std::nullopt;
    ByteOrder order;
    if (header->bytes()[0] == 'I') {
        order = ByteOrder::Little;
    } else if (header->bytes()[0] == 'M') {
        order = ByteOrder::Big;
    } else {
        return std::nullopt;
    }
    ByteCursor fields{header->bytes(), 4};
    const std::uint32_t ifd0 = *readU32(fields, order);

    const auto exifPointer = findIfdEntry(tiff, order, ifd0, kExifIfdPointerTag);
    if (!exifPointer) return std::nullopt;
    const auto comment = findIfdEntry(tiff, order, exifPointer->value, kUserCommentTag);
    if (!comment) return std::nullopt;

    const std::size_t length = comment->count;
    if (length <= kInlineValueBytes || length > kMaxUserCommentBytes) return std::nullopt;
    return tiff.at(comment->value, length);
}

std::optional<std::span<const std::uint8_t>> findTiffUserComment(std::span<const std::uint8_t> tiff) {
    // Held in memory, the piece is a view into `tiff`.
    const auto comment = findTiffUserComment(TiffBytes(tiff));
    if (!comment) return std::nullopt;
    return comment->bytes();
}

std::optional<std::u16string> decodeTiffUserComment(const TiffBytes& tiff) {
    const auto comment = findTiffUserComment(tiff);
    if (!comment) return std::nullopt;
    return decodeUserComment(comment->bytes());
}

std::optional<std::u16string> decodeTiffUserComment(std::span<const std::uint8_t> tiff) {
    return decodeTiffUserComment(TiffBytes(tiff));
}

}  // namespace viewer
