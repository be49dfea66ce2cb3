// UTF-8 <-> UTF-16 conversion and whitespace trimming shared by every parser.
//
// Reading is forgiving (invalid UTF-8 falls back to ISO 8859-1 for the whole
// string), writing is strict (ill-formed UTF-16 is refused).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace viewer {

// Never fails: strict UTF-8, else every byte as the code unit of the same value.
std::u16string toWide(std::span<const std::uint8_t> bytes);
std::u16string toWide(std::string_view bytes);

// Raises std::runtime_error("保存する文字列に不正な文字があります。") on an unpaired surrogate.
std::string toUtf8(std::u16string_view text);

// Removes leading and trailing U+0020, U+0009, U+000D and U+000A only.
std::u16string trimWhitespace(std::u16string_view text);

// Appends the UTF-8 form of one Unicode scalar value (not a surrogate).
inline void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

inline constexpr const char* kInvalidTextForSaveMessage = "保存する文字列に不正な文字があります。";

// Strict UTF-8 decode; false when the input is not well-formed UTF-8 (RFC 3629).
bool decodeUtf8Strict(std::span<const std::uint8_t> bytes, std::u16string& out);

inline bool isAsciiWhitespace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

}  // namespace viewer
