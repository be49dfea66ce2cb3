// What the main window hands over to the image-information view, copying and
// saving, the favorites tab and editor, the registration dialog and the
// viewer. Definitions that are not written yet live in pending_operations.cpp
// and do nothing visible; each moves to its own file when it is built.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace viewer {

// Image-information view: every text, state and tooltip from the state, then
// layoutMainWindow.
void refreshImageInfo();
// Places the controls of the image-information page; w and h are the client size in DIP.
void layoutImageInfoPage(int w, int h);
void setControlTip(int id, const std::u16string& text);
// Prompt-source selector (commands 131-135, Ctrl+1..5); kind 0..4.
void chooseSourceKind(std::size_t kind);

// Copying and saving.
void copyToClipboard(const std::u16string& text, const std::u16string& label, int feedbackControlId);
void showSaveMenu();
void saveTextAs(const std::u16string& text, const std::u16string& suffix);

// Favorites tab and editor.
// On the tab's first showing: scan the library; when the editor has no
// unsaved change and nothing is selected, select and focus the first row.
void prepareFavoritesPage();
void layoutFavoritesPage(int w, int h);
void refilterFavorites();
void chooseFavoritesCategory(int controlId);
void favoritesCommand(int id);
void markFavoriteEditorDirty(int controlId, int code);
void resetFavoriteEditor();
// The unsaved-changes question at close; true when the window may close.
bool confirmCloseWithUnsavedFavorite();
// Enter or a double click in the favorites list.
void copySelectedFavorite();
// WM_NOTIFY from the favorites list; the result of the message.
LRESULT favoritesListNotify(LPARAM lParam);
// WM_CONTEXTMENU on the favorites list; point in screen coordinates or (-1, -1).
void favoritesContextMenu(int x, int y);

// Registration dialog.
void openRegistrationDialog();
LRESULT CALLBACK registrationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Viewer window.
void registerViewerClass(HINSTANCE instance);
void openViewer(HWND owner, const std::u16string& path);
void closeViewer();

// Preview canvas.
void registerCanvasClass(HINSTANCE instance);
inline constexpr wchar_t kCanvasClass[] = L"TarnwickCanvas";

}  // namespace viewer
