#include "archive/indexer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <system_error>
#include <mutex>
#include <optional>
#include <thread>

#include "archive/archive_paths.h"
#include "archive/folder_walk.h"
#include "archive/image_read.h"
#include "archive/search_fields.h"
#include "core/folder_walk.h"
#include "core/thread_start.h"
#include "core/units.h"
#include "core/work_meter.h"
#include "metadata/sidecar_files.h"
#include "archive/stored_record.h"

namespace viewer {
namespace {

// A batch is committed after this many images or this long, whichever comes
// first: few enough that a killed run loses little, enough that the commits
// do not dominate.
constexpr std::size_t kBatchImages = 4096;
constexpr auto kBatchInterval = std::chrono::milliseconds(1000);
// A batch is also committed once the images in it hold this many bytes, and
// the readers wait while the images queued for the writer hold as many: a
// 4 KB PNG whose text inflates to 4 Mi units prepares to tens of MB (its
// fields, stored texts and full-text texts), and 4,096 such would not fit.
// Real images prepare to a few KB, so their batches end by count or time as
// before, or a little sooner.
constexpr std::size_t kBatchBytes = 16 * kMiB;
constexpr std::size_t kQueuedBytes = 16 * kMiB;
// What one image being read on a reading thread may take (core/work_meter.h:
// inflated texts as they are made) before it is given up there and read
// again on the writer's thread, one at a time, without a bound. The most any
// image of the corpus charges is 277 KB.
constexpr std::size_t kReaderShareBytes = 2 * kMiB;

// The bytes a prepared image holds until it is written.
std::size_t heldBytes(const PreparedImage& image) {
    std::size_t bytes = image.path.size() + image.fields.size() + image.texts.size() + image.fts.gram3.size() +
                        image.fts.gram12.size() + image.fts.setting.size();
    for (const ImageValue& value : image.values.values) bytes += sizeof value + value.spelling.size() + value.folded.size();
    for (const ImageNumber& number : image.values.numbers) bytes += sizeof number + number.key.size();
    return bytes;
}

struct ToRead {
    std::string path;  // as the archive keeps it
    WalkedFile file;   // with its sidecar's stamp as listed beside it
};

// What the sidecar columns hold for an image: nothing where its own
// information (or its failure) made sidecars no matter; for an image read
// without information of its own, the stamp of the sidecar listed beside it,
// or kNoSidecar where none was.
constexpr FileStamp kNoSidecar{-1, 0};

// Whether an image stored as `stored` must be read again for what is listed
// beside it now: a sidecar come, gone or changed, where sidecars matter.
bool sidecarMoved(const StoredStamp& stored, const std::optional<FileStamp>& listed) {
    if (!stored.sidecarSize) return false;
    const FileStamp now = listed.value_or(kNoSidecar);
    return now.size != *stored.sidecarSize || now.mtime != stored.sidecarMtime.value_or(0);
}

struct Plan {
    std::vector<ToRead> reads;
    std::vector<std::int64_t> removals;
    std::vector<std::string> goneFolders;  // leave the folder list once their images are dropped
    std::vector<std::string> newFolders;   // join it once the index is known to be sound
};

PreparedImage prepareImage(const ToRead& job, OpenFolders& folders, const IndexOptions& options) {
    const ArchiveRead read = readArchiveImage(folders, job.file, options.afterStamp);
    PreparedImage image;
    image.path = job.path;
    image.size = read.steady ? read.stamp.size : kUnsettledSize;
    image.mtime = read.stamp.mtime;
    image.failed = !read.meta.has_value();
    const SearchFields fields = searchFieldsOf(job.path, read.meta);
    image.fts = ftsTextsOf(fields);
    image.values = imageValuesOf(fields, read.meta ? novelAiSourceOf(read.meta->texts) : std::string(), image.failed);
    image.fields = encodeSearchFields(fields);
    image.texts = packStoredTexts(read.meta, read.error);
    if (read.meta && (!read.meta->info || read.meta->sidecar)) {
        const FileStamp sidecar = job.file.sidecar.value_or(kNoSidecar);
        image.sidecarSize = sidecar.size;
        image.sidecarMtime = sidecar.mtime;
    }
    return image;
}

// Below a folder that could not be listed nothing is known to be gone.
bool belowUnlisted(const std::string& path, const std::vector<std::string>& unlisted) {
    return std::any_of(unlisted.begin(), unlisted.end(), [&](const std::string& u) { return isBelowFolder(path, u); });
}

// The walk and the stored images, both in path order, are compared in one pass.
// The stored stamps below `folder`, read on a connection of their own beside
// the walk (for an unchanged tree the two are most of the run); on this
// connection when no thread can be had or the file is not there yet.
std::future<std::vector<StoredStamp>> storedUnderBeside(ArchiveDb& archive, const std::string& folder) {
    if (!archive.path.empty()) {
        try {
            return std::async(std::launch::async, [path = archive.path, folder] {
                ArchiveDb reader = openArchiveReader(path);
                return storedUnder(reader, folder);
            });
        } catch (const std::system_error&) {
        }
    }
    return std::async(std::launch::deferred, [&archive, folder] { return storedUnder(archive, folder); });
}

void planFolder(ArchiveDb& archive, const std::string& folder, Plan& plan, OpenFolders& folders, const IndexOptions& options) {
    std::future<std::vector<StoredStamp>> storedSoon = storedUnderBeside(archive, folder);
    // tarnwick-info -r's walk: folders opened from the folder they were
    // listed in, links to folders not entered, stamps without opening files.
    std::vector<ToRead> walked;
    std::vector<std::string> unlisted;
    const WalkVisitor visit{
        [&](WalkedFile&& file) {
            std::string path = archivePathOf(file.path);
            walked.push_back({std::move(path), std::move(file)});
        },
        [&](const PathName& path, const char*) { unlisted.push_back(archivePathOf(path)); },
        // The sidecars an image without information of its own is read with.
        [](PathView imageName) { return sidecarNamesFor(imageName); },
    };
    walkImages(nativePathOf(folder), true, folders, visit);
    for (const std::string& path : unlisted) {
        if (options.notice) options.notice(std::string(kFolderCannotOpenMessage) + ": " + path);
    }
    std::sort(walked.begin(), walked.end(), [](const ToRead& a, const ToRead& b) { return a.path < b.path; });
    const std::vector<StoredStamp> stored = storedSoon.get();
    std::size_t s = 0;
    for (ToRead& file : walked) {
        while (s < stored.size() && stored[s].path < file.path) {
            if (!belowUnlisted(stored[s].path, unlisted)) plan.removals.push_back(stored[s].id);
            ++s;
        }
        const bool same = s < stored.size() && stored[s].path == file.path;
        const FileStamp& stamp = file.file.stamp;
        if (!same || stored[s].size != stamp.size || stored[s].mtime != stamp.mtime || sidecarMoved(stored[s], file.file.sidecar)) {
            plan.reads.push_back(std::move(file));
        }
        if (same) ++s;
    }
    for (; s < stored.size(); ++s) {
        if (!belowUnlisted(stored[s].path, unlisted)) plan.removals.push_back(stored[s].id);
    }
}

void planAbsent(ArchiveDb& archive, const std::string& root, bool named, Plan& plan, WriteCounts& counts, const IndexOptions& options) {
    const bool listed = !named || isIndexedFolder(archive, root);
    if (absenceOf(root) == Absence::OutOfReach) {
        // An unplugged drive or an offline share: its images wait for it.
        ++counts.outOfReach;
        if (options.notice) options.notice("届きません: " + root);
        return;
    }
    for (const StoredStamp& stored : storedUnder(archive, root)) plan.removals.push_back(stored.id);
    if (const std::optional<StoredStamp> stored = storedAt(archive, root)) plan.removals.push_back(stored->id);
    if (listed) {
        plan.goneFolders.push_back(root);
        if (options.notice) options.notice("なくなったフォルダーを索引から外します: " + root);
    }
    if (named) {
        ++counts.missing;
        if (!listed && options.notice) options.notice("見つかりません: " + root);
    }
}

Plan makePlan(ArchiveDb& archive, std::span<const std::string> paths, OpenFolders& folders, WriteCounts& counts,
              const IndexOptions& options) {
    const bool named = !paths.empty();
    std::vector<std::string> roots(paths.begin(), paths.end());
    if (!named) roots = indexedFolders(archive);
    Plan plan;
    for (const std::string& root : roots) {
        switch (pathKind(root)) {
        case PathKind::Folder:
            plan.newFolders.push_back(root);
            planFolder(archive, root, plan, folders, options);
            break;
        case PathKind::File: {
            const std::optional<FileStamp> stamp = fileStamp(root);
            const std::optional<StoredStamp> stored = storedAt(archive, root);
            const std::optional<FileStamp> sidecar = sidecarStampBeside(root);
            if (stamp && (!stored || stored->size != stamp->size || stored->mtime != stamp->mtime ||
                          sidecarMoved(*stored, sidecar))) {
                const PathName native = nativePathOf(root);
                plan.reads.push_back({root, WalkedFile{nullptr, native, native, false, *stamp, sidecar}});
            }
            break;
        }
        case PathKind::Missing:
            planAbsent(archive, root, named, plan, counts, options);
            break;
        }
    }
    // A folder named twice, or inside another, must not read a file twice.
    std::sort(plan.reads.begin(), plan.reads.end(), [](const ToRead& a, const ToRead& b) { return a.path < b.path; });
    plan.reads.erase(std::unique(plan.reads.begin(), plan.reads.end(), [](const ToRead& a, const ToRead& b) { return a.path == b.path; }),
                     plan.reads.end());
    std::sort(plan.removals.begin(), plan.removals.end());
    plan.removals.erase(std::unique(plan.removals.begin(), plan.removals.end()), plan.removals.end());
    return plan;
}

// An image read on a reading thread, or one too large for it (`readHere`,
// an index into the plan's reads) that the writer's thread reads itself.
struct QueuedRead {
    PreparedImage image;
    std::optional<std::size_t> readHere;
};

// Images read on the reading threads wait here for the writer; at most
// `capacity` at once, so a slow store does not make the readers hold more.
class ReadQueue {
public:
    explicit ReadQueue(std::size_t capacity) : capacity_(capacity) {}

    void push(QueuedRead image) {
        const std::size_t bytes = heldBytes(image.image);
        std::unique_lock lock(mutex_);
        // An image larger than the bytes' bound still goes in, alone.
        roomFree_.wait(lock, [&] { return items_.empty() || (items_.size() < capacity_ && bytes_ < kQueuedBytes); });
        bytes_ += bytes;
        items_.push_back(std::move(image));
        itemReady_.notify_one();
    }

    // Waits at most `wait` for images; empty when none came or all readers ended.
    std::vector<QueuedRead> take(std::size_t most, std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        itemReady_.wait_for(lock, wait, [&] { return !items_.empty() || readersLeft_ == 0; });
        std::vector<QueuedRead> out;
        while (!items_.empty() && out.size() < most) {
            bytes_ -= heldBytes(items_.front().image);
            out.push_back(std::move(items_.front()));
            items_.pop_front();
        }
        roomFree_.notify_all();
        return out;
    }

    // Must come before the first finished(): with the initial count of zero, an empty queue
    // already counts as finished.
    void setReaders(std::size_t n) {
        const std::lock_guard lock(mutex_);
        readersLeft_ = n;
    }
    void readerDone() {
        const std::lock_guard lock(mutex_);
        --readersLeft_;
        itemReady_.notify_one();
    }
    // A reader pushes its last image before readerDone, so once both conditions hold nothing more
    // can arrive.
    bool finished() {
        const std::lock_guard lock(mutex_);
        return readersLeft_ == 0 && items_.empty();
    }

private:
    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable roomFree_;
    std::condition_variable itemReady_;
    std::deque<QueuedRead> items_;
    std::size_t bytes_ = 0;  // held by items_
    std::size_t readersLeft_ = 0;
};

// Reads one image on a reading thread within kReaderShareBytes; one that
// passes it is left to the writer's thread, which reads such images one at a
// time and without a bound, so that however many readers there are the run
// holds about what one reader would.
QueuedRead prepareShared(std::size_t index, const ToRead& job, OpenFolders& folders, const IndexOptions& options) {
    try {
        ShareMeter meter(kReaderShareBytes);
        const ScopedWorkMeter metered(&meter);
        return {prepareImage(job, folders, options), std::nullopt};
    } catch (const WorkOverShare&) {
        return {PreparedImage{}, index};
    }
}

bool stopAsked(const IndexOptions& options) { return options.stop && options.stop->load(); }

// The checks an index opened with deferCheck still owes, run beside the
// planning (the walk of the folders); what the plan needs redone when they
// find records to drop.
class PendingCheck {
public:
    explicit PendingCheck(const ArchiveDb& archive) {
        if (!archive.checkPending) return;
        try {
            check_ = std::async(std::launch::async, [path = archive.path] { return checkStore(path); });
        } catch (const std::system_error&) {
            // No thread to be had: checked after the walk instead.
            check_ = std::async(std::launch::deferred, [path = archive.path] { return checkStore(path); });
        }
    }
    bool pending() const { return check_.valid(); }
    // Raises DamagedArchive when the index is not sound.
    StoreCheck settle(ArchiveDb& archive) {
        const StoreCheck result = check_.get();
        archive.checkPending = false;
        if (!result.sound) throw DamagedArchive("索引が壊れています: " + archive.path);
        return result;
    }

private:
    std::future<StoreCheck> check_;
};

}  // namespace

WriteCounts indexArchive(ArchiveDb& archive, std::span<const std::string> paths, const IndexOptions& options) {
    OpenFolders folders;
    WriteCounts counts;
    PendingCheck check(archive);
    Plan plan;
    try {
        plan = makePlan(archive, paths, folders, counts, options);
    } catch (const std::runtime_error&) {
        // A damaged file fails the planning's reads: said as damage, so that
        // the caller moves it aside.
        if (check.pending()) check.settle(archive);
        throw;
    }
    if (check.pending() && check.settle(archive).undecodable > 0) {
        const std::size_t dropped = dropDamagedRecords(archive);
        if (options.notice) options.notice("索引の記録 " + std::to_string(dropped) + " 件が壊れていたので外しました。その画像は読み直します。");
        counts = {};
        plan = makePlan(archive, paths, folders, counts, options);
    }
    for (const std::string& folder : plan.newFolders) addIndexedFolder(archive, folder);
    removeImages(archive, plan.removals, counts, options.removalProgress, options.stop);
    if (stopAsked(options)) return counts;
    // Only once their images are gone: a run stopped before keeps them listed,
    // and the next one finishes the removal.
    for (const std::string& folder : plan.goneFolders) removeIndexedFolder(archive, folder);
    counts.foldersGone += plan.goneFolders.size();

    const std::size_t total = plan.reads.size();
    const std::size_t threads = std::clamp<std::size_t>(options.threads, 1, std::max<std::size_t>(1, total));
    // Room for a batch being written and the next one being read meanwhile.
    ReadQueue queue(2 * kBatchImages);
    queue.setReaders(total > 0 ? threads : 0);
    std::atomic<std::size_t> next{0};
    WorkerThreads pool;
    if (total > 0) {
        pool.start(
            threads,
            [&] {
                auto body = [&] {
                    for (;;) {
                        const std::size_t i = next.fetch_add(1);
                        if (i >= total || stopAsked(options)) break;
                        queue.push(prepareShared(i, plan.reads[i], folders, options));
                    }
                };
                if (options.onReaderThread) options.onReaderThread(body);
                else body();
                queue.readerDone();
            },
            options.startThread);
        if (pool.size() < threads) {
            for (std::size_t missing = pool.size(); missing < threads; ++missing) queue.readerDone();
            if (options.notice) options.notice(threadsShortMessage(pool.size(), threads));
        }
    }
    if (options.progress && total > 0) options.progress(0, total);

    std::size_t done = 0;
    std::vector<PreparedImage> batch;
    std::size_t batchBytes = 0;
    auto lastCommit = std::chrono::steady_clock::now();
    const auto add = [&](PreparedImage&& image) {
        batchBytes += heldBytes(image);
        batch.push_back(std::move(image));
    };
    const auto full = [&] {
        return batch.size() >= kBatchImages || batchBytes >= kBatchBytes ||
               std::chrono::steady_clock::now() - lastCommit >= kBatchInterval;
    };
    auto flush = [&] {
        if (batch.empty()) return;
        writeImages(archive, batch, {}, counts);
        done += batch.size();
        batch.clear();
        batchBytes = 0;
        lastCommit = std::chrono::steady_clock::now();
        if (options.progress) options.progress(done, total);
    };
    if (total > 0 && pool.size() == 0) {
        // No reading thread could be started: this one reads, and stores as it goes.
        auto body = [&] {
            for (std::size_t i = 0; i < total && !stopAsked(options); ++i) {
                add(prepareImage(plan.reads[i], folders, options));
                if (full()) flush();
            }
            flush();
        };
        if (options.onReaderThread) options.onReaderThread(body);
        else body();
        return counts;
    }
    try {
        while (!queue.finished()) {
            std::vector<QueuedRead> got = queue.take(kBatchImages - batch.size(), std::chrono::milliseconds(50));
            for (QueuedRead& read : got) {
                if (read.readHere) {
                    const auto body = [&] { read.image = prepareImage(plan.reads[*read.readHere], folders, options); };
                    if (options.onReaderThread) options.onReaderThread(body);
                    else body();
                }
                add(std::move(read.image));
                if (full()) flush();
            }
            if (full()) flush();
        }
        flush();
    } catch (...) {
        // The readers must not wait on a queue nobody takes from any more.
        next.store(total);
        while (!queue.finished()) queue.take(kBatchImages, std::chrono::milliseconds(50));
        throw;  // the pool is joined on the way out
    }
    pool.joinAll();
    return counts;
}

WriteCounts forgetFolder(ArchiveDb& archive, const std::string& folder,
                         const std::function<void(std::size_t done, std::size_t total)>& progress, const std::atomic<bool>* stop) {
    // A folder of the list inside this one (or around it) still holds its images.
    std::vector<std::string> others;
    for (std::string& listed : indexedFolders(archive)) {
        if (listed != folder) others.push_back(std::move(listed));
    }
    const auto keptByAnother = [&](const std::string& path) {
        return std::any_of(others.begin(), others.end(), [&](const std::string& other) { return isBelowFolder(path, other); });
    };
    std::vector<std::int64_t> ids;
    for (const StoredStamp& stored : storedUnder(archive, folder)) {
        if (!keptByAnother(stored.path)) ids.push_back(stored.id);
    }
    WriteCounts counts;
    removeImages(archive, ids, counts, progress, stop);
    if (stop && stop->load()) return counts;
    // Last, so that a removal stopped midway is finished by the next --forget.
    removeIndexedFolder(archive, folder);
    return counts;
}

std::string groupedNumber(std::size_t value) {
    std::string digits = std::to_string(value);
    // Commas go in from the right, so the positions still to come do not shift: 1234567 becomes
    // 1234,567 at 4, then 1,234,567 at 1. Three digits or fewer start at 0 or below and stay as
    // they are.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::string indexSummary(const WriteCounts& counts) {
    const auto n = groupedNumber;
    std::string out = "追加 " + n(counts.added) + " 件、更新 " + n(counts.updated) + " 件、削除 " + n(counts.removed) + " 件、読めない画像 " +
                      n(counts.unreadable) + " 件";
    if (counts.foldersGone) out += "、外したフォルダー " + n(counts.foldersGone) + " 件";
    if (counts.outOfReach) out += "、届かないフォルダー " + n(counts.outOfReach) + " 件";
    return out;
}

}  // namespace viewer
