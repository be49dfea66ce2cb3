/*
 * Reads and decodes images on a detached background thread and hands the results to a window as
 * posted messages. The queue functions write a job into the shared Loader under its mutex and wake
 * the thread, which takes one job per round, works without the lock, and locks again to deliver.
 * Each open request raises a sequence number, and results carrying an older number are dropped.
 * Images read ahead wait in a store until an open request claims them. The window's side must call
 * stopLoader, which ends the thread and frees results still in the message queue.
 */
#include "app/loader.h"

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/com_apartment.h"
#include "core/window_messages.h"
#include "core/text.h"
#include "core/file_reader.h"
#include "metadata/read_image_metadata.h"
#include "metadata/sidecar_files.h"

namespace viewer {
namespace {

// Both counters are atomic because they change without the loader's mutex; gRunningThreads goes up
// on the thread calling startLoader and down on the worker.
std::atomic<int> gLiveResults{0};
std::atomic<int> gRunningThreads{0};

// Fills in just the readers the caller left empty, so a caller can replace one step and keep the
// real others. beforeRead gets no default; readRequest tests it before calling.
LoaderReaders withDefaults(LoaderReaders readers) {
    if (!readers.readFile) {
        readers.readFile = [](const std::u16string& path) { return readFileBytes(path, kMaxImageFileBytes); };
    }
    if (!readers.readMetadata) {
        readers.readMetadata = [](std::span<const std::uint8_t> bytes) { return readImageMetadataFromBytes(bytes); };
    }
    if (!readers.decode) {
        readers.decode = [](std::span<const std::uint8_t> bytes, std::uint32_t maxDimension, ImageSize* size) {
            return decodeImageFromBytes(bytes, maxDimension, size);
        };
    }
    return readers;
}

// Lowers the count however loaderThreadMain is left. The matching increment is in startLoader, not
// in the constructor, so the count already includes a thread that has not begun to run.
struct RunningThread {
    RunningThread(const RunningThread&) = delete;
    RunningThread& operator=(const RunningThread&) = delete;
    RunningThread() = default;
    ~RunningThread() { --gRunningThreads; }
};

}  // namespace

namespace {

// A successful post passes ownership to the message: whoever takes it from the queue must wrap
// lParam in a unique_ptr again. When the post fails, record keeps the object and its owner frees
// it. Call it with the loader's mutex held, after testing stopping_, so that nothing is posted
// once stopLoader has begun emptying the queue.
template <typename Record>
void postOrDrop(HWND window, UINT message, std::unique_ptr<Record>& record) {
    if (PostMessageW(window, message, 0, reinterpret_cast<LPARAM>(record.get()))) record.release();
}

// The job keeps its path and sequence whether decoding works or not, so a failure travels to the
// window as an ordinary message with error set and no new image.
ViewerImage decodeForViewer(const LoaderReaders& readers, ViewerImage job) {
    try {
        const std::vector<std::uint8_t> bytes = readers.readFile(job.path);
        job.image = std::make_shared<WebpImage>(readers.decode(bytes, 0, nullptr));
    } catch (const std::exception& error) {
        job.error = toWide(std::string_view(error.what()));
    }
    return job;
}

}  // namespace

// The shared_ptr held by the thread keeps the Loader alive while a slow read finishes, even if the
// window has let go of its own.
void loaderThreadMain(const std::shared_ptr<Loader>& loader) {
    RunningThread running;
    ComApartment com(ApartmentKind::Multithreaded);
    for (;;) {
        std::optional<LoadRequest> request;
        std::unique_ptr<LoadResult> readAhead;
        std::optional<FolderListing> listing;
        std::optional<ViewerImage> viewerImage;
        std::u16string readAheadPath;
        {
            std::unique_lock lock(loader->mutex_);
            // The condition is tested before sleeping too, so a notify_one sent while the thread
            // was busy with another job is not lost.
            loader->wake_.wait(lock, [&] {
                return loader->stopping_ || loader->pending_ || loader->listing_ || loader->viewerImage_ ||
                       !loader->readAhead_.empty();
            });
            // A stop wins over a pending request.
            if (loader->stopping_) return;
            // The open request first: everything else is work the user is
            // not waiting for, or waits for with a picture already shown.
            if (loader->pending_) {
                request = std::move(*loader->pending_);
                // Moving out of an optional leaves it engaged; without the reset the wait would
                // return at once and the same job would run again.
                loader->pending_.reset();
                // Read ahead while the key was on its way: nothing to read.
                if (std::optional<std::unique_ptr<LoadResult>> held = takeEntry(loader->store_, request->path)) {
                    readAhead = std::move(*held);
                }
            } else if (loader->listing_) {
                listing = std::move(loader->listing_);
                loader->listing_.reset();
            } else if (loader->viewerImage_) {
                viewerImage = std::move(loader->viewerImage_);
                loader->viewerImage_.reset();
            } else {
                readAheadPath = std::move(loader->readAhead_.front());
                loader->readAhead_.erase(loader->readAhead_.begin());
                // The path may have been stored after it was queued: a plan made while this image
                // was still being read finds it missing from the store and lists it again.
                if (holdsPath(loader->store_, readAheadPath)) continue;
            }
        }

        if (request) {
            std::unique_ptr<LoadResult> result =
                readAhead ? std::move(readAhead) : readRequest(loader->readers_, *request);
            // A result from the store was read under sequence 0, so it takes the number of the
            // request it now answers.
            result->sequence = request->sequence;
            std::lock_guard lock(loader->mutex_);
            // A request issued meanwhile makes this result stale; the window
            // tests again on arrival because openImage may run after the post.
            if (!loader->stopping_ && loader->latestSequence_ == result->sequence) {
                postOrDrop(loader->window_, WMU_LOAD_RESULT, result);
            }
        } else if (listing) {
            auto listed = std::make_unique<FolderListing>(std::move(*listing));
            // The watch before the listing: a file added while the folder is
            // read signals the watch, and the next step lists again.
            listed->watch = watchFolder(listed->folder);
            listed->names = listImageFolder(listed->folder);
            std::lock_guard lock(loader->mutex_);
            // No sequence test here: a listing belongs to a folder, not to an open request, and
            // carries its own generation for the receiver.
            if (!loader->stopping_) postOrDrop(loader->window_, WMU_FOLDER_LISTED, listed);
        } else if (viewerImage) {
            {
                std::lock_guard lock(loader->mutex_);
                // Tested before decoding as well as after, to spare a decode when another image
                // has been opened since the job was queued.
                if (loader->latestSequence_ != viewerImage->sequence) continue;
            }
            auto decoded = std::make_unique<ViewerImage>(decodeForViewer(loader->readers_, std::move(*viewerImage)));
            std::lock_guard lock(loader->mutex_);
            if (!loader->stopping_ && loader->latestSequence_ == decoded->sequence) {
                postOrDrop(loader->window_, WMU_VIEWER_IMAGE, decoded);
            }
        } else {
            // Any work the user waits for ends the read-ahead at the next
            // phase; the same path asked for meanwhile is better finished.
            const auto abandon = [&] {
                // Takes the mutex itself, so readRequest has to run without it.
                std::lock_guard lock(loader->mutex_);
                return loader->stopping_ || loader->listing_ || loader->viewerImage_ ||
                       (loader->pending_ && loader->pending_->path != readAheadPath);
            };
            std::unique_ptr<LoadResult> result = readRequest(loader->readers_, {readAheadPath, 0}, abandon);
            // An abandoned path has already left readAhead_, so it is not tried again until a
            // later queueReadAhead names it.
            if (!result) continue;
            // Measured before the lock is taken and before result is moved into the store.
            const std::size_t bytes = heldBytes(*result);
            std::lock_guard lock(loader->mutex_);
            // Kept only while still wanted: the plan may have moved on.
            const bool wanted = std::find(loader->readAheadWanted_.begin(), loader->readAheadWanted_.end(),
                                          readAheadPath) != loader->readAheadWanted_.end() ||
                                (loader->pending_ && loader->pending_->path == readAheadPath);
            if (wanted && !loader->stopping_) storeEntry(loader->store_, readAheadPath, bytes, std::move(result));
        }
    }
}

Loader::Loader(HWND window, LoaderReaders readers) : window_(window), readers_(withDefaults(std::move(readers))) {}

LiveCount::LiveCount() {
    ++gLiveResults;
}

LiveCount::~LiveCount() {
    --gLiveResults;
}

int liveLoadResults() {
    return gLiveResults.load();
}

int runningLoaderThreads() {
    return gRunningThreads.load();
}

// An estimate of the memory a stored result costs, dominated by the pixels. Text counts two bytes
// per UTF-16 unit: a 4-unit name with a 100-unit text adds 208. Container overhead and error texts
// are left out.
std::size_t heldBytes(const LoadResult& result) {
    std::size_t bytes = sizeof(LoadResult);
    if (result.image) bytes += result.image->pixels.size();
    for (const TextEntry& entry : result.metadata.texts) bytes += (entry.name.size() + entry.text.size()) * sizeof(char16_t);
    if (result.metadata.info) {
        const GenerationInfo& info = *result.metadata.info;
        bytes += (info.generator.size() + info.prompt.size() + info.negativePrompt.size()) * sizeof(char16_t);
        for (const SettingEntry& setting : info.settings) {
            bytes += (setting.key.size() + setting.value.size()) * sizeof(char16_t);
        }
    }
    if (result.metadata.sidecar) {
        bytes += (result.metadata.sidecar->name.size() + result.metadata.sidecar->text.size()) * sizeof(char16_t);
    }
    return bytes;
}

// Runs in three phases: file, metadata, picture. Failures are recorded in the result, and a
// metadata failure does not prevent decoding. Null comes back only when abandon says so, which is
// asked between phases, so a phase under way is finished first.
std::unique_ptr<LoadResult> readRequest(const LoaderReaders& readers, const LoadRequest& request,
                                        const std::function<bool()>& abandon) {
    auto result = std::make_unique<LoadResult>();
    result->sequence = request.sequence;
    if (readers.beforeRead) readers.beforeRead(request.path);
    std::vector<std::uint8_t> bytes;
    try {
        bytes = readers.readFile(request.path);
    } catch (const std::exception& error) {
        // Neither reader can do without the file: both show why it is missing.
        result->metadataError = toWide(std::string_view(error.what()));
        result->imageError = result->metadataError;
        return result;
    }
    if (abandon && abandon()) return nullptr;
    try {
        result->metadata = readers.readMetadata(bytes);
        // An image without information of its own may have it beside it.
        readSidecarsBeside(result->metadata, request.path);
    } catch (const std::exception& error) {
        result->metadataError = toWide(std::string_view(error.what()));
    }
    if (abandon && abandon()) return nullptr;
    // The decoder reports the stored size as soon as it knows it, so an image
    // refused for its size still tells how large it is.
    ImageSize stored;
    try {
        WebpImage preview = readers.decode(bytes, kPreviewMaxDimension, &stored);
        result->image = std::make_shared<WebpImage>(std::move(preview));
    } catch (const std::exception& error) {
        result->imageError = toWide(std::string_view(error.what()));
    }
    result->sourceWidth = stored.width;
    result->sourceHeight = stored.height;
    return result;
}

std::shared_ptr<Loader> startLoader(HWND window, LoaderReaders readers) {
    auto loader = std::make_shared<Loader>(window, std::move(readers));
    // Counted before the thread exists, since its RunningThread may lower the count at once; the
    // catch takes it back when no thread could be started.
    ++gRunningThreads;
    try {
        std::thread(loaderThreadMain, loader).detach();
    } catch (...) {
        --gRunningThreads;
        throw;
    }
    return loader;
}

// Returns false once the loader is stopped. Example: A gets sequence 5 and B gets 6. If A was
// still waiting, it is never read; if it was being read, its result carries 5 and fails the
// comparison with 6.
bool queueLoad(Loader& loader, const std::u16string& path) {
    {
        std::lock_guard lock(loader.mutex_);
        if (loader.stopping_) return false;
        ++loader.latestSequence_;
        // Only the newest request is worth reading: an untaken one is overwritten.
        loader.pending_ = LoadRequest{path, loader.latestSequence_};
    }
    loader.wake_.notify_one();
    return true;
}

bool isLatestResult(Loader& loader, const LoadResult& result) {
    std::lock_guard lock(loader.mutex_);
    return !loader.stopping_ && loader.latestSequence_ == result.sequence;
}

bool isLatestSequence(Loader& loader, std::uint64_t sequence) {
    std::lock_guard lock(loader.mutex_);
    return !loader.stopping_ && loader.latestSequence_ == sequence;
}

// Answers an open request without the worker. Raising the sequence also makes any read in progress
// stale, so its late result cannot replace this one. Null means the path is not held, or the
// loader has stopped, and the sequence is unchanged.
std::unique_ptr<LoadResult> takeReadAhead(Loader& loader, const std::u16string& path) {
    std::lock_guard lock(loader.mutex_);
    if (loader.stopping_) return nullptr;
    std::optional<std::unique_ptr<LoadResult>> held = takeEntry(loader.store_, path);
    if (!held) return nullptr;
    // Answered now: it is the newest request, and one waiting is not worth reading.
    ++loader.latestSequence_;
    loader.pending_.reset();
    (*held)->sequence = loader.latestSequence_;
    return std::move(*held);
}

void queueReadAhead(Loader& loader, std::vector<std::u16string> paths) {
    {
        std::lock_guard lock(loader.mutex_);
        if (loader.stopping_) return;
        keepOnly(loader.store_, paths);
        // The full list is kept before held paths are removed. With b, c, d planned and c held,
        // readAheadWanted_ is b, c, d while readAhead_ is b, d, read in that order. The worker
        // checks the first list before storing.
        loader.readAheadWanted_ = paths;
        std::erase_if(paths, [&](const std::u16string& path) { return holdsPath(loader.store_, path); });
        loader.readAhead_ = std::move(paths);
    }
    loader.wake_.notify_one();
}

bool readAheadHolds(Loader& loader, const std::u16string& path) {
    std::lock_guard lock(loader.mutex_);
    return holdsPath(loader.store_, path);
}

void queueFolderListing(Loader& loader, const std::u16string& folder, std::uint64_t generation) {
    {
        std::lock_guard lock(loader.mutex_);
        if (loader.stopping_) return;
        loader.listing_ = FolderListing{folder, generation, std::nullopt, {}};
    }
    loader.wake_.notify_one();
}

// The job is dropped unless sequence still equals latestSequence_ when the worker takes it and
// again when it has decoded. An untaken earlier job is replaced.
void queueViewerImage(Loader& loader, const std::u16string& path, std::uint64_t sequence) {
    {
        std::lock_guard lock(loader.mutex_);
        if (loader.stopping_) return;
        loader.viewerImage_ = ViewerImage{sequence, path, nullptr, {}};
    }
    loader.wake_.notify_one();
}

// Does not wait for the thread: a read in progress may continue, but its result is freed instead
// of posted. Call it on the thread that owns the window, because PeekMessageW sees only the
// calling thread's queue.
void stopLoader(Loader& loader) {
    {
        std::lock_guard lock(loader.mutex_);
        loader.stopping_ = true;
        loader.pending_.reset();
        loader.listing_.reset();
        loader.viewerImage_.reset();
        loader.readAhead_.clear();
        loader.store_.entries.clear();
    }
    loader.wake_.notify_one();
    // Results posted before the stop would otherwise leak with the queue.
    // PeekMessageW also delivers messages sent from other threads (a second
    // start's WM_COPYDATA), whose handlers take the lock: it is free by now.
    MSG message;
    // The filter is a numeric range, so WMU_FOLDER_LISTED has to lie between the other two. Each
    // temporary unique_ptr frees its record at once.
    while (PeekMessageW(&message, loader.window_, WMU_LOAD_RESULT, WMU_VIEWER_IMAGE, PM_REMOVE)) {
        switch (message.message) {
        case WMU_LOAD_RESULT: std::unique_ptr<LoadResult>(reinterpret_cast<LoadResult*>(message.lParam)); break;
        case WMU_FOLDER_LISTED: std::unique_ptr<FolderListing>(reinterpret_cast<FolderListing*>(message.lParam)); break;
        case WMU_VIEWER_IMAGE: std::unique_ptr<ViewerImage>(reinterpret_cast<ViewerImage*>(message.lParam)); break;
        }
    }
}

}  // namespace viewer
