// The only code that changes the favorites folder: the atomic save (also used
// for renaming and moving to another category) and the move to the recycle
// bin. Windows build only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "favorites/favorite.h"

namespace viewer {

inline constexpr char kReadOnlyEntryMessage[] = "旧テンプレと読めないファイルは変更できません。";
inline constexpr char kDuplicateNameMessage[] = "同名のお気に入りがあります。上書きを確認してください。";
inline constexpr char kTemporaryFileMessage[] = "お気に入りの一時ファイルを作れません。";
inline constexpr char kSaveFailedMessage[] = "お気に入りを保存できません。元のファイルは保持されています。";
inline constexpr char kOldFileRemainsMessage[] =
    "新しい場所へ保存しましたが、元のファイルを除去できません。両方を確認してください。";
inline constexpr char kCannotDeleteMessage[] = "この項目は削除できません。";
inline constexpr char kRecycleFailedMessage[] = "ごみ箱へ移動できません。ファイルを保持しました。";
inline constexpr char kRecycleAbortedMessage[] = "ごみ箱への移動を中止しました。";

// <target>.tmp-<pid>-<counter>, the fresh file a save writes before it moves
// it over the target.
std::u16string temporaryFavoritePath(std::u16string_view target, std::uint32_t processId, std::uint32_t counter);
// The counter value the latest save of this process used (0 before the first).
std::uint32_t lastFavoriteSaveCounter();

// Writes `favorite` to its target in `root` through a flushed temporary file
// and a write-through move; replaces an existing target only when it is the
// favorite's own file or `allowOverwrite` is set; removes the old file of a
// renamed or moved favorite afterwards. Returns the saved record (path,
// time stamps, normalised line ends). Raises the user-facing error on every
// failure; what is on disk then is what the message says.
Favorite saveFavorite(std::u16string_view root, Favorite favorite, bool allowOverwrite);

// Asked before a different existing favorite is replaced; true means yes.
using OverwriteQuestion = std::function<bool(std::u16string_view name)>;
// The program's question: the message box "「name」を上書きしますか？" owned by `owner`.
bool askOverwriteInMessageBox(HWND owner, std::u16string_view name);

// The save the user interface uses: asks `ask` before overwriting another
// favorite, saves into `root`, and on success replaces `favorite` with the
// saved record and returns true. False when the user said no; raises on
// failure and leaves `favorite` unchanged.
bool saveFavoriteConfirmed(std::u16string_view root, Favorite& favorite, const OverwriteQuestion& ask);

// Moves the favorite's file to the recycle bin through the shell, without a
// question of its own. Raises on failure.
void moveFavoriteToRecycleBin(std::u16string_view root, const Favorite& favorite, HWND ownerWindow);

}  // namespace viewer
