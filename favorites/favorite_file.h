// The one-line JSON file of a favorite: writing it byte for byte and reading
// one file back into a record.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/units.h"
#include "favorites/favorite.h"

namespace viewer {

// A favorite file is read whole; 64 MiB leaves room for the 4 Mi-unit body
// even when every unit is written as a six-byte \u escape.
inline constexpr std::size_t kMaxFavoriteFileBytes = 64 * kMiB;

inline constexpr char kUnreadableFavoriteMessage[] = "お気に入りJSONを読み取れません。";
inline constexpr char kInvalidFavoriteMemberMessage[] = "お気に入りJSONの項目が不正です。";
inline constexpr char kMissingOriginMessage[] = "お気に入りの出所がありません。";

// A double quote, every code unit of `text` (tab, LF, CR, quote and
// backslash as two-character escapes, other units below U+0020 as \u00xx,
// everything else unchanged, lone surrogates included), a double quote.
std::u16string escapeJsonString(std::u16string_view text);

// The whole document on one line with a fixed member order, ending in one LF.
// Members belonging to the other kind are not written. Pure; the save turns
// the result into UTF-8 with toUtf8, which refuses unpaired surrogates.
std::u16string favoriteToJson(const Favorite& favorite);

// Every CR that is directly followed by LF removed; lone CRs stay.
std::u16string normalizeLineEnds(std::u16string_view text);

// "YYYY-MM-DDTHH:MM:SSZ" of the given time, and of the system clock now.
std::u16string utcTimestamp(std::chrono::system_clock::time_point time);
std::u16string utcTimestampNow();

// The record held in `text`, the decoded content of the file at `path`; the
// name is the stem of `path`, the category is left empty. Raises
// std::runtime_error with the message of the first failing check.
Favorite parseFavoriteFile(std::u16string_view text, std::u16string_view path);

// Loads the file (at most 64 MiB; the loader's messages pass through),
// decodes it with toWide and parses it with parseFavoriteFile.
Favorite readFavoriteFile(std::u16string_view path);

}  // namespace viewer
