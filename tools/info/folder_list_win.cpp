#include <windows.h>

#include <stdexcept>

#include "tools/info/folder_list.h"

namespace viewer {

namespace {

class FindHandle {
public:
    explicit FindHandle(HANDLE handle) : handle_(handle) {}
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// A reparse point that is a folder is a folder link or a junction: not entered.
EntryKind kindOf(DWORD attributes) {
    const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
    if (folder) return link ? EntryKind::Other : EntryKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
    return EntryKind::File;
}

}  // namespace

std::vector<FolderEntry> listFolder(std::u16string_view path) {
    const std::u16string pattern = joinPath(path, u"*");
    WIN32_FIND_DATAW data{};
    // The short 8.3 names are not needed; the large fetch asks for bigger batches.
    FindHandle find(FindFirstFileExW(wide(pattern), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH));
    std::vector<FolderEntry> entries;
    if (find.get() == INVALID_HANDLE_VALUE) {
        // The root of a drive has no "." entry, so an empty one finds nothing.
        if (GetLastError() == ERROR_FILE_NOT_FOUND && isFolder(path)) return entries;
        throw std::runtime_error(kFolderCannotOpenMessage);
    }
    do {
        const std::u16string_view name(reinterpret_cast<const char16_t*>(data.cFileName));
        if (name == u"." || name == u"..") continue;
        entries.push_back({std::u16string(name), kindOf(data.dwFileAttributes)});
    } while (FindNextFileW(find.get(), &data));
    if (GetLastError() != ERROR_NO_MORE_FILES) throw std::runtime_error(kFolderCannotOpenMessage);
    return entries;
}

bool isFolder(std::u16string_view path) {
    const std::u16string terminated(path);
    const DWORD attributes = GetFileAttributesW(wide(terminated));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::u16string joinPath(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path.push_back(u'\\');
    path += name;
    return path;
}

}  // namespace viewer
