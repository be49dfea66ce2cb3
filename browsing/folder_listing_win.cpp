#include "browsing/folder_listing.h"

#include <windows.h>

#include <algorithm>

#include "core/image_names.h"
#include "browsing/name_order.h"
#include "core/find_handle.h"
#include "core/unique_handle.h"
#include "core/win_text.h"
#include "core/windows_path.h"

namespace viewer {
std::optional<std::vector<std::u16string>> listImageFolder(const std::u16string& folder) {
    WIN32_FIND_DATAW entry;
    // The basic information level skips the short 8.3 names, and the large
    // fetch asks the file system for many entries per call: a folder of
    // 10,000 images is listed in a few dozen calls instead of thousands.
    const FindHandle find(FindFirstFileExW(wide(joinWindowsPath(folder, u"*")), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) {
        // An empty folder still has "." and ".."; only a drive root can list
        // nothing, and says so with this code.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<std::u16string>{};
        return std::nullopt;
    }
    std::vector<std::u16string> names;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::u16string name = fromWide(entry.cFileName);
        if (isImageFileName(name)) names.push_back(std::move(name));
    } while (FindNextFileW(find.get(), &entry));
    if (GetLastError() != ERROR_NO_MORE_FILES) return std::nullopt;
    std::sort(names.begin(), names.end(), imageNameLess);
    return names;
}

FolderWatch watchFolder(const std::u16string& folder) {
    FolderWatch watch;
    watch.notification.reset(FindFirstChangeNotificationW(wide(folder), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME));
    return watch;
}

bool folderChangedSince(FolderWatch& watch) {
    if (!watch.notification) return true;
    if (WaitForSingleObject(watch.notification.get(), 0) != WAIT_OBJECT_0) return false;
    FindNextChangeNotification(watch.notification.get());
    return true;
}

}  // namespace viewer
