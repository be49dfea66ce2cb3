// One favorites-library entry, the rule for names and categories, and the
// validation every record passes before it is written or listed as readable.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/units.h"

namespace viewer {

// A plain value: the editor works on a copy, a save returns the updated record.
// All lengths count UTF-16 code units.
struct Favorite {
    std::u16string path;      // the file it was read from or last saved to; empty when never saved
    std::u16string name;      // file name without its last extension
    std::u16string category;  // sub-folder of the favorites folder; empty for the top level
    std::u16string kind;      // "prompt" (prompt / negative) or "full" (text)
    std::u16string prompt;
    std::u16string negative;
    std::u16string text;
    std::u16string originType;
    std::u16string originLabel;
    std::u16string originImage;
    std::u16string created;
    std::u16string updated;
    std::u16string loadError;    // non-empty for a listed file that could not be read; never written
    bool isOldTemplate = false;  // read-only entry from the old-templates folder; never written
};

inline constexpr char16_t kKindPrompt[] = u"prompt";
inline constexpr char16_t kKindFull[] = u"full";
inline constexpr char16_t kOriginManual[] = u"manual";
inline constexpr char16_t kOriginManualLabel[] = u"手入力";
inline constexpr char16_t kOriginFull[] = u"full";
// Category and origin label of every entry read from the old-templates folder.
inline constexpr char16_t kOldTemplateCategory[] = u"旧テンプレ（txt）";
// What the user interface shows for the empty category (the top level).
inline constexpr char16_t kUncategorizedLabel[] = u"未分類";

// Names and categories become file and folder names; 100 keeps a full
// category\name.json well inside the usual path lengths.
inline constexpr std::size_t kMaxNameSegmentUnits = 100;
// prompt + negative + text together: the program-wide text ceiling (4 Mi).
inline constexpr std::size_t kMaxFavoriteBodyUnits = 4 * kMiB;
inline constexpr std::size_t kMaxOriginTypeUnits = 100;
inline constexpr std::size_t kMaxOriginLabelUnits = 512;
// The longest path Windows accepts with the \\?\ prefix.
inline constexpr std::size_t kMaxOriginImageUnits = 32'768;
inline constexpr std::size_t kMaxTimestampUnits = 100;

inline constexpr char kInvalidNameMessage[] = "名前と分類は1〜100文字で、パス記号や予約名を使わず入力してください。";
inline constexpr char kInvalidKindMessage[] = "お気に入りの種類が不正です。";
inline constexpr char kBodyTooLongMessage[] = "お気に入り本文は合計4Mi文字までです。";
inline constexpr char kOriginTooLongMessage[] = "お気に入りの出所情報が上限を超えています。";

// kind "prompt", origin "manual" / "手入力", every other text empty.
Favorite newFavorite();

// Whether `text` may be used as a favorite name or a category folder name on
// Windows: 1..100 units, no control or path characters, no trailing dot or
// space, no device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9) as its base.
bool isValidNameSegment(std::u16string_view text);

// Raises std::runtime_error with the message of the first failing check:
// name rule, kind, body sum, origin and time-stamp lengths.
void validateFavorite(const Favorite& favorite);

}  // namespace viewer
