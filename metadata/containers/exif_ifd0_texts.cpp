#include <algorithm>
#include <array>
#include <string_view>

#include "core/text.h"
#include "metadata/containers/byte_cursor.h"
#include "metadata/containers/embedded_text.h"
#include "metadata/containers/exif_ifd0_texts.h"
#include "metadata/containers/exif_user_comment.h"
#include "metadata/containers/image_format.h"

namespace viewer {

namespace {

constexpr std::uint16_t kImageDescriptionTag = 0x010E;
constexpr std::uint16_t kMakeTag = 0x010F;
constexpr std::uint16_t kModelTag = 0x0110;
constexpr std::uint16_t kUserCommentTag = 0x9286;
constexpr std::size_t kIfdEntryBytes = 12;
constexpr std::size_t kInlineValueBytes = 4;
// As for the Exif IFD: a count read from damaged data must not make one walk
// take 65,535 entries.
constexpr std::size_t kMaxIfdEntries = 512;
// A longer value is not a text this program would show.
constexpr std::size_t kMaxValueBytes = kMaxTextUnits;
constexpr std::size_t kCodePrefixBytes = 8;
// Field types whose count is a byte count: BYTE, ASCII, UNDEFINED.
constexpr std::array<std::uint16_t, 3> kByteTypes = {1, 2, 7};

constexpr std::array<std::string_view, 2> kPromptPrefixes = {"prompt:", "Prompt: "};
constexpr std::array<std::string_view, 2> kWorkflowPrefixes = {"workflow:", "Workflow: "};

std::optional<ByteOrder> byteOrderOf(std::span<const std::uint8_t> header) {
    if (header[0] == 'I') return ByteOrder::Little;
    if (header[0] == 'M') return ByteOrder::Big;
    return std::nullopt;
}

// An ASCII value ends at its NUL; JSON never holds one.
std::u16string stringValue(std::span<const std::uint8_t> value) {
    const auto nul = std::find(value.begin(), value.end(), std::uint8_t{0});
    return toWide(value.first(static_cast<std::size_t>(nul - value.begin())));
}

// The text after the first of `prefixes` the value starts with. The prefixes
// are ASCII, which reads the same in UTF-8 and in the ISO 8859-1 fallback, so
// they are compared on the raw bytes and only a value that has one is decoded.
std::optional<std::u16string> afterPrefix(std::span<const std::uint8_t> value,
                                          std::span<const std::string_view> prefixes) {
    for (std::string_view prefix : prefixes) {
        if (startsWith(value, prefix)) return stringValue(value.subspan(prefix.size()));
    }
    return std::nullopt;
}

bool isCodePrefix(std::span<const std::uint8_t> bytes) {
    if (bytes.size() <= kCodePrefixBytes) return false;
    const auto prefix = bytes.first(kCodePrefixBytes);
    return startsWith(prefix, "UNICODE") || startsWith(prefix, "ASCII") ||
           std::all_of(prefix.begin(), prefix.end(), [](std::uint8_t b) { return b == 0; });
}

// UserComment bytes with their character-code prefix; "ASCII" and undefined
// payloads as UTF-8 where they are UTF-8.
std::optional<std::u16string> userCommentText(std::span<const std::uint8_t> bytes) {
    if (bytes.size() <= kCodePrefixBytes || startsWith(bytes, "UNICODE")) return decodeUserComment(bytes);
    if (!isCodePrefix(bytes)) return std::nullopt;
    std::u16string text = toWide(bytes.subspan(kCodePrefixBytes));
    const auto last = text.find_last_not_of(std::u16string_view(u"\0 ", 2));
    if (last == std::u16string::npos) return std::nullopt;
    text.resize(last + 1);
    return text;
}

}  // namespace

ExifIfd0Texts readExifIfd0Texts(const TiffBytes& tiff) {
    ExifIfd0Texts texts;
    const auto header = tiff.at(0, 8);
    if (!header) return texts;
    const std::optional<ByteOrder> order = byteOrderOf(header->bytes());
    if (!order) return texts;
    ByteCursor fields{header->bytes(), 4};
    const std::uint32_t ifdOffset = *readU32(fields, *order);
    const auto countBytes = tiff.at(ifdOffset, 2);
    if (!countBytes) return texts;
    ByteCursor countField{countBytes->bytes()};
    const std::size_t count = *readU16(countField, *order);
    // Only whole entries within the structure are looked at.
    const std::uint64_t room = (tiff.size() - ifdOffset - 2) / kIfdEntryBytes;
    const auto searched = static_cast<std::size_t>(std::min<std::uint64_t>({count, kMaxIfdEntries, room}));
    const auto entries = tiff.at(std::uint64_t{ifdOffset} + 2, searched * kIfdEntryBytes);
    if (!entries) return texts;
    ByteCursor ifd{entries->bytes()};

    std::optional<TiffPiece> ifd0Comment;
    for (std::size_t i = 0; i < searched; ++i) {
        auto entry = *take(ifd, kIfdEntryBytes);
        const std::uint16_t tag = *readU16(entry, *order);
        const std::uint16_t type = *readU16(entry, *order);
        const std::uint32_t length = *readU32(entry, *order);
        if (tag != kImageDescriptionTag && tag != kMakeTag && tag != kModelTag && tag != kUserCommentTag) continue;
        if (std::find(kByteTypes.begin(), kByteTypes.end(), type) == kByteTypes.end()) continue;
        if (length > kMaxValueBytes) continue;
        std::optional<TiffPiece> value;
        if (length <= kInlineValueBytes) {
            value.emplace(*readBytes(entry, length));
        } else {
            value = tiff.at(*readU32(entry, *order), length);
        }
        if (!value) continue;
        if (tag == kUserCommentTag) {
            if (!ifd0Comment) ifd0Comment = std::move(value);
        } else {
            if (tag == kImageDescriptionTag && !texts.imageDescription) texts.imageDescription = stringValue(value->bytes());
            if (!texts.prompt) texts.prompt = afterPrefix(value->bytes(), kPromptPrefixes);
            if (!texts.workflow) texts.workflow = afterPrefix(value->bytes(), kWorkflowPrefixes);
        }
        // The first of each is what counts; later entries cannot change them.
        if (texts.prompt && texts.workflow && ifd0Comment && texts.imageDescription) break;
    }
    // A UserComment in IFD0 counts only where the Exif IFD has none of its own.
    if (ifd0Comment && !findTiffUserComment(tiff)) {
        const std::span<const std::uint8_t> comment = ifd0Comment->bytes();
        texts.userComment = isCodePrefix(comment) ? userCommentText(comment) : stringValue(comment);
        if (texts.userComment && texts.userComment->empty()) texts.userComment.reset();
    }
    return texts;
}

ExifIfd0Texts readExifIfd0Texts(std::span<const std::uint8_t> tiff) { return readExifIfd0Texts(TiffBytes(tiff)); }

std::optional<std::u16string> readExifUserCommentText(const TiffBytes& tiff) {
    const auto comment = findTiffUserComment(tiff);
    if (!comment) return std::nullopt;
    return userCommentText(comment->bytes());
}

std::optional<std::u16string> readExifUserCommentText(std::span<const std::uint8_t> tiff) {
    return readExifUserCommentText(TiffBytes(tiff));
}

}  // namespace viewer
