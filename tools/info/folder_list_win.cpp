#include <windows.h>

#include <optional>
#include <stdexcept>

#include "core/find_handle.h"
#include "core/unique_handle.h"
#include "core/win_text.h"
#include "tools/info/folder_list.h"

namespace viewer {

// Windows lists a folder by its path; nothing is held open between listings.
struct FolderHandle {};

namespace {

// The attributes of what a link leads to (CreateFileW follows it), or
// nothing for a dangling link.
std::optional<DWORD> targetAttributes(const std::u16string& path) {
    const UniqueHandle file(CreateFileW(wide(path), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || !GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    return info.dwFileAttributes;
}

// A reparse point (a symbolic link or a junction) is looked through once: a
// link to a file is that file, a link to a folder is not entered. The link's
// own attributes do not say reliably which it is (Wine marks neither).
EntryKind kindOf(DWORD attributes, const std::u16string& path) {
    if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        const std::optional<DWORD> target = targetAttributes(path);
        if (!target || (*target & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) return EntryKind::Other;
        return EntryKind::File;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
}

std::vector<FolderEntry> listFolder(std::u16string_view path) {
    const std::u16string pattern = joinPath(path, u"*");
    WIN32_FIND_DATAW data{};
    // The short 8.3 names are not needed; the large fetch asks for bigger batches.
    FindHandle find(FindFirstFileExW(wide(pattern), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH));
    std::vector<FolderEntry> entries;
    if (!find) {
        // The root of a drive has no "." entry, so an empty one finds nothing.
        if (GetLastError() == ERROR_FILE_NOT_FOUND && isFolder(path)) return entries;
        throw std::runtime_error(kFolderCannotOpenMessage);
    }
    do {
        const std::u16string_view name(reinterpret_cast<const char16_t*>(data.cFileName));
        if (name == u"." || name == u"..") continue;
        entries.push_back({std::u16string(name), kindOf(data.dwFileAttributes, joinPath(path, name))});
    } while (FindNextFileW(find.get(), &data));
    if (GetLastError() != ERROR_NO_MORE_FILES) throw std::runtime_error(kFolderCannotOpenMessage);
    return entries;
}

OpenFolder listed(std::u16string path) {
    std::vector<FolderEntry> entries = listFolder(path);
    return {std::make_shared<const WalkedFolder>(WalkedFolder{std::move(path)}), std::move(entries),
            std::make_shared<const FolderHandle>()};
}

}  // namespace

OpenFolder openTopFolder(PathView path) { return listed(std::u16string(path)); }

std::optional<OpenFolder> openSubFolder(const OpenFolder& parent, const FolderEntry& entry) {
    return listed(joinPath(parent.folder->path, entry.name));
}

bool isFolder(std::u16string_view path) {
    const std::u16string terminated(path);
    const DWORD attributes = GetFileAttributesW(wide(terminated));
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return attributes & FILE_ATTRIBUTE_DIRECTORY;
    const std::optional<DWORD> target = targetAttributes(terminated);
    return target && (*target & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace viewer
