/*
 * Turns a PROPVARIANT into text along two paths chosen by its type tag. Byte values go through
 * textOfBytes to decodeUserComment, while string values are measured and converted directly. Both
 * paths apply the same length limit before they decode or convert.
 */
#include "metadata/containers/user_comment_variant_win.h"

#include <cstring>
#include <cwchar>
#include <span>
#include <string_view>

#include "core/text.h"
#include "core/win_text.h"
#include "metadata/containers/embedded_text.h"
#include "metadata/containers/exif_user_comment.h"

namespace viewer {

namespace {

// Bytes for raw values, characters for strings: strings are measured with this
// bound so that an unterminated or huge one is never walked to its end.
constexpr std::size_t kMaxUserCommentUnits = kMaxTextUnits;

std::optional<std::u16string> textOfBytes(const unsigned char* data, ULONG size) {
    if (!data || size > kMaxUserCommentUnits) return std::nullopt;
    // Eight bytes or fewer hold no more than the prefix, so decodeUserComment gives no text for
    // them, while an empty string below still gives an empty text.
    return decodeUserComment(std::span<const std::uint8_t>(data, size));
}

}  // namespace

std::optional<std::u16string> userCommentFromVariant(const PROPVARIANT& value) {
    switch (value.vt) {
    case VT_VECTOR | VT_UI1:
        return textOfBytes(value.caub.pElems, value.caub.cElems);
    case VT_BLOB:
        return textOfBytes(value.blob.pBlobData, value.blob.cbSize);
    case VT_LPWSTR: {
        if (!value.pwszVal) return std::nullopt;
        // The one extra unit tells a string of exactly the limit, which is accepted, from a longer
        // one.
        const std::size_t length = wcsnlen(value.pwszVal, kMaxUserCommentUnits + 1);
        if (length > kMaxUserCommentUnits) return std::nullopt;
        return fromWide(value.pwszVal, length);
    }
    case VT_LPSTR: {
        if (!value.pszVal) return std::nullopt;
        const std::size_t length = strnlen(value.pszVal, kMaxUserCommentUnits + 1);
        if (length > kMaxUserCommentUnits) return std::nullopt;
        return toWide(std::string_view(value.pszVal, length));
    }
    default:
        return std::nullopt;
    }
}

}  // namespace viewer
