// What tarnwick-info finds in a folder argument: the names and kinds of its
// entries, one level at a time. Links to folders are reported as such and
// never entered, so a walk over a tree of links cannot loop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace viewer {

inline constexpr const char* kFolderCannotOpenMessage = "フォルダーを開けません。場所とアクセス権を確認してください。";

enum class EntryKind : unsigned char {
    File,    // a file, or a link to one
    Folder,  // a folder itself, not a link to one
    Other,   // a link to a folder, a dangling link, a device, a pipe
};

struct FolderEntry {
    std::u16string name;
    EntryKind kind;
};

// The entries of a folder in the order the file system gives them, without
// "." and "..". Raises std::runtime_error(kFolderCannotOpenMessage) when the
// folder cannot be listed.
std::vector<FolderEntry> listFolder(std::u16string_view path);

// Whether `path` names a folder, following a link given as the path itself.
bool isFolder(std::u16string_view path);

// `name` inside `folder`, with the platform's separator unless `folder`
// already ends with one.
std::u16string joinPath(std::u16string_view folder, std::u16string_view name);

}  // namespace viewer
