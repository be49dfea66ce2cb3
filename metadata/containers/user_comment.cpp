#include <algorithm>

#include "metadata/containers/byte_cursor.h"
#include "metadata/containers/exif_user_comment.h"

namespace viewer {

namespace {

// The EXIF standard's character-code field in front of the UserComment text.
constexpr std::size_t kCodePrefixBytes = 8;

enum class CharacterCode { Unicode, Ascii, Unknown };

// Only as many bytes are compared as the names have letters: writers disagree
// on what pads the rest of the 8 bytes.
CharacterCode characterCode(std::span<const std::uint8_t> prefix) {
    if (startsWith(prefix, "UNICODE")) return CharacterCode::Unicode;
    if (startsWith(prefix, "ASCII")) return CharacterCode::Ascii;
    // Eight zero bytes: "undefined", which writers use for plain text.
    if (std::all_of(prefix.begin(), prefix.end(), [](std::uint8_t b) { return b == 0; })) return CharacterCode::Ascii;
    return CharacterCode::Unknown;
}

std::u16string decodeUtf16(std::span<const std::uint8_t> payload) {
    // EXIF does not fix the byte order of UNICODE text, and writers differ (some
    // use the TIFF order, some always big-endian). A first code unit in the
    // ASCII range tells: "A\0" is little-endian, "\0A" big-endian. Anything
    // else, a Japanese first character included, is read big-endian.
    const bool little = payload[0] != 0 && payload[1] == 0;
    // Sized once and written through a pointer, one loop per byte order: the
    // per-unit push_back was most of the cost of reading a WebP or JPEG.
    const std::size_t units = payload.size() / 2;  // an odd last byte is dropped
    std::u16string text(units, u'\0');
    const std::uint8_t* src = payload.data();
    char16_t* dst = text.data();
    const int hiAt = little ? 1 : 0;
    const int loAt = 1 - hiAt;
    for (std::size_t i = 0; i < units; ++i) {
        dst[i] = static_cast<char16_t>((src[2 * i + hiAt] << 8) | src[2 * i + loAt]);
    }
    return text;
}

}  // namespace

std::optional<std::u16string> decodeUserComment(std::span<const std::uint8_t> bytes) {
    if (bytes.size() <= kCodePrefixBytes) return std::nullopt;
    const auto payload = bytes.subspan(kCodePrefixBytes);
    std::u16string text;
    switch (characterCode(bytes.first(kCodePrefixBytes))) {
    case CharacterCode::Unicode:
        if (payload.size() < 2) return std::nullopt;
        text = decodeUtf16(payload);
        break;
    case CharacterCode::Ascii:
        // One code unit per byte, value kept: ISO 8859-1.
        text.assign(payload.begin(), payload.end());
        break;
    case CharacterCode::Unknown:
        return std::nullopt;
    }
    // Writers pad the field with NULs or spaces to a fixed size.
    const auto last = text.find_last_not_of(std::u16string_view(u"\0 ", 2));
    if (last == std::u16string::npos) return std::nullopt;
    text.resize(last + 1);
    return text;
}

}  // namespace viewer
