#include "archive_ui/folder_tips_win.h"

#include <commctrl.h>
#include <windowsx.h>

#include <utility>

#include "core/dpi.h"
#include "core/win_text.h"

namespace viewer {

namespace {

// DIP: a long path wraps at this width rather than crossing the screen.
constexpr int kTipWidth = 600;
constexpr UINT_PTR kFolderTipsSubclassId = 1;

// The row under a point of the list's client area, or -1 below the last row.
int rowAt(HWND list, LPARAM point) {
    const LRESULT found = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(GET_X_LPARAM(point), GET_Y_LPARAM(point)));
    return HIWORD(found) ? -1 : static_cast<int>(LOWORD(found));
}

LRESULT CALLBACK folderListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    FolderTips& tips = *reinterpret_cast<FolderTips*>(data);
    switch (message) {
    case WM_MOUSEMOVE: {
        const int row = rowAt(window, lParam);
        if (row != tips.hotRow) {
            tips.hotRow = row;
            // Another row: the tip shown is taken down and asks for the new text when it shows again.
            SendMessageW(tips.tooltip, TTM_POP, 0, 0);
        }
        break;
    }
    case WM_NOTIFY: {
        auto* header = asPointer<NMHDR>(lParam);
        if (header->hwndFrom == tips.tooltip && header->code == TTN_GETDISPINFOW) {
            // An empty text shows no tip: below the last row there is nothing to say.
            tips.text = tips.hotRow >= 0 && tips.pathOf ? tips.pathOf(tips.hotRow) : std::u16string();
            reinterpret_cast<NMTTDISPINFOW*>(header)->lpszText = const_cast<wchar_t*>(wide(tips.text));
            return 0;
        }
        break;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, folderListProc, kFolderTipsSubclassId);
        tips.tooltip = nullptr;
        tips.list = nullptr;
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

void addFolderTips(FolderTips& tips, HWND list, int dpi, std::function<std::u16string(int row)> pathOf) {
    tips.list = list;
    tips.pathOf = std::move(pathOf);
    tips.tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, list, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!tips.tooltip) return;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = list;
    tool.uId = reinterpret_cast<UINT_PTR>(list);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tips.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    setFolderTipsDpi(tips, dpi);
    SetWindowSubclass(list, folderListProc, kFolderTipsSubclassId, reinterpret_cast<DWORD_PTR>(&tips));
}

void setFolderTipsDpi(FolderTips& tips, int dpi) {
    if (tips.tooltip) SendMessageW(tips.tooltip, TTM_SETMAXTIPWIDTH, 0, scaled(kTipWidth, dpi));
}

}  // namespace viewer
