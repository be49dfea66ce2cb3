#include "app/loader.h"

#include <objbase.h>

#include <thread>

#include "app/collaborators.h"
#include "app/control_ids.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/settings.h"
#include "core/text.h"
#include "metadata/prompt_sources.h"
#include "metadata/read_image_metadata.h"

namespace viewer {
namespace {

std::atomic<int> gLiveResults{0};
std::atomic<int> gRunningThreads{0};

LoaderReaders& configuredReaders() {
    static LoaderReaders readers;
    return readers;
}

// The UI side's reference; the thread holds its own.
std::shared_ptr<Loader>& currentLoader() {
    static std::shared_ptr<Loader> loader;
    return loader;
}

LoaderReaders withDefaults(LoaderReaders readers) {
    if (!readers.readMetadata) {
        readers.readMetadata = [](const std::u16string& path) { return readImageMetadata(path); };
    }
    if (!readers.decode) {
        readers.decode = [](const std::u16string& path, std::uint32_t maxDimension, ImageSize* size) {
            return decodeImage(path, maxDimension, size);
        };
    }
    return readers;
}

struct ComApartment {
    ComApartment() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() { CoUninitialize(); }
};

struct RunningThread {
    RunningThread(const RunningThread&) = delete;
    RunningThread& operator=(const RunningThread&) = delete;
    RunningThread() = default;
    ~RunningThread() { --gRunningThreads; }
};

std::unique_ptr<LoadResult> readRequest(const LoaderReaders& readers, const LoadRequest& request) {
    auto result = std::make_unique<LoadResult>();
    result->sequence = request.sequence;
    if (readers.beforeRead) readers.beforeRead(request.path);
    try {
        result->metadata = readers.readMetadata(request.path);
    } catch (const std::exception& error) {
        result->metadataError = toWide(std::string_view(error.what()));
    }
    // The decoder reports the stored size as soon as it knows it, so an image
    // refused for its size still tells how large it is.
    ImageSize stored;
    try {
        WebpImage preview = readers.decode(request.path, kPreviewMaxDimension, &stored);
        result->image = std::make_shared<WebpImage>(std::move(preview));
    } catch (const std::exception& error) {
        result->imageError = toWide(std::string_view(error.what()));
    }
    result->sourceWidth = stored.width;
    result->sourceHeight = stored.height;
    return result;
}

void setCanvasImages(const std::shared_ptr<WebpImage>& image) {
    // The canvas copies the shared pointer; ours stays with the caller.
    std::shared_ptr<WebpImage> handed = image;
    for (int id : {kIdPreviewCanvas, kIdSmallCanvas}) {
        if (HWND canvas = control(id)) SendMessageW(canvas, WMU_CANVAS_SET_IMAGE, 0, reinterpret_cast<LPARAM>(&handed));
    }
}

}  // namespace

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

void setLoaderReaders(LoaderReaders readers) {
    configuredReaders() = std::move(readers);
}

void startLoader(HWND window) {
    auto loader = std::make_shared<Loader>();
    loader->window = window;
    loader->readers = withDefaults(configuredReaders());
    currentLoader() = loader;
    ++gRunningThreads;
    try {
        std::thread(loaderThreadMain, loader).detach();
    } catch (...) {
        --gRunningThreads;
        throw;
    }
}

void loaderThreadMain(std::shared_ptr<Loader> loader) {
    RunningThread running;
    ComApartment com;
    for (;;) {
        LoadRequest request;
        {
            std::unique_lock lock(loader->mutex);
            loader->wake.wait(lock, [&] { return loader->stopping || loader->pending.has_value(); });
            // A stop wins over a pending request.
            if (loader->stopping) return;
            request = std::move(*loader->pending);
            loader->pending.reset();
        }
        std::unique_ptr<LoadResult> result = readRequest(loader->readers, request);
        {
            std::lock_guard lock(loader->mutex);
            // A request issued meanwhile makes this result stale; the window
            // tests again on arrival because openImage may run after the post.
            if (!loader->stopping && loader->latestSequence == result->sequence &&
                PostMessageW(loader->window, WMU_LOAD_RESULT, 0, reinterpret_cast<LPARAM>(result.get()))) {
                result.release();  // the window owns it now
            }
        }
    }
}

void openImage(const std::u16string& path) {
    MainWindowState* state = mainWindowState();
    if (!state) return;
    // The request is queued before the window is reset, so that the file is
    // read while the controls are cleared and laid out (tens of milliseconds).
    // Nothing can be seen of the order: the posted result is taken over only when
    // this thread is back in its message loop, after the reset below, which runs
    // no message loop of its own.
    if (const std::shared_ptr<Loader>& loader = currentLoader()) {
        {
            std::lock_guard lock(loader->mutex);
            ++loader->latestSequence;
            // Only the newest request is worth reading: an untaken one is overwritten.
            loader->pending = LoadRequest{path, loader->latestSequence};
        }
        loader->wake.notify_one();
    }
    closeViewer();
    state->lastFocusedText = nullptr;
    selectTab(0);

    state->currentImagePath = path;
    state->currentMetadata = ImageMetadata{};
    state->promptSources.clear();
    state->selectedSource = 0;
    state->currentPreview.reset();
    state->sourceWidth = 0;
    state->sourceHeight = 0;
    state->metadataError.clear();
    state->imageError.clear();
    state->isLoading = true;

    setCanvasImages(nullptr);
    refreshImageInfo();
    setStatus(u"画像と生成情報を読み取り中…");
}

void takeLoadResult(LoadResult* posted) {
    std::unique_ptr<LoadResult> result(posted);
    MainWindowState* state = mainWindowState();
    const std::shared_ptr<Loader>& loader = currentLoader();
    if (!result || !state || !loader) return;
    {
        std::lock_guard lock(loader->mutex);
        if (loader->latestSequence != result->sequence) return;
    }
    state->isLoading = false;
    state->currentMetadata = std::move(result->metadata);
    state->currentPreview = std::move(result->image);
    state->sourceWidth = result->sourceWidth;
    state->sourceHeight = result->sourceHeight;
    state->metadataError = std::move(result->metadataError);
    state->imageError = std::move(result->imageError);
    state->promptSources = buildPromptSources(state->currentMetadata.info);
    state->selectedSource = rememberedSourceIndex(state->promptSources, uiSettings.source);

    setCanvasImages(state->currentPreview);
    refreshImageInfo();
    if (!state->metadataError.empty()) {
        setStatus(state->metadataError);
    } else if (state->currentMetadata.info) {
        setStatus(u"生成情報を読み取りました。Alt+P / Alt+N コピー · Ctrl+D 1面/並べる");
    } else {
        setStatus(u"生成情報なし。推測しません。詳細のRawも確認できます。");
    }
}

void stopLoader(HWND window) {
    const std::shared_ptr<Loader>& loader = currentLoader();
    if (!loader) return;
    std::lock_guard lock(loader->mutex);
    loader->stopping = true;
    loader->pending.reset();
    loader->wake.notify_one();
    // Results posted before the stop would otherwise leak with the queue.
    MSG message;
    while (PeekMessageW(&message, window, WMU_LOAD_RESULT, WMU_LOAD_RESULT, PM_REMOVE)) {
        std::unique_ptr<LoadResult> queued(reinterpret_cast<LoadResult*>(message.lParam));
    }
}

}  // namespace viewer
