#include "favorites/favorite_save.h"

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/text.h"
#include "core/ui_hooks.h"
#include "favorites/favorite_file.h"
#include "favorites/favorite_path.h"
#include "favorites/win32_files.h"

namespace viewer {

namespace {

// Incremented before each use, so the first save of a process uses 1. With
// the process id and create-new it keeps concurrent saves' temporary files
// apart; it wraps after 2^32 saves, which create-new also survives.
std::atomic<std::uint32_t> saveCounter{0};

std::u16string decimal(std::uint64_t value) {
    std::u16string text;
    for (char c : std::to_string(value)) text += static_cast<char16_t>(c);
    return text;
}

// Removes the temporary file on every way out of the save except a
// successful move, so no failure leaves a half-written file behind.
class TemporaryFileGuard {
public:
    explicit TemporaryFileGuard(const std::u16string& path) : path_(path) {}
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
    ~TemporaryFileGuard() {
        if (armed_) DeleteFileW(wide(path_));
    }
    void release() { armed_ = false; }

private:
    const std::u16string& path_;
    bool armed_ = true;
};

// One write request for the whole document, then a flush to the disk, so the
// move below never publishes content that is still in a cache.
bool writeWholeFile(const UniqueHandle& file, const std::string& bytes) {
    if (bytes.size() > MAXDWORD) return false;
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return false;
    if (written != bytes.size()) return false;
    return FlushFileBuffers(file.get()) != 0;
}

void createParentFolders(const std::u16string& target) {
    WindowsPath parent = parseWindowsPath(target);
    parent.elements.pop_back();
    const std::u16string folder = formatWindowsPath(parent);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(std::wstring(wide(folder))), error);
    if (error) throwFileSystemError("create_directories", folder, error);
}

bool isOwnFile(const std::u16string& target, const Favorite& favorite) {
    return !favorite.path.empty() && isSameFile(target, favorite.path);
}

}  // namespace

std::u16string temporaryFavoritePath(std::u16string_view target, std::uint32_t processId, std::uint32_t counter) {
    return std::u16string(target) + u".tmp-" + decimal(processId) + u"-" + decimal(counter);
}

std::uint32_t lastFavoriteSaveCounter() { return saveCounter.load(); }

Favorite saveFavorite(std::u16string_view root, Favorite favorite, bool allowOverwrite) {
    if (favorite.isOldTemplate || !favorite.loadError.empty()) throw std::runtime_error(kReadOnlyEntryMessage);
    favorite.prompt = normalizeLineEnds(favorite.prompt);
    favorite.negative = normalizeLineEnds(favorite.negative);
    favorite.text = normalizeLineEnds(favorite.text);

    const std::u16string target = favoriteTargetPath(root, favorite);
    checkFavoritePath(root, target);
    // A current file outside the folder or behind a link can be neither
    // replaced nor removed by the rename below.
    if (!favorite.path.empty()) checkFavoritePath(root, favorite.path);
    if (pathExists(target) && !allowOverwrite && !isOwnFile(target, favorite)) {
        throw std::runtime_error(kDuplicateNameMessage);
    }

    favorite.updated = utcTimestampNow();
    if (favorite.created.empty()) favorite.created = favorite.updated;
    // Encoding fails on an unpaired surrogate before anything exists on disk.
    const std::string document = toUtf8(favoriteToJson(favorite));

    createParentFolders(target);
    // The folders exist now; a link put in place meanwhile is refused here.
    checkFavoritePath(root, target);

    const std::u16string temporary = temporaryFavoritePath(target, GetCurrentProcessId(), saveCounter.fetch_add(1) + 1);
    UniqueHandle file(CreateFileW(wide(temporary), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    // A leftover of the same name is not ours to touch: create-new fails on it.
    if (!file) throw std::runtime_error(kTemporaryFileMessage);
    TemporaryFileGuard guard(temporary);
    const bool written = writeWholeFile(file, document);
    file.reset();

    const bool sameFile = isOwnFile(target, favorite);
    DWORD moveFlags = MOVEFILE_WRITE_THROUGH;
    if (sameFile || allowOverwrite) moveFlags |= MOVEFILE_REPLACE_EXISTING;
    if (!written || !MoveFileExW(wide(temporary), wide(target), moveFlags)) throw std::runtime_error(kSaveFailedMessage);
    guard.release();

    if (!favorite.path.empty() && !sameFile) {
        // The new file is in place, so a crash from here on leaves two valid
        // copies, never none. A file that someone already removed counts as
        // removed: the rename has reached its end state.
        if (!DeleteFileW(wide(favorite.path))) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) throw std::runtime_error(kOldFileRemainsMessage);
        }
    }
    favorite.path = target;
    return favorite;
}

bool askOverwriteInMessageBox(HWND owner, std::u16string_view name) {
    std::u16string text = u"「";
    text.append(name).append(u"」を上書きしますか？");
    return showMessageBox(owner, text, u"お気に入り", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool saveFavoriteConfirmed(std::u16string_view root, Favorite& favorite, const OverwriteQuestion& ask) {
    const std::u16string target = favoriteTargetPath(root, favorite);
    bool allowOverwrite = false;
    if (pathExists(target) && !isOwnFile(target, favorite)) {
        if (!ask || !ask(favorite.name)) return false;
        allowOverwrite = true;
    }
    favorite = saveFavorite(root, favorite, allowOverwrite);
    return true;
}

}  // namespace viewer
