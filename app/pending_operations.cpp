// Operations the main window already routes to but that are not written yet:
// copying and saving texts, the favorites tab and editor, the registration
// dialog and the viewer. Each does nothing visible until its real code takes
// its place here.
#include "app/collaborators.h"

namespace viewer {

void copyToClipboard(const std::u16string&, const std::u16string&, int) {}
void showSaveMenu() {}
void saveTextAs(const std::u16string&, const std::u16string&) {}

void prepareFavoritesPage() {}
void refilterFavorites() {}
void chooseFavoritesCategory(int) {}
void favoritesCommand(int) {}
void markFavoriteEditorDirty(int, int) {}
void resetFavoriteEditor() {}
bool confirmCloseWithUnsavedFavorite() {
    return true;  // no editor yet, so nothing can be unsaved
}
void copySelectedFavorite() {}
LRESULT favoritesListNotify(LPARAM) {
    return 0;
}
void favoritesContextMenu(int, int) {}

void openRegistrationDialog() {}
LRESULT CALLBACK registrationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

void registerViewerClass(HINSTANCE) {}
void openViewer(HWND, const std::u16string&) {}
void closeViewer() {}

}  // namespace viewer
