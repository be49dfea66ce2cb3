// The Win32 calls under the file reader and the folder walk. Win32 opens by
// path, so an open folder is its path and nothing is held open between
// listings.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/find_handle.h"
#include "core/native_file.h"
#include "core/unique_handle.h"
#include "core/win_text.h"

namespace viewer {

struct NativeFile {
    explicit NativeFile(HANDLE file) : handle(file) {}
    UniqueHandle handle;
};

struct NativeFolder {
    explicit NativeFolder(std::u16string folder) : path(std::move(folder)) {}
    std::u16string path;
};

void NativeFileDeleter::operator()(NativeFile* file) const { std::default_delete<NativeFile>()(file); }
void NativeFolderDeleter::operator()(NativeFolder* folder) const { std::default_delete<NativeFolder>()(folder); }

namespace {

// 100 ns ticks since 1601 to nanoseconds since 1970.
std::int64_t unixNanoseconds(FILETIME time) {
    constexpr std::int64_t kTicksFrom1601To1970 = 116'444'736'000'000'000;
    const std::int64_t ticks = (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (ticks - kTicksFrom1601To1970) * 100;
}

std::int64_t sizeOf(DWORD high, DWORD low) { return (static_cast<std::int64_t>(high) << 32) | low; }

// All sharing: a generator still writing the file, or a program moving it,
// is not locked out. Backup semantics lets a folder be opened for its
// attributes.
HANDLE openHandle(const std::u16string& path, DWORD access, DWORD flags) {
    return CreateFileW(wide(path), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       flags, nullptr);
}

NativeFilePtr fileOf(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return NativeFilePtr(std::make_unique<NativeFile>(handle).release());
}

// What a link leads to (CreateFileW follows it), or nothing for a dangling link.
std::optional<BY_HANDLE_FILE_INFORMATION> followedInfo(const std::u16string& path) {
    const UniqueHandle file(openHandle(path, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || !GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    return info;
}

// A reparse point (a symbolic link or a junction) is looked through once: a
// link to a file is that file, a link to a folder is not entered. The link's
// own attributes do not say reliably which it is (Wine marks neither).
ListedEntry entryOf(const WIN32_FIND_DATAW& data, std::u16string_view name, const std::u16string& path) {
    ListedEntry entry{std::u16string(name), EntryKind::Other};
    const DWORD attributes = data.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return entry;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        const std::optional<BY_HANDLE_FILE_INFORMATION> target = followedInfo(path);
        if (!target || (target->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) return entry;
        entry.kind = EntryKind::File;
        entry.throughLink = true;
        entry.stamp = {sizeOf(target->nFileSizeHigh, target->nFileSizeLow), unixNanoseconds(target->ftLastWriteTime)};
        return entry;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        entry.kind = EntryKind::Folder;
        return entry;
    }
    entry.kind = EntryKind::File;
    entry.stamp = {sizeOf(data.nFileSizeHigh, data.nFileSizeLow), unixNanoseconds(data.ftLastWriteTime)};
    return entry;
}

}  // namespace

std::optional<PathName> nativePathName(std::u16string_view path) { return std::u16string(path); }

NativeFilePtr openNativeFile(PathView path) {
    return fileOf(openHandle(std::u16string(path), GENERIC_READ, FILE_ATTRIBUTE_NORMAL));
}

// FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link or junction itself
// rather than what it names, so that it is refused by its attributes;
// FILE_FLAG_BACKUP_SEMANTICS lets a folder open, to be refused the same way.
NativeFilePtr openNativeFileNoFollow(PathView path) {
    return fileOf(openHandle(std::u16string(path), GENERIC_READ,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS));
}

NativeFilePtr openNativeFileIn(const NativeFolder& folder, PathView, PathView name, bool followLink) {
    // Not following, the link itself is opened, and is then no regular file.
    return fileOf(openHandle(joinPath(folder.path, name), GENERIC_READ, followLink ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_OPEN_REPARSE_POINT));
}

std::optional<NativeFileInfo> nativeFileInfo(const NativeFile& file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.handle.get(), &info)) {
        // A pipe or a console has no file information: it is no regular file.
        if (GetFileType(file.handle.get()) != FILE_TYPE_DISK) return NativeFileInfo{};
        return std::nullopt;
    }
    NativeFileInfo out;
    out.regular = GetFileType(file.handle.get()) == FILE_TYPE_DISK &&
                  !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT));
    out.size = static_cast<std::uint64_t>(sizeOf(info.nFileSizeHigh, info.nFileSizeLow));
    out.stamp = {static_cast<std::int64_t>(out.size), unixNanoseconds(info.ftLastWriteTime)};
    return out;
}

// ReadFile with the offset in an OVERLAPPED on a synchronous handle: the read
// starts there and returns when it is done, whatever the file pointer says.
std::optional<std::size_t> nativeReadAt(const NativeFile& file, std::uint64_t offset, std::span<std::uint8_t> into) {
    // ReadFile counts in DWORD; the caller asks again from where a short read ended.
    constexpr std::size_t kMostPerCall = 0x40000000;
    const DWORD want = static_cast<DWORD>(std::min(into.size(), kMostPerCall));
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (ReadFile(file.handle.get(), into.data(), want, &got, &position)) return got;
    // Past the end of a file that shrank after its size was taken.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return std::nullopt;
}

NativeFolderPtr openNativeFolder(PathView path, FolderIdentity& identity) {
    identity = {};
    if (!isFolderPath(path)) return nullptr;
    return NativeFolderPtr(std::make_unique<NativeFolder>(std::u16string(path)).release());
}

ChildFolder openNativeFolderIn(const NativeFolder&, PathView parentPath, PathView name, NativeFolderPtr& opened,
                               FolderIdentity& identity) {
    identity = {};
    std::u16string path = joinPath(parentPath, name);
    const DWORD attributes = GetFileAttributesW(wide(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) return ChildFolder::Failed;
    // A junction or a link to a folder put where the folder was listed is not entered.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ChildFolder::NotAFolder;
    opened = NativeFolderPtr(std::make_unique<NativeFolder>(std::move(path)).release());
    return ChildFolder::Opened;
}

bool listNativeFolder(const NativeFolder& folder, PathView, std::vector<ListedEntry>& entries,
                      const std::function<bool(PathView)>&) {
    // A Windows listing carries sizes and times: every file is stamped.
    const std::u16string pattern = joinPath(folder.path, u"*");
    WIN32_FIND_DATAW data{};
    // The short 8.3 names are not needed; the large fetch asks for bigger batches.
    FindHandle find(FindFirstFileExW(wide(pattern), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH));
    // The root of a drive has no "." entry, so an empty one finds nothing.
    if (!find) return GetLastError() == ERROR_FILE_NOT_FOUND && isFolderPath(folder.path);
    do {
        const std::u16string_view name(reinterpret_cast<const char16_t*>(data.cFileName));
        if (name == u"." || name == u"..") continue;
        entries.push_back(entryOf(data, name, joinPath(folder.path, name)));
    } while (FindNextFileW(find.get(), &data));
    return GetLastError() == ERROR_NO_MORE_FILES;
}

bool isFolderPath(PathView path) {
    const std::u16string terminated(path);
    const DWORD attributes = GetFileAttributesW(wide(terminated));
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return attributes & FILE_ATTRIBUTE_DIRECTORY;
    const std::optional<BY_HANDLE_FILE_INFORMATION> target = followedInfo(terminated);
    return target && (target->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<NativeFileInfo> nativePathInfo(PathView path) {
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = followedInfo(std::u16string(path));
    if (!info) return std::nullopt;
    NativeFileInfo out;
    out.regular = !(info->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    out.size = static_cast<std::uint64_t>(sizeOf(info->nFileSizeHigh, info->nFileSizeLow));
    out.stamp = {static_cast<std::int64_t>(out.size), unixNanoseconds(info->ftLastWriteTime)};
    return out;
}

}  // namespace viewer
