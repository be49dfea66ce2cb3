#include "app/open_image.h"

#include <commctrl.h>

#include <exception>
#include <memory>

#include "app/control_ids.h"
#include "app/held_redraw.h"
#include "app/image_info_view.h"
#include "app/main_children.h"
#include "app/main_layout.h"
#include "app/settings.h"
#include "imaging/canvas_window.h"
#include "imaging/viewer_window.h"
#include "metadata/prompt_sources.h"

namespace viewer {
namespace {

// Both canvases get the image even when one cannot make its bitmap; the
// first failure is handed back for the caller to raise once the page is drawn.
std::exception_ptr setCanvasImages(const MainWindowState& state, const std::shared_ptr<WebpImage>& image) {
    std::exception_ptr failure;
    for (int id : {kIdPreviewCanvas, kIdSmallCanvas}) {
        HWND canvas = control(state, id);
        if (!canvas) continue;
        noteChanged(state, canvas);
        try {
            setCanvasImage(canvas, image);
        } catch (const std::exception&) {
            if (!failure) failure = std::current_exception();
        }
    }
    return failure;
}

}  // namespace

namespace {

// What every open does before anything is shown: the viewer closes unless a
// step keeps it, the page returns to its tab, the shown state is emptied.
void resetShownImage(MainWindowState& state, const std::u16string& path, OpenKind kind) {
    if (kind == OpenKind::Open) closeViewer(state.viewer);
    state.lastFocusedText = nullptr;
    // Back to the image-information tab; the refresh that follows lays it
    // out, so the tab change needs no layout pass of its own.
    if (state.currentTab != 0) {
        state.currentTab = 0;
        SendMessageW(control(state, kIdTabs), TCM_SETCURSEL, 0, 0);
    }

    state.currentImagePath = path;
    state.currentMetadata = ImageMetadata{};
    state.promptSources.clear();
    state.selectedSource = 0;
    state.currentPreview.reset();
    state.sourceWidth = 0;
    state.sourceHeight = 0;
    state.metadataError.clear();
    state.imageError.clear();
    state.isLoading = true;
    state.browser.stepped = kind == OpenKind::Step;
    state.browser.endReached = FolderEnd::None;
    state.browser.viewerFollows = kind == OpenKind::Step && viewerWindow(state.viewer);
    // Neighbours read for the image left behind are not worth their memory.
    if (kind == OpenKind::Open && state.loader) queueReadAhead(*state.loader, {});
}

void showLoadResult(MainWindowState& state, std::unique_ptr<LoadResult> result) {
    state.isLoading = false;
    state.currentMetadata = std::move(result->metadata);
    state.currentPreview = std::move(result->image);
    state.sourceWidth = result->sourceWidth;
    state.sourceHeight = result->sourceHeight;
    state.metadataError = std::move(result->metadataError);
    state.imageError = std::move(result->imageError);
    state.promptSources = buildPromptSources(state.currentMetadata.info);
    state.selectedSource = rememberedSourceIndex(state.promptSources, state.settings.source);

    std::exception_ptr canvasFailure;
    {
        // The canvases, the page and the status line are drawn once, after all
        // of them changed, and only where they changed.
        const HeldRedraw hold(state);
        canvasFailure = setCanvasImages(state, state.currentPreview);
        refreshImageInfo(state);
        if (!state.metadataError.empty()) {
            setStatus(state, state.metadataError);
        } else if (state.currentMetadata.info) {
            setStatus(state, u"生成情報を読み取りました。Alt+P / Alt+N コピー · Ctrl+D 1面/並べる");
        } else {
            setStatus(state, u"生成情報なし。推測しません。詳細のRawも確認できます。");
        }
        if (state.browser.endReached != FolderEnd::None) {
            setStatus(state, folderEndText(state.browser.endReached));
            state.browser.endReached = FolderEnd::None;
        }
    }
    if (state.imageShown) state.imageShown(state, result->sequence);
    if (canvasFailure) std::rethrow_exception(canvasFailure);
}

}  // namespace

bool openImage(MainWindowState& state, const std::u16string& path, OpenKind kind) {
    // A neighbour read ahead is shown in this call: the loading state would be
    // replaced before it could be painted, so it is not drawn at all.
    if (kind == OpenKind::Step && state.loader) {
        if (std::unique_ptr<LoadResult> held = takeReadAhead(*state.loader, path)) {
            resetShownImage(state, path, kind);
            showLoadResult(state, std::move(held));
            return true;
        }
    }
    // The request is queued before the window is reset, so that the file is
    // read while the controls are cleared and laid out (tens of milliseconds).
    // Nothing can be seen of the order: the posted result is taken over only when
    // this thread is back in its message loop, after the reset below, which runs
    // no message loop of its own. A stopping loader (the window is closing)
    // takes nothing, and the dying window is left as it is.
    if (!state.loader || !queueLoad(*state.loader, path)) return false;
    resetShownImage(state, path, kind);
    const HeldRedraw hold(state);
    const std::exception_ptr cleared = setCanvasImages(state, nullptr);  // never fails without an image
    (void)cleared;
    refreshImageInfo(state);
    setStatus(state, kReadingStatus);
    return true;
}

void takeLoadResult(MainWindowState& state, LoadResult* posted) {
    std::unique_ptr<LoadResult> result(posted);
    if (!result || !state.loader || !isLatestResult(*state.loader, *result)) return;
    showLoadResult(state, std::move(result));
}

}  // namespace viewer
