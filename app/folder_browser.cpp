#include "app/folder_browser.h"

#include <memory>
#include <string>
#include <vector>

#include "app/main_children.h"
#include "app/open_image.h"
#include "browsing/name_order.h"
#include "core/windows_path.h"
#include "imaging/viewer_window.h"

namespace viewer {
namespace {

// The folder part of a path with its last separator, so that joining a name
// to it gives back a path of the same form ("C:\" for a file in the root).
std::u16string folderOf(const std::u16string& path) {
    return path.substr(0, path.size() - pathFileName(path).size());
}

// True when the listing of the shown image's folder is held and no file name
// in the folder has changed since; otherwise a listing is asked for (once).
bool listingReady(MainWindowState& state) {
    FolderBrowser& browser = state.browser;
    const std::u16string folder = folderOf(state.currentImagePath);
    if (folder.empty() || !state.loader) return false;
    if (folder != browser.folder) {
        // Another folder: what was listed of the old one is of no use, and
        // an answer still on its way is dropped by its folder.
        browser.folder = folder;
        browser.names.reset();
        browser.watch = {};
        browser.listingAsked = false;
    }
    if (browser.names && !folderChangedSince(browser.watch)) return true;
    browser.names.reset();
    if (!browser.listingAsked) {
        browser.listingAsked = true;
        queueFolderListing(*state.loader, browser.folder, ++browser.listingGeneration);
    }
    return false;
}

void planReadAhead(MainWindowState& state) {
    const FolderBrowser& browser = state.browser;
    std::vector<std::u16string> paths;
    if (const std::optional<std::size_t> shown = findShownName(*browser.names, pathFileName(state.currentImagePath))) {
        for (std::size_t index : readAheadOrder(browser.names->size(), *shown, browser.travel)) {
            paths.push_back(joinWindowsPath(browser.folder, (*browser.names)[index]));
        }
    }
    queueReadAhead(*state.loader, std::move(paths));
}

void carryOutSteps(MainWindowState& state) {
    FolderBrowser& browser = state.browser;
    const std::u16string shownName = pathFileName(state.currentImagePath);
    const StepOutcome outcome = resolveSteps(*browser.names, shownName, browser.pending);
    browser.pending = {};
    if (outcome.index) {
        const std::u16string& name = (*browser.names)[*outcome.index];
        browser.travel = imageNameLess(name, shownName) ? Travel::Backward : Travel::Forward;
        const FolderEnd end = outcome.end;
        openImage(state, joinWindowsPath(browser.folder, name), OpenKind::Step);
        // Set after the open, which forgets the last step's; a neighbour held in
        // memory is shown within the open, so its text is set here too.
        if (end != FolderEnd::None && state.isLoading) browser.endReached = end;
        else if (end != FolderEnd::None) setStatus(state, folderEndText(end));
    } else if (outcome.end != FolderEnd::None) {
        setStatus(state, folderEndText(outcome.end));
    }
}

// The viewer shows the stepped-to image's preview at once, fitted, and the
// full size when the loading thread has decoded it. A picture that cannot be
// decoded leaves the canvas empty; its message goes to the status line
// without a message box, so a held key is not stopped by it.
void followInViewer(MainWindowState& state, std::uint64_t sequence) {
    if (!viewerWindow(state.viewer)) return;
    if (state.currentPreview) {
        showInViewer(state.viewer, state.currentImagePath, state.currentPreview, state.sourceWidth, state.sourceHeight);
        queueViewerImage(*state.loader, state.currentImagePath, sequence);
    } else {
        showInViewer(state.viewer, state.currentImagePath, nullptr, 0, 0);
        setStatus(state, state.imageError);
    }
}

}  // namespace

void browseFolder(MainWindowState& state, BrowseKey key, int presses) {
    if (state.currentImagePath.empty()) return;
    for (int i = 0; i < presses; ++i) addStep(state.browser.pending, key);
    if (listingReady(state)) carryOutSteps(state);
}

void imageShown(MainWindowState& state, std::uint64_t sequence) {
    if (state.browser.viewerFollows) {
        state.browser.viewerFollows = false;
        followInViewer(state, sequence);
    }
    if (!state.browser.stepped || !listingReady(state)) return;
    // The step is painted before the neighbours are read: under Wine the
    // reading thread's file and heap calls otherwise slow the paint of the
    // image the user is looking at.
    RedrawWindow(state.window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    planReadAhead(state);
}

void takeFolderListing(MainWindowState& state, FolderListing* posted) {
    std::unique_ptr<FolderListing> listing(posted);
    FolderBrowser& browser = state.browser;
    if (!listing || listing->generation != browser.listingGeneration || listing->folder != browser.folder) return;
    browser.listingAsked = false;
    browser.names = std::move(listing->names);
    browser.watch = std::move(listing->watch);
    if (!browser.names) {
        browser.pending = {};  // a folder that cannot be listed: the keys do nothing
        return;
    }
    if (browser.pending.any) {
        carryOutSteps(state);
    } else if (browser.stepped) {
        planReadAhead(state);
    }
}

void takeViewerImage(MainWindowState& state, ViewerImage* posted) {
    std::unique_ptr<ViewerImage> decoded(posted);
    if (!decoded || !state.loader || !isLatestSequence(*state.loader, decoded->sequence) ||
        decoded->path != state.currentImagePath || !viewerWindow(state.viewer)) {
        return;
    }
    if (decoded->image) {
        showInViewer(state.viewer, decoded->path, decoded->image, decoded->image->width, decoded->image->height);
    } else {
        showInViewer(state.viewer, decoded->path, nullptr, 0, 0);
        setStatus(state, decoded->error);
    }
}

std::optional<BrowseKey> browseKeyOfAppCommand(LPARAM lParam) {
    switch (GET_APPCOMMAND_LPARAM(lParam)) {
    case APPCOMMAND_BROWSER_BACKWARD: return BrowseKey::Previous;
    case APPCOMMAND_BROWSER_FORWARD: return BrowseKey::Next;
    }
    return std::nullopt;
}

}  // namespace viewer
