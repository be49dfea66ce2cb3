// The archive's index file: one SQLite database in WAL mode holding every
// indexed image (its path, size, modification time, its record compressed),
// the folders indexed and the two full-text tables of fts_texts.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/busy_wait.h"
#include "archive/fts_texts.h"
#include "archive/image_values.h"
#include "archive/sqlite_db.h"

namespace viewer {

struct ArchiveDb {
    // Before the connection, so that it is closed first: SQLite's busy
    // handler points into it.
    std::unique_ptr<BusyState> busy;
    SqliteDb db;
    std::string path;
    // Opened with ArchiveOpenOptions::deferCheck: quick_check and the pass
    // over the stored records are yet to be made (checkStore).
    bool checkPending = false;
};

// The index file is not there: a search has nothing to read.
struct ArchiveMissing : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The file is not an index of ours (another program's database, not a
// database at all) or one of a newer layout: it is left exactly as it is.
struct NotAnArchive : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An index of ours of an older layout or derivation: opening it for writing
// (an --index, the window's update) brings it up to date.
struct ArchiveOutdated : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Opens an existing index for searching, read-only (and, where its -shm cannot
// be made, as an immutable file). Raises ArchiveMissing when there is none,
// NotAnArchive, ArchiveOutdated, or std::runtime_error with SQLite's message.
// `wait` bounds the wait for another writer's commit.
ArchiveDb openArchiveForSearch(const std::string& path, const BusyWait& wait = {});

struct ArchiveOpenOptions {
    // Messages for the user: a damaged index moved aside, an old one migrated,
    // records dropped to be read again, a wait for another writer.
    std::function<void(const std::string&)> notice;
    BusyWait busy;  // its notice, when empty, is `notice`
    // Leaves SQLite's quick_check of the whole file and the pass over every
    // stored record to checkStore, so that they can run beside the walk of
    // the folders (an --index of an unchanged tree is mostly those two).
    bool deferCheck = false;
};

// A second, read-only connection to an index opened for writing, for reads
// beside the writer's (any thread).
ArchiveDb openArchiveReader(const std::string& path);

// The damage an index opened with deferCheck turned out to have: the caller
// opens it again without deferCheck, which moves it aside.
struct DamagedArchive : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct StoreCheck {
    bool sound = true;            // quick_check found nothing wrong
    std::size_t undecodable = 0;  // records whose stored fields do not decode
};
// The checks deferCheck left out, on a connection of their own (any thread).
StoreCheck checkStore(const std::string& path);
// Drops the records that do not decode (their images are read again); the number dropped.
std::size_t dropDamagedRecords(ArchiveDb& archive);

// Opens or creates the index for writing, making its folder, and brings it to
// this program's layout in one step:
// - an index of this layout whose full-text derivation or stored form is older
//   has its full-text tables rebuilt from the stored content (no file read);
// - an older layout is migrated; one that cannot be is made anew keeping its
//   folders, and every image is read again;
// - a damaged index of ours is moved aside to FILE.bad, FILE.bad.1, ... (the
//   three newest kept) and a new one keeps its folders when they can be read;
// - when the readers' rules changed, its images are dropped so that every
//   file is read again (its folders stay);
// - a record whose stored fields do not decode is dropped, so that its image
//   is read again.
// Anything else raises NotAnArchive and is never touched.
ArchiveDb openArchiveForIndex(const std::string& path, const ArchiveOpenOptions& options);
ArchiveDb openArchiveForIndex(const std::string& path, const std::function<void(const std::string&)>& notice);

std::vector<std::string> indexedFolders(ArchiveDb& archive);
bool isIndexedFolder(ArchiveDb& archive, const std::string& folder);
void addIndexedFolder(ArchiveDb& archive, const std::string& folder);
void removeIndexedFolder(ArchiveDb& archive, const std::string& folder);

struct StoredStamp {
    std::int64_t id = 0;
    std::string path;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    std::optional<std::int64_t> sidecarSize;
    std::optional<std::int64_t> sidecarMtime;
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
    // Where the image has no information of its own, the stamp of the sidecar
    // listed beside it when it was read (size -1, time 0: none); nothing where
    // sidecars do not matter (its own information, or a failed read).
    std::optional<std::int64_t> sidecarSize;
    std::optional<std::int64_t> sidecarMtime;
    ImageValues values;  // imageValuesOf the fields
};

// A size no file has, so the next run reads the file again. The size, not
// the time: the time still orders the results and shows in the window.
inline constexpr std::int64_t kUnsettledSize = -1;

struct WriteCounts {
    std::size_t added = 0;
    std::size_t updated = 0;
    std::size_t removed = 0;
    std::size_t unreadable = 0;
    std::size_t foldersGone = 0;  // left the folder list: their parent no longer holds them
    std::size_t outOfReach = 0;   // not there and not known to be gone; kept
    std::size_t missing = 0;      // named paths that do not exist
};

// Stores the images and drops the removed ids in one transaction. An image
// another writer stored meanwhile with the same size and time is left as it is.
void writeImages(ArchiveDb& archive, std::span<const PreparedImage> images, std::span<const std::int64_t> removed, WriteCounts& counts);

// Drops the ids in transactions of kRemovalBatch, telling `progress` the
// number dropped so far after each, so that a large removal neither holds the
// index for long nor runs in silence.
inline constexpr std::size_t kRemovalBatch = 2048;
// A stop set from another thread ends it after the batch under way.
void removeImages(ArchiveDb& archive, std::span<const std::int64_t> removed, WriteCounts& counts,
                  const std::function<void(std::size_t done, std::size_t total)>& progress, const std::atomic<bool>* stop = nullptr);



}  // namespace viewer
