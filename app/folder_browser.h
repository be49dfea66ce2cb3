// Stepping through the images of the shown image's folder: the keys, the
// folder's listing and the read-ahead of the neighbours (both made on the
// loading thread), and the viewer following each step.
#pragma once

#include <cstdint>

#include "app/loader.h"
#include "app/main_state.h"
#include "browsing/folder_steps.h"

namespace viewer {

// A browse key pressed `presses` times (held keys arrive as repeats).
// Without an image, or in a folder that cannot be listed, nothing happens;
// before the folder is listed the presses wait for the listing.
void browseFolder(MainWindowState& state, BrowseKey key, int presses = 1);

// Called once a load result has been shown: the viewer follows a step, the
// folder is listed and the neighbours are read ahead.
void imageShown(MainWindowState& state, std::uint64_t sequence);

// WMU_FOLDER_LISTED and WMU_VIEWER_IMAGE: take ownership; stale ones are dropped.
void takeFolderListing(MainWindowState& state, FolderListing* listing);
void takeViewerImage(MainWindowState& state, ViewerImage* image);

// The browse key a WM_APPCOMMAND stands for (the mouse's back and forward
// buttons), or none.
std::optional<BrowseKey> browseKeyOfAppCommand(LPARAM lParam);

}  // namespace viewer
