#include "app/loader.h"

#include <objbase.h>

#include <atomic>
#include <thread>

#include "core/window_messages.h"
#include "core/text.h"
#include "core/file_reader.h"
#include "metadata/read_image_metadata.h"

namespace viewer {
namespace {

std::atomic<int> gLiveResults{0};
std::atomic<int> gRunningThreads{0};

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

// CoUninitialize balances only a successful CoInitializeEx (S_OK or
// S_FALSE); after a failure, such as RPC_E_CHANGED_MODE, there is nothing to undo.
struct ComApartment {
    ComApartment() : initialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (initialized) CoUninitialize();
    }
    const bool initialized;
};

struct RunningThread {
    RunningThread(const RunningThread&) = delete;
    RunningThread& operator=(const RunningThread&) = delete;
    RunningThread() = default;
    ~RunningThread() { --gRunningThreads; }
};

}  // namespace

void loaderThreadMain(const std::shared_ptr<Loader>& loader) {
    RunningThread running;
    ComApartment com;
    for (;;) {
        LoadRequest request;
        {
            std::unique_lock lock(loader->mutex_);
            loader->wake_.wait(lock, [&] { return loader->stopping_ || loader->pending_.has_value(); });
            // A stop wins over a pending request.
            if (loader->stopping_) return;
            request = std::move(*loader->pending_);
            loader->pending_.reset();
        }
        std::unique_ptr<LoadResult> result = readRequest(loader->readers_, request);
        {
            std::lock_guard lock(loader->mutex_);
            // A request issued meanwhile makes this result stale; the window
            // tests again on arrival because openImage may run after the post.
            if (!loader->stopping_ && loader->latestSequence_ == result->sequence &&
                PostMessageW(loader->window_, WMU_LOAD_RESULT, 0, reinterpret_cast<LPARAM>(result.get()))) {
                result.release();  // the window owns it now
            }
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

std::unique_ptr<LoadResult> readRequest(const LoaderReaders& readers, const LoadRequest& request) {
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
    try {
        result->metadata = readers.readMetadata(bytes);
    } catch (const std::exception& error) {
        result->metadataError = toWide(std::string_view(error.what()));
    }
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
    ++gRunningThreads;
    try {
        std::thread(loaderThreadMain, loader).detach();
    } catch (...) {
        --gRunningThreads;
        throw;
    }
    return loader;
}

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

void stopLoader(Loader& loader) {
    {
        std::lock_guard lock(loader.mutex_);
        loader.stopping_ = true;
        loader.pending_.reset();
    }
    loader.wake_.notify_one();
    // Results posted before the stop would otherwise leak with the queue.
    // PeekMessageW also delivers messages sent from other threads (a second
    // start's WM_COPYDATA), whose handlers take the lock: it is free by now.
    MSG message;
    while (PeekMessageW(&message, loader.window_, WMU_LOAD_RESULT, WMU_LOAD_RESULT, PM_REMOVE)) {
        std::unique_ptr<LoadResult> queued(reinterpret_cast<LoadResult*>(message.lParam));
    }
}

}  // namespace viewer
