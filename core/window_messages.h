// Every private window message of the program, in one place so that no two
// share a value. Each comment says what wParam and lParam carry and who owns
// what a pointer points to.
#pragma once

#include <windows.h>

namespace viewer {

// To a canvas ("TarnwickCanvas"), sent. wParam 0; lParam points to a
// std::shared_ptr<WebpImage> (may be empty) that stays owned by the sender:
// the canvas copies the pointer to keep its own reference. The result is
// kCanvasImageShown, or kCanvasBitmapFailed when the display bitmap could not
// be made (the canvas then keeps the image without a bitmap).
inline constexpr UINT WMU_CANVAS_SET_IMAGE = WM_APP + 1;
inline constexpr LRESULT kCanvasImageShown = 0;
inline constexpr LRESULT kCanvasBitmapFailed = 1;
// To a canvas, sent. wParam 0, lParam 0: scale the image to fit, pan reset.
inline constexpr UINT WMU_CANVAS_FIT = WM_APP + 2;
// To a canvas, sent. wParam 0, lParam 0: one image pixel per screen pixel, pan reset.
inline constexpr UINT WMU_CANVAS_ACTUAL_SIZE = WM_APP + 3;
// To a canvas, sent. wParam non-zero zooms in by 1.25, 0 zooms out by 0.8,
// about the client centre; lParam 0.
inline constexpr UINT WMU_CANVAS_ZOOM_STEP = WM_APP + 4;

// To the main window, posted by the loading thread. wParam 0; lParam is a
// LoadResult* allocated with new. A successful PostMessageW hands ownership to
// the receiver, which must delete it, also when it drains the queue at close.
inline constexpr UINT WMU_LOAD_RESULT = WM_APP + 20;
// To the main window, posted by the loading thread. wParam 0; lParam is a
// FolderListing* (app/loader.h), owned by the receiver as WMU_LOAD_RESULT's.
inline constexpr UINT WMU_FOLDER_LISTED = WM_APP + 21;
// To the main window, posted by the loading thread. wParam 0; lParam is a
// ViewerImage* (app/loader.h), owned by the receiver as WMU_LOAD_RESULT's.
inline constexpr UINT WMU_VIEWER_IMAGE = WM_APP + 22;

// To the archive window ("TarnwickArchive"), posted by its indexing thread.
// wParam images read so far, lParam images to read in all; nothing owned.
inline constexpr UINT WMU_ARCHIVE_PROGRESS = WM_APP + 30;
// To the archive window, posted by its indexing thread when it ends. wParam 0;
// lParam is an IndexOutcome* (archive_ui/archive_window_win.cpp) allocated
// with new; a successful PostMessageW hands it to the receiver, which deletes
// it, also when it drains the queue at close.
inline constexpr UINT WMU_ARCHIVE_DONE = WM_APP + 31;
// To the archive window, posted by its search thread. wParam 0; lParam is a
// SearchResult* (archive_ui/search_worker.h) allocated with new, owned by the
// receiver as WMU_ARCHIVE_DONE's.
inline constexpr UINT WMU_ARCHIVE_SEARCHED = WM_APP + 32;
// To the archive window, posted by its indexing thread once it has waited a
// second for another writer of the index (it waits on until the window
// closes). wParam 0, lParam 0.
inline constexpr UINT WMU_ARCHIVE_BUSY = WM_APP + 33;
// To the archive window, posted by its indexing thread after each batch of
// images dropped from the index. wParam dropped so far, lParam to drop in all.
inline constexpr UINT WMU_ARCHIVE_REMOVING = WM_APP + 34;

// To the archive window's grid (control 11), posted by a thumbnail worker.
// wParam 0; lParam is a MadeThumbnail* (thumbnails/thumbnail_pool.h)
// allocated with new; a successful PostMessageW hands it to the grid, which
// deletes it, also when it drains the queue at close.
inline constexpr UINT WMU_THUMBNAIL_MADE = WM_APP + 40;
// To the grid, posted by whoever opened or uses its cache. wParam 0; lParam
// is a std::string* (UTF-8, a line for the status line) allocated with new,
// owned by the receiver as WMU_THUMBNAIL_MADE's.
inline constexpr UINT WMU_THUMBNAIL_NOTICE = WM_APP + 41;
// To the grid, posted by itself while it paints. wParam 0, lParam 0: ask the
// workers for the cells just painted without their picture.
inline constexpr UINT WMU_GRID_WANT = WM_APP + 42;
// To the archive window, posted by its facets thread. wParam 0; lParam is a
// FacetsReady* (archive_ui/facets_page_win.cpp) allocated with new, owned by
// the receiver once posted.
inline constexpr UINT WMU_FACETS_READY = WM_APP + 50;
// To the archive window, posted by its export thread: wParam rows written so
// far, lParam rows in all; nothing owned.
inline constexpr UINT WMU_EXPORT_PROGRESS = WM_APP + 51;
// To the archive window, posted by its export thread when it ends. wParam 0;
// lParam is an ExportOutcome* allocated with new, owned by the receiver once posted.
inline constexpr UINT WMU_EXPORT_DONE = WM_APP + 52;

}  // namespace viewer
