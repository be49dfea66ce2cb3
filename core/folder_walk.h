// The one walk over a folder's images, for tarnwick-info (-r) and the
// archive's indexer alike: names, kinds, sizes and times found without
// opening any file, links to folders never entered, sub-folders opened from
// the folder they were listed in, and at most a bounded number of folders
// open however deep the tree, as fts(3) keeps it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/file_reader.h"
#include "core/file_stamp.h"
#include "core/native_file.h"
#include "core/path_name.h"

namespace viewer {

inline constexpr const char* kFolderCannotOpenMessage = "フォルダーを開けません。場所とアクセス権を確認してください。";

// A folder that was listed, as the files found in it refer to it afterwards.
struct WalkedFolder {
    PathName path;  // as named, or joined below the folder named: what its files' paths start with
    // The chain the folder is opened again by: from the folder named, one name
    // at a time without following links, each checked to be the folder
    // listed, so nothing put in its place is read instead.
    std::shared_ptr<const WalkedFolder> parent;  // null for the folder named
    PathName name;                               // in the parent; the path itself for the folder named
    FolderIdentity identity;
};

// A file to read: found in a folder, or named by itself.
struct WalkedFile {
    std::shared_ptr<const WalkedFolder> folder;  // null for a file named by itself
    PathName name;                               // in the folder; the path itself when named
    PathName path;                               // the folder's path joined with the name
    bool throughLink = false;                    // listed as a link to a file, which is followed
    FileStamp stamp;                             // as the listing gave it (zero for a file named by itself)
    // The first of the visitor's companions listed beside it as a regular
    // file, not a link (an image's sidecar), by the listing alone.
    std::optional<FileStamp> sidecar;
};

// The folders a walk and the reads of its files keep open, shared by any
// number of threads. Holds at most kMaxOpen; any other is opened again from
// its nearest open ancestor (or the folder named) one name at a time,
// without following links, each step checked to be the folder listed.
class OpenFolders {
public:
    // Enough for the walk's current folder and the few neighbouring folders
    // the reading threads are in; each is a descriptor, and a process may
    // have as few as 64.
    static constexpr std::size_t kMaxOpen = 16;
    using Handle = std::shared_ptr<const NativeFolder>;

    // The folder as it was listed, or nothing when it is not there any more
    // (removed, renamed, or something else put in its place).
    Handle open(const std::shared_ptr<const WalkedFolder>& folder);
    // A folder the walk has just opened and listed.
    void keep(const std::shared_ptr<const WalkedFolder>& folder, Handle handle);
    // How many are held now (tests).
    std::size_t held() const;

private:
    Handle findLocked(const WalkedFolder* folder);
    void keepLocked(const std::shared_ptr<const WalkedFolder>& folder, Handle handle);

    mutable std::mutex mutex_;
    std::vector<std::pair<std::shared_ptr<const WalkedFolder>, Handle>> recent_;  // most recent first
};

struct WalkVisitor {
    std::function<void(WalkedFile&& file)> file;
    // A folder that could not be listed, where its files would have come.
    std::function<void(const PathName& folder, const char* message)> folderError;
    // The names of the files that go with an image, in the order they are
    // looked for (its sidecars); empty: none looked for. Matched as the file
    // system opens names: exactly on POSIX, A-Z in either case on Windows.
    std::function<std::vector<PathName>(PathView imageName)> companions;
};

// Calls `visit` for each image file (core/image_names.h) of `folder` in
// UTF-16 code-unit order of the printed names (names printed alike in the
// order of their bytes); with `recursive` each sub-folder is walked where its
// name sorts among the files. Depth-first with a stack of its own, so a deep
// tree needs no deep recursion; a link to a folder is never entered, the
// folder named is entered through a link if it was named so.
void walkImages(PathView folder, bool recursive, OpenFolders& folders, const WalkVisitor& visit);

// Opens a walked file for reading: from its folder as listed, without
// following a link unless it was listed as one, without waiting on a pipe,
// a regular file only (the open message otherwise); a file named by itself
// by its name. The size message for a file over `limit`.
FileReader openWalkedFile(OpenFolders& folders, const WalkedFile& file, std::uint64_t limit);
// A file beside a walked one (a sidecar), by its name in the same folder:
// opened from that folder as listed (beside the name given, for a file named
// by itself), never through a link, a regular file only.
FileReader openBesideWalkedFile(OpenFolders& folders, const WalkedFile& file, PathView name, std::uint64_t limit);

// The name a walked file has in its folder (the last name of a path given by itself).
PathView walkedFileName(const WalkedFile& file);

// The open alone, before the reader takes it (adoptNativeFile); null when it
// cannot be opened.
NativeFilePtr openWalkedNativeFile(OpenFolders& folders, const WalkedFile& file);

}  // namespace viewer
