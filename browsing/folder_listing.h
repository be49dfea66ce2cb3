// Listing the images of one folder, sorted for browsing, and noticing when the
// folder changes afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "core/live_resources.h"

namespace viewer {

// The image names directly in `folder` (sub-folders and other files left
// out), sorted by compareImageNames; none when the folder cannot be listed.
// An empty folder is an empty list.
std::optional<std::vector<std::u16string>> listImageFolder(const std::u16string& folder);

// A change notification on the folder's file names (created, deleted,
// renamed). Without one (the file system offers none), every check says
// "changed", so browsing lists again instead of trusting an old list.
struct ChangeNotificationTraits {
    using Handle = HANDLE;
    static constexpr LiveResource kKind = LiveResource::KernelHandle;
    static Handle empty() { return INVALID_HANDLE_VALUE; }
    static bool valid(Handle handle) { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
    static void release(Handle handle) { FindCloseChangeNotification(handle); }
};
struct FolderWatch {
    UniqueResource<ChangeNotificationTraits> notification;
};

// Opened before the folder is listed, so that a change during the listing is
// not lost.
FolderWatch watchFolder(const std::u16string& folder);
// True once a file name in the folder changed since the watch was opened or
// last re-armed; re-arms it.
bool folderChangedSince(FolderWatch& watch);

}  // namespace viewer
