// The messages a failed file read gives the user, and the size limit the
// too-large message names. Apart from the reader so that every byte source,
// in memory as on disk, fails a read with the same words.
#pragma once

#include <cstdint>

#include "core/units.h"

namespace viewer {

inline constexpr const char* kFileCannotOpenMessage = "ファイルを開けません。場所とアクセス権を確認してください。";
inline constexpr const char* kFileTooLargeMessage = "ファイルが読み取り上限を超えています。画像は128MBまでです。";
inline constexpr const char* kFileReadFailedMessage = "ファイルの読み取りに失敗しました。";

// Size of an image file that is read at all (the too-large message names it).
inline constexpr std::uint64_t kMaxImageFileBytes = 128 * kMiB;

}  // namespace viewer
