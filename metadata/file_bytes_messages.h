// The loader's user-facing messages, shared by its POSIX and Windows halves.
#pragma once

namespace viewer {

inline constexpr const char* kFileCannotOpenMessage = "ファイルを開けません。場所とアクセス権を確認してください。";
inline constexpr const char* kFileTooLargeMessage = "ファイルが読み取り上限を超えています。画像は128MBまでです。";
inline constexpr const char* kFileReadFailedMessage = "ファイルの読み取りに失敗しました。";

}  // namespace viewer
