// Writing a text the user asked to save: UTF-8 without a byte-order mark,
// line ends as they are, never over the image being shown.
#pragma once

#include <string>
#include <string_view>

namespace viewer {

inline constexpr char kSameAsImageMessage[] = "原画像と同じファイルには保存できません。別の保存先を選んでください。";
inline constexpr char kNotTxtMessage[] = "保存先は .txt ファイルを指定してください。";
inline constexpr char kCannotCreateMessage[] = "保存先を作成できません。同名ファイルまたはアクセス権を確認してください。";
inline constexpr char kWriteFailedMessage[] = "保存先への書き込みに失敗しました。";

// Refuses the image itself (same file by identity or by normal path, any
// letter case) and any extension other than ".txt" (any case); an unpaired
// surrogate raises the invalid-text message. The file is replaced in place
// with one write; what a failed write left stays on disk.
void writeTextFile(std::u16string_view target, std::u16string_view imagePath, std::u16string_view text);

}  // namespace viewer
