/*
 * Walks a folder tree depth-first, hands its image files to the visitor one at a time, and later
 * reopens those files from the folders they were found in. The walk keeps a stack of listed,
 * sorted levels and passes each folder it lists to the shared cache of open folders. Files carry a
 * shared pointer to their folder, so they can be opened after the walk has left it. Opening such a
 * file asks the cache for the folder handle, reopening it if it was dropped, and the reader then
 * takes over the native file.
 */
#include "core/folder_walk.h"

#include <algorithm>
#include <stdexcept>

#include "core/ascii_case.h"
#include "core/image_names.h"

namespace viewer {

// Matching by address is enough because each cached pair owns its folder, so the address cannot be
// reused while the pair is here. A hit moves to the front and shifts the ones before it back by
// one, which keeps the order keepLocked evicts by. The caller holds mutex_.
OpenFolders::Handle OpenFolders::findLocked(const WalkedFolder* folder) {
    const auto found = std::find_if(recent_.begin(), recent_.end(), [&](const auto& r) { return r.first.get() == folder; });
    if (found == recent_.end()) return nullptr;
    std::rotate(recent_.begin(), found, found + 1);
    return recent_.front().second;
}

void OpenFolders::keepLocked(const std::shared_ptr<const WalkedFolder>& folder, Handle handle) {
    recent_.insert(recent_.begin(), {folder, std::move(handle)});
    // Drops the least recently used folder. Handles are shared, so one that a thread is still
    // reading from stays open until that thread lets go of it.
    if (recent_.size() > kMaxOpen) recent_.pop_back();
}

// The lock is held through all the opening below, so two threads asking for the same folder do not
// both reopen it. With a/b/c wanted and only a held, the chain is c, b; b is opened from a, then c
// from b.
OpenFolders::Handle OpenFolders::open(const std::shared_ptr<const WalkedFolder>& folder) {
    const std::lock_guard lock(mutex_);
    if (Handle held = findLocked(folder.get())) return held;
    // Up to the nearest folder still open, then down again one name at a
    // time: never more than two folders open for it, however deep it lies.
    std::vector<const WalkedFolder*> chain;
    Handle base;
    for (const WalkedFolder* f = folder.get(); f; f = f->parent.get()) {
        if ((base = findLocked(f))) break;
        chain.push_back(f);
    }
    for (auto step = chain.rbegin(); step != chain.rend(); ++step) {
        const WalkedFolder& f = **step;
        NativeFolderPtr next;
        FolderIdentity identity;
        // Without a base the climb went past the folder named, so this first step has no parent
        // and opens by its full path. Every later step has a parent.
        if (!base) {
            next = openNativeFolder(f.name, identity);
        } else if (openNativeFolderIn(*base, f.parent->path, f.name, next, identity) != ChildFolder::Opened) {
            return nullptr;
        }
        // A folder of the same name but another identity has replaced the listed one, so the whole
        // open gives up.
        if (!next || identity != f.identity) return nullptr;
        base = Handle(std::move(next));
    }
    // Only the folder asked for is cached; the ones passed through on the way close as base moves
    // on.
    keepLocked(folder, base);
    return base;
}

void OpenFolders::keep(const std::shared_ptr<const WalkedFolder>& folder, Handle handle) {
    const std::lock_guard lock(mutex_);
    keepLocked(folder, std::move(handle));
}

std::size_t OpenFolders::held() const {
    const std::lock_guard lock(mutex_);
    return recent_.size();
}

namespace {

// The shown text decides the sort order and whether the name is an image's; the native name in the
// entry is what gets opened.
struct SortedEntry {
    std::u16string shown;
    ListedEntry entry;
};

struct Level {
    std::shared_ptr<const WalkedFolder> folder;
    std::vector<SortedEntry> entries;
    // Index of the entry to visit next, already advanced when a sub-folder is entered, so the
    // level resumes after it.
    std::size_t next = 0;
    // The regular files that are not links, by their name as it is matched;
    // made only when companions are looked for.
    std::unordered_map<PathName, FileStamp> plainFiles;
};

// A name as the file system matches it: Windows opens A-Z in either case.
PathName matchedName(PathView name) {
    PathName key(name);
#ifdef _WIN32
    for (char16_t& c : key) c = lowerAsciiUnit(c);
#endif
    return key;
}

// The order of the visitor's names decides, not the order of the listing: the first name present
// wins. Both sides go through matchedName, so on Windows a.txt finds A.TXT.
std::optional<FileStamp> companionOf(const Level& level, PathView imageName, const WalkVisitor& visit) {
    for (const PathName& name : visit.companions(imageName)) {
        const auto found = level.plainFiles.find(matchedName(name));
        if (found != level.plainFiles.end()) return found->second;
    }
    return std::nullopt;
}

// Lists a folder just opened and keeps it among the open ones; raises the
// folder message when it cannot be listed.
Level listed(std::shared_ptr<WalkedFolder> folder, NativeFolderPtr native, OpenFolders& folders, bool companions) {
    std::vector<ListedEntry> entries;
    // Images are stamped, and every file when an image's companions are looked for.
    const auto stamped = [companions](PathView name) { return companions || isImageFileName(displayPath(name)); };
    if (!listNativeFolder(*native, folder->path, entries, stamped)) throw std::runtime_error(kFolderCannotOpenMessage);
    Level level{std::move(folder), {}};
    level.entries.reserve(entries.size());
    if (companions) {
        for (const ListedEntry& entry : entries) {
            // Must run before the loop below moves the entries away. If two names give the same
            // key, the first one listed stays.
            if (entry.kind == EntryKind::File && !entry.throughLink) level.plainFiles.emplace(matchedName(entry.name), entry.stamp);
        }
    }
    // Braced initialisers are evaluated left to right, so the name is read before the entry is
    // moved.
    for (ListedEntry& entry : entries) level.entries.push_back({displayPath(entry.name), std::move(entry)});
    std::sort(level.entries.begin(), level.entries.end(), [](const SortedEntry& a, const SortedEntry& b) {
        return a.shown != b.shown ? a.shown < b.shown : a.entry.name < b.entry.name;
    });
    folders.keep(level.folder, OpenFolders::Handle(std::move(native)));
    return level;
}

Level topLevel(PathView path, OpenFolders& folders, bool companions) {
    auto folder = std::make_shared<WalkedFolder>();
    folder->path = PathName(path);
    folder->name = PathName(path);
    NativeFolderPtr native = openNativeFolder(path, folder->identity);
    if (!native) throw std::runtime_error(kFolderCannotOpenMessage);
    return listed(std::move(folder), std::move(native), folders, companions);
}

// The sub-folder `entry` of the folder `parent`, opened from that folder as
// listed; nothing when the entry is no folder any more (swapped for a link).
std::optional<Level> subLevel(const std::shared_ptr<const WalkedFolder>& parent, const ListedEntry& entry, OpenFolders& folders,
                              bool companions) {
    // The parent may have left the cache while deeper folders were walked, so it is asked for
    // again here rather than held by the level.
    const OpenFolders::Handle parentHandle = folders.open(parent);
    if (!parentHandle) throw std::runtime_error(kFolderCannotOpenMessage);
    auto folder = std::make_shared<WalkedFolder>();
    folder->path = joinPath(parent->path, entry.name);
    folder->parent = parent;
    folder->name = entry.name;
    NativeFolderPtr native;
    switch (openNativeFolderIn(*parentHandle, parent->path, entry.name, native, folder->identity)) {
    case ChildFolder::Opened: return listed(std::move(folder), std::move(native), folders, companions);
    // Passed over silently by the walk, whereas a failed open is reported through folderError.
    case ChildFolder::NotAFolder: return std::nullopt;
    case ChildFolder::Failed: break;
    }
    throw std::runtime_error(kFolderCannotOpenMessage);
}

}  // namespace

// Folder failures go to folderError and the walk continues with the next entry; only a failure of
// the top folder ends it. The visitor's file and companions calls are outside the try blocks, so
// what they throw leaves the walk.
void walkImages(PathView path, bool recursive, OpenFolders& folders, const WalkVisitor& visit) {
    std::vector<Level> stack;
    try {
        stack.push_back(topLevel(path, folders, bool(visit.companions)));
    } catch (const std::runtime_error& e) {
        visit.folderError(PathName(path), e.what());
        return;
    }
    while (!stack.empty()) {
        Level& top = stack.back();
        if (top.next == top.entries.size()) {
            stack.pop_back();
            continue;
        }
        const SortedEntry& sorted = top.entries[top.next++];
        const ListedEntry& entry = sorted.entry;
        if (entry.kind == EntryKind::File && isImageFileName(sorted.shown)) {
            std::optional<FileStamp> sidecar;
            if (visit.companions) sidecar = companionOf(top, entry.name, visit);
            visit.file({top.folder, entry.name, joinPath(top.folder->path, entry.name), entry.throughLink, entry.stamp, sidecar});
        } else if (entry.kind == EntryKind::Folder && recursive) {
            // A copy, so the error handler can still name the folder without going through the
            // level.
            const std::shared_ptr<const WalkedFolder> parent = top.folder;
            try {
                std::optional<Level> sub = subLevel(parent, entry, folders, bool(visit.companions));
                // push_back may move `top`; nothing of it is used after this.
                if (sub) stack.push_back(std::move(*sub));
            } catch (const std::runtime_error& e) {
                visit.folderError(joinPath(parent->path, entry.name), e.what());
            }
        }
    }
}

// Returns null both when the folder is no longer the one listed and when the file itself cannot be
// opened.
NativeFilePtr openWalkedNativeFile(OpenFolders& folders, const WalkedFile& file) {
    if (!file.folder) return openNativeFile(file.name);
    const OpenFolders::Handle folder = folders.open(file.folder);
    if (!folder) return nullptr;
    return openNativeFileIn(*folder, file.folder->path, file.name, file.throughLink);
}

namespace {

bool isSeparator(PathName::value_type c) {
#ifdef _WIN32
    return c == u'\\' || c == u'/' || c == u':';
#else
    return c == '/';
#endif
}

// Index just past the last separator, or 0 without one: for pics/a.png it is 5. On Windows the
// colon counts too, so C:a.png gives 2.
std::size_t nameStart(PathView path) {
    std::size_t at = path.size();
    while (at > 0 && !isSeparator(path[at - 1])) --at;
    return at;
}

}  // namespace

// The result is a view into the file's own name, so it must not outlive the file.
PathView walkedFileName(const WalkedFile& file) {
    const PathView name = file.name;
    return file.folder ? name : name.substr(nameStart(name));
}

FileReader openBesideWalkedFile(OpenFolders& folders, const WalkedFile& file, PathView name, std::uint64_t limit) {
    if (!file.folder) {
        const PathView given = file.name;
        // Keeps the separator, so pics/a.png with the name a.txt becomes pics/a.txt; a bare file
        // name leaves an empty prefix.
        PathName path(given.substr(0, nameStart(given)));
        path += name;
        return adoptNativeFile(openNativeFileNoFollow(path), limit);
    }
    const OpenFolders::Handle folder = folders.open(file.folder);
    if (!folder) throw std::runtime_error(kFileCannotOpenMessage);
    return adoptNativeFile(openNativeFileIn(*folder, file.folder->path, name, false), limit);
}

// A null file needs no check here, since adoptNativeFile turns it into the open message.
FileReader openWalkedFile(OpenFolders& folders, const WalkedFile& file, std::uint64_t limit) {
    return adoptNativeFile(openWalkedNativeFile(folders, file), limit);
}

}  // namespace viewer
