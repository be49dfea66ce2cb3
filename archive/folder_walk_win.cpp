/*
 * Lists a folder tree with the Win32 find functions, collecting images and sidecars with their
 * stamps, and answers questions about single paths. Plain entries take their stamp straight from
 * the listing, while an image that is a link is opened to reach the file it names. Stored paths
 * are WTF-8 and are converted to UTF-16 for each system call. A folder whose listing fails at the
 * start or midway is noted in `unlisted`, and the walk goes on.
 */
#include <windows.h>

#include "archive/archive_paths.h"
#include "archive/folder_walk.h"
#include "archive/win_file_stamp.h"
#include "archive/wtf8.h"
#include "core/find_handle.h"

namespace viewer {

// All three share modes are given, so holding the handle does not keep others from reading,
// writing, renaming or deleting the file.
UniqueHandle openForStamp(const std::string& path, DWORD access) {
    const std::u16string wide = fromWtf8(path);
    // Backup semantics lets a folder be opened too, so its kind can be asked.
    return UniqueHandle(CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), access,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

namespace {

// CreateFileW follows links unless told otherwise, so this describes the target; a link that leads
// nowhere gives nothing. Only attribute access is asked for, as the contents are not read.
std::optional<BY_HANDLE_FILE_INFORMATION> followedInfo(const std::string& path) {
    const UniqueHandle file = openForStamp(path, FILE_READ_ATTRIBUTES);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || !GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    return info;
}

// The stamp a listing gives an entry that is not a link.
FileStamp stampOfFound(const WIN32_FIND_DATAW& data) {
    // The size comes as two 32-bit halves: high 1 and low 5 give 4294967301. The widening must
    // come before the shift, which would otherwise push out every bit.
    return {(static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, unixNanoseconds(data.ftLastWriteTime)};
}

}  // namespace

FolderWalk walkImages(const std::string& root) {
    FolderWalk walk;
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        std::string pattern = folder;
        if (pattern.back() != '\\') pattern.push_back('\\');
        const std::string prefix = pattern;
        pattern.push_back('*');
        const std::u16string widePattern = fromWtf8(pattern);
        WIN32_FIND_DATAW data{};
        FindHandle find(FindFirstFileExW(reinterpret_cast<const wchar_t*>(widePattern.c_str()), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
        if (!find) {
            walk.unlisted.push_back(folder);
            continue;
        }
        // The opening call has already put the first entry in `data`, so the body runs before
        // FindNextFileW. A `continue` in the body still goes through that call and moves on to the
        // next entry.
        do {
            const std::u16string_view wideName(reinterpret_cast<const char16_t*>(data.cFileName));
            if (wideName == u"." || wideName == u"..") continue;
            const std::string name = toWtf8(wideName);
            std::string path = prefix + name;
            const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // A junction or a link to a folder is never entered.
                if (!link) pending.push_back(std::move(path));
                continue;
            }
            // The image test comes first, so a name that passes both tests is listed as an image
            // only.
            if (!hasImageExtension(name)) {
                // A sidecar is read without following a link, so a link is none.
                if (!link && hasSidecarSuffix(name)) walk.sidecars.push_back({std::move(path), stampOfFound(data)});
                continue;
            }
            if (link) {
                // The entry describes the link; the stamp is the named file's.
                const std::optional<BY_HANDLE_FILE_INFORMATION> info = followedInfo(path);
                // A link whose target cannot be opened, or turns out to be a folder, is left out
                // without a note in `unlisted`.
                if (!info || (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
                walk.files.push_back({std::move(path), stampOf(*info)});
                continue;
            }
            walk.files.push_back({std::move(path), stampOfFound(data)});
        } while (FindNextFileW(find.get(), &data));
        // FindNextFileW returns false at the end and on failure alike. The error code must be read
        // before another system call can replace it; entries listed up to a failure are kept.
        if (GetLastError() != ERROR_NO_MORE_FILES) walk.unlisted.push_back(folder);
    }
    attachSidecars(walk);
    return walk;
}

// The attributes are those of the path itself, without following, so a link is refused by its
// reparse point flag, as a folder is by its own.
std::optional<FileStamp> regularFileStamp(const std::string& path) {
    const std::u16string wide = fromWtf8(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(reinterpret_cast<const wchar_t*>(wide.c_str()), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return std::nullopt;
    }
    return FileStamp{(static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                     unixNanoseconds(data.ftLastWriteTime)};
}

// Missing also covers a path that exists but cannot be opened.
PathKind pathKind(const std::string& path) {
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = followedInfo(path);
    if (!info) return PathKind::Missing;
    return (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}

// Follows a link, unlike regularFileStamp, and gives the stamp of its target.
std::optional<FileStamp> fileStamp(const std::string& path) {
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = followedInfo(path);
    if (!info || (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    return stampOf(*info);
}

}  // namespace viewer
