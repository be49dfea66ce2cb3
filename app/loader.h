// The background loading thread: reads the file of the newest image asked for
// once, its metadata and a small preview from the same bytes, and posts both
// to the main window in one message.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "browsing/folder_listing.h"
#include "browsing/read_ahead.h"
#include "imaging/decode_image.h"
#include "imaging/webp_image.h"
#include "metadata/image_metadata.h"

namespace viewer {

// Longest side of the preview decoded here; the viewer decodes the full size itself.
inline constexpr std::uint32_t kPreviewMaxDimension = 320;

struct LoadRequest {
    std::u16string path;
    std::uint64_t sequence = 0;
};

// Counts the records alive, so a test can see that none is leaked.
struct LiveCount {
    LiveCount();
    LiveCount(const LiveCount&) = delete;
    LiveCount& operator=(const LiveCount&) = delete;
    ~LiveCount();
};

struct LoadResult {
    std::uint64_t sequence = 0;
    ImageMetadata metadata;               // empty when reading failed
    std::shared_ptr<WebpImage> image;     // empty when decoding failed
    std::u16string metadataError;
    std::u16string imageError;
    std::uint32_t sourceWidth = 0;        // as stored in the file; 0 until the decoder knew it
    std::uint32_t sourceHeight = 0;
    LiveCount live;
};

int liveLoadResults();

// What the loading thread lists for the folder browser: the image names of one
// folder, and a watch opened before the listing so a change during it shows.
struct FolderListing {
    std::u16string folder;
    std::uint64_t generation = 0;                         // the ask it answers
    std::optional<std::vector<std::u16string>> names;     // none: the folder cannot be listed
    FolderWatch watch;
};

// The full-size picture of a stepped-to image for the open viewer.
struct ViewerImage {
    std::uint64_t sequence = 0;   // the open request of the image shown
    std::u16string path;
    std::shared_ptr<WebpImage> image;  // empty when decoding failed
    std::u16string error;
};

// Read-ahead keeps neighbours' previews and texts, never their file bytes;
// three previews of 320 pixels take under 2 MiB, so the budget leaves room
// for images with generation texts of several MiB without letting a folder of
// them hold more than this.
inline constexpr std::size_t kReadAheadBudgetBytes = 48u << 20;

// The memory a read result holds: preview pixels and texts.
std::size_t heldBytes(const LoadResult& result);

// What the thread calls, replaceable so a test can hold a read at a known
// point or see what was read. Empty members mean the real ones. The file is
// read once; the metadata reader and the decoder get the same bytes.
struct LoaderReaders {
    std::function<std::vector<std::uint8_t>(const std::u16string& path)> readFile;
    std::function<ImageMetadata(std::span<const std::uint8_t> bytes)> readMetadata;
    std::function<WebpImage(std::span<const std::uint8_t> bytes, std::uint32_t maxDimension, ImageSize* sourceSize)>
        decode;
    // Called on the loading thread before each request is read.
    std::function<void(const std::u16string& path)> beforeRead;
};

// The record the interface thread and the loading thread share. Both hold a
// reference; every field is reached only through the functions below, which
// take the mutex.
class Loader {
public:
    // `readers` with its empty members filled in by the real ones.
    Loader(HWND window, LoaderReaders readers);
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

private:
    friend bool queueLoad(Loader& loader, const std::u16string& path);
    friend bool isLatestResult(Loader& loader, const LoadResult& result);
    friend void stopLoader(Loader& loader);
    friend std::unique_ptr<LoadResult> takeReadAhead(Loader& loader, const std::u16string& path);
    friend void queueReadAhead(Loader& loader, std::vector<std::u16string> paths);
    friend bool readAheadHolds(Loader& loader, const std::u16string& path);
    friend void queueFolderListing(Loader& loader, const std::u16string& folder, std::uint64_t generation);
    friend void queueViewerImage(Loader& loader, const std::u16string& path, std::uint64_t sequence);
    friend bool isLatestSequence(Loader& loader, std::uint64_t sequence);
    // The body of the loading thread; it holds its own reference to the loader.
    friend void loaderThreadMain(const std::shared_ptr<Loader>& loader);

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::optional<LoadRequest> pending_;   // at most one: a newer request replaces it
    std::uint64_t latestSequence_ = 0;     // the first request is 1
    // Work behind the open request, in this order of precedence.
    std::optional<FolderListing> listing_;           // folder and generation only
    std::optional<ViewerImage> viewerImage_;         // path and sequence only
    std::vector<std::u16string> readAhead_;          // still to read, nearest first
    std::vector<std::u16string> readAheadWanted_;    // the whole plan: what the store may keep
    ReadAheadStore<std::unique_ptr<LoadResult>> store_{kReadAheadBudgetBytes, {}};
    const HWND window_;                    // fixed before the thread starts
    const LoaderReaders readers_;          // likewise
};

// Loading threads still running.
int runningLoaderThreads();

// Reads one request as the thread does: never raises, every failure becomes
// the result's message.
// `abandon`, when given, is asked between the read, the metadata and the
// decoding; true gives up and returns nothing (read-ahead yields to a request
// the user waits for).
std::unique_ptr<LoadResult> readRequest(const LoaderReaders& readers, const LoadRequest& request,
                                        const std::function<bool()>& abandon = {});

// Creates a fresh loader posting to `window` and starts its detached thread,
// which reads through `readers` (empty members: the real readers). Raises
// std::system_error when the thread cannot be started.
std::shared_ptr<Loader> startLoader(HWND window, LoaderReaders readers = {});
// Queues the path under a new sequence number, replacing an untaken request.
// False once the loader is stopping.
bool queueLoad(Loader& loader, const std::u16string& path);
// Whether a result is the answer to the newest request.
bool isLatestResult(Loader& loader, const LoadResult& result);
// Whether `sequence` is the newest request's.
bool isLatestSequence(Loader& loader, std::uint64_t sequence);

// Browsing. A neighbour read ahead is answered at once: the result comes back
// as the answer to a new newest request (any request waiting is dropped), or
// nothing when the path is not held.
std::unique_ptr<LoadResult> takeReadAhead(Loader& loader, const std::u16string& path);
// Replaces what is to be read ahead; held entries of other paths are dropped.
void queueReadAhead(Loader& loader, std::vector<std::u16string> paths);
bool readAheadHolds(Loader& loader, const std::u16string& path);
// Lists the folder on the loading thread; posts WMU_FOLDER_LISTED.
void queueFolderListing(Loader& loader, const std::u16string& folder, std::uint64_t generation);
// Decodes the file at full size for the viewer while `sequence` is the newest
// request; posts WMU_VIEWER_IMAGE.
void queueViewerImage(Loader& loader, const std::u16string& path, std::uint64_t sequence);

// Stop request and every result already posted destroyed. Runs sent messages
// while draining, so the lock is not held then.
void stopLoader(Loader& loader);

}  // namespace viewer
