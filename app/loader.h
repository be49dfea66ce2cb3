// The background loading thread: reads the metadata and a small preview of the
// newest image asked for and posts both to the main window in one message.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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

// The two readers the thread calls, replaceable so a test can hold a read at
// a known point or count what was read. Empty members mean the real ones.
struct LoaderReaders {
    std::function<ImageMetadata(const std::u16string& path)> readMetadata;
    std::function<WebpImage(const std::u16string& path, std::uint32_t maxDimension, ImageSize* sourceSize)> decode;
    // Called on the loading thread before each request is read.
    std::function<void(const std::u16string& path)> beforeRead;
};
// Takes effect for loaders started afterwards.
void setLoaderReaders(LoaderReaders readers);

struct Loader {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::optional<LoadRequest> pending;   // at most one: a newer request replaces it
    std::uint64_t latestSequence = 0;     // the first request is 1
    HWND window = nullptr;                // written before the thread starts
    LoaderReaders readers;                // likewise
};

// Loading threads that have not ended yet.
int runningLoaderThreads();

// Creates a fresh loader for the main window and starts its detached thread.
// Raises std::system_error when the thread cannot be started.
void startLoader(HWND window);
// Resets the view to "loading" and queues the path. UI thread only.
void openImage(const std::u16string& path);
void loaderThreadMain(std::shared_ptr<Loader> loader);
// WMU_LOAD_RESULT: takes ownership of the record.
void takeLoadResult(LoadResult* result);
// WM_DESTROY: stop request, queued results destroyed, quit posted.
void stopLoader(HWND window);

}  // namespace viewer
