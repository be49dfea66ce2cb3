#include "favorites_ui/registration_dialog.h"

namespace viewer {
namespace {

LRESULT CALLBACK registrationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void registerRegistrationClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = registrationWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kRegistrationClass;
    RegisterClassExW(&wc);  // a second registration in the same process fails harmlessly
}

void openRegistrationDialog(FavoritesPage&) {}

}  // namespace viewer
