// The archive's index file: one SQLite database in WAL mode holding every
// indexed image (its path, size, modification time, its record compressed),
// the folders indexed and the two full-text tables of fts_texts.h.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/fts_texts.h"
#include "archive/sqlite_db.h"

namespace viewer {

// A second connection waits this long for another writer (the window and the
// command line indexing one file at once) before it gives up.
inline constexpr int kBusyTimeoutMs = 60'000;

struct ArchiveDb {
    SqliteDb db;
    std::string path;
};

// The index file is not there: a search has nothing to read.
struct ArchiveMissing : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Opens an existing index for searching; raises ArchiveMissing when there is
// none and std::runtime_error with SQLite's message when it cannot be read.
ArchiveDb openArchiveForSearch(const std::string& path);

// Opens or creates the index for writing, making its folder. A file that is
// not a sound index (quick_check) is moved aside with its -wal and -shm files
// to PATH.bad and `notice` is told so; a new index takes its place. When the
// readers' rules changed since the index was made, its images are dropped so
// that every file is read again (its folders stay).
ArchiveDb openArchiveForIndex(const std::string& path, const std::function<void(const std::string&)>& notice);

std::vector<std::string> indexedFolders(ArchiveDb& archive);
void addIndexedFolder(ArchiveDb& archive, const std::string& folder);
void removeIndexedFolder(ArchiveDb& archive, const std::string& folder);

struct StoredStamp {
    std::int64_t id = 0;
    std::string path;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
};

// The images stored below `folder` (the folder's path and a separator as
// prefix), in byte order of their paths.
std::vector<StoredStamp> storedUnder(ArchiveDb& archive, const std::string& folder);
std::optional<StoredStamp> storedAt(ArchiveDb& archive, const std::string& path);

// One image read and ready to store.
struct PreparedImage {
    std::string path;
    std::int64_t size = 0;  // kUnsettledSize when the file changed while it was read
    std::int64_t mtime = 0;
    bool failed = false;
    std::string fields;  // encodeSearchFields
    std::string texts;   // packStoredTexts
    FtsTexts fts;        // ftsTextsOf the fields
};

// A size no file has, so the next run reads the file again. The size, not
// the time: the time still orders the results and shows in the window.
inline constexpr std::int64_t kUnsettledSize = -1;

struct WriteCounts {
    std::size_t added = 0;
    std::size_t updated = 0;
    std::size_t removed = 0;
    std::size_t unreadable = 0;
};

// Stores the images and drops the removed ids in one transaction. An image
// another writer stored meanwhile with the same size and time is left as it is.
void writeImages(ArchiveDb& archive, std::span<const PreparedImage> images, std::span<const std::int64_t> removed, WriteCounts& counts);

}  // namespace viewer
