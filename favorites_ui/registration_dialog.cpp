/*
 * Asks, in a modal window built by hand, under which name and category a prompt is to be kept, and
 * saves it. openRegistrationDialog prepares the candidates and puts them with the names into one
 * RegistrationData on its stack; the window procedure finds that record through the window's user
 * data, and runModalLoop pumps messages until the window is gone. Choosing a radio button swaps
 * the origin and preview, choosing a category may propose another free name, and a successful save
 * sets the registered flag. After the loop the caller reads that flag to refresh the list and set
 * the status text.
 */
#include "favorites_ui/registration_dialog.h"

#include <commctrl.h>

#include <iterator>
#include <vector>

#include "core/child_window.h"
#include "core/dpi.h"
#include "core/ui_font.h"
#include "core/win_text.h"
#include "core/window_class.h"
#include "favorites/favorite_path.h"
#include "favorites/favorite_save.h"
#include "favorites_ui/editor_rules.h"
#include "favorites_ui/favorites_list.h"
#include "favorites_ui/name_suggestion.h"

namespace viewer {
namespace {

constexpr int kIdDialogOrigin = 1;  // also IDOK: the origin label never sends commands
constexpr int kIdDialogNameLabel = 2;
constexpr int kIdDialogCategoryLabel = 3;
constexpr int kIdDialogName = 10;
constexpr int kIdDialogCategory = 11;
// The three radio ids must stay consecutive and in this order: onCreate passes the first and the
// last to CheckRadioButton, which clears the whole range between them.
constexpr int kIdDialogFromShown = 20;
constexpr int kIdDialogFromSelection = 21;
constexpr int kIdDialogFromFullText = 22;
constexpr int kIdDialogPreview = 30;
constexpr int kIdDialogRegister = 41;
constexpr int kIdDialogCancel = 42;

constexpr wchar_t kDialogTitle[] = L"☆ お気に入りへ登録";
constexpr int kDialogWidth = 568;  // DIP
constexpr int kDialogHeight = 492;
constexpr int kDialogOffset = 40;  // from the main window's top-left corner, in pixels
// CB_GETLBTEXT room for a category chosen from the list.
constexpr LRESULT kCategoryItemUnits = 128;

struct DialogControl {
    ControlDef def;
    int x, y, width, height;  // DIP
};

// Table order is creation order and so tab order. WS_GROUP on the first radio button opens the
// group in which checking one clears the others.
const DialogControl kControls[] = {
    {{kIdDialogOrigin, L"STATIC", L"", 0}, 16, 12, 520, 25},
    {{kIdDialogNameLabel, L"STATIC", L"名前", 0}, 16, 49, 44, 24},
    {{kIdDialogName, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL}, 64, 45, 472, 28},
    {{kIdDialogCategoryLabel, L"STATIC", L"分類", 0}, 16, 86, 44, 24},
    {{kIdDialogCategory, L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWN}, 64, 82, 472, 220},
    {{kIdDialogFromShown, L"BUTTON", L"表示中のPrompt＋Negative", WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON}, 16, 125, 520, 27},
    {{kIdDialogFromSelection, L"BUTTON", L"選択している部分だけ", WS_TABSTOP | BS_AUTORADIOBUTTON}, 16, 158, 520, 27},
    {{kIdDialogFromFullText, L"BUTTON", L"生成情報の全文", WS_TABSTOP | BS_AUTORADIOBUTTON}, 16, 191, 520, 27},
    {{kIdDialogPreview, L"EDIT", L"", ES_MULTILINE | ES_READONLY | WS_VSCROLL}, 16, 228, 520, 160},
    {{kIdDialogRegister, L"BUTTON", L"登録", WS_TABSTOP | BS_DEFPUSHBUTTON}, 338, 405, 94, 30},
    {{kIdDialogCancel, L"BUTTON", L"キャンセル", WS_TABSTOP}, 442, 405, 94, 30},
};

RegistrationData* dataOf(HWND dialog) {
    return reinterpret_cast<RegistrationData*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

std::u16string itemText(HWND dialog, int id) {
    return windowText(GetDlgItem(dialog, id));
}

void setItemText(HWND dialog, int id, const std::u16string& text) {
    SetWindowTextW(GetDlgItem(dialog, id), wide(text));
}

const Favorite& candidate(const RegistrationData& data, int radio) {
    if (radio == kIdDialogFromFullText) return data.fromFullText;
    if (radio == kIdDialogFromSelection) return data.fromSelection;
    return data.fromShown;
}

int checkedRadio(HWND dialog) {
    if (IsDlgButtonChecked(dialog, kIdDialogFromFullText) == BST_CHECKED) return kIdDialogFromFullText;
    if (IsDlgButtonChecked(dialog, kIdDialogFromSelection) == BST_CHECKED) return kIdDialogFromSelection;
    return kIdDialogFromShown;
}

// Needs data.dpi and data.font set, because both go into each control as it is made.
void createControls(HWND dialog, RegistrationData& data) {
    for (const DialogControl& control : kControls) {
        HWND created = createChildControl(dialog, control.def, data.font.get());
        SetWindowPos(created, nullptr, scaled(control.x, data.dpi), scaled(control.y, data.dpi),
                     scaled(control.width, data.dpi), scaled(control.height, data.dpi), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    EnableWindow(GetDlgItem(dialog, kIdDialogFromSelection), data.hasSelection ? TRUE : FALSE);
    HWND categories = GetDlgItem(dialog, kIdDialogCategory);
    for (const std::u16string& category : registrationCategoryChoices(data.page->libraryEntries)) {
        SendMessageW(categories, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(category)));
    }
    // The first proposal was checked against the top level, so the box starts with the label of
    // that level.
    SetWindowTextW(categories, wide(std::u16string(kUncategorizedLabel)));
    setItemText(dialog, kIdDialogName, data.proposedName);
}

void onCreate(HWND dialog, RegistrationData& data) {
    data.dpi = static_cast<int>(GetDpiForWindow(dialog));
    data.font = makeUiFont(data.dpi);
    createControls(dialog, data);
    const int radio = data.hasSelection ? kIdDialogFromSelection : kIdDialogFromShown;
    CheckRadioButton(dialog, kIdDialogFromShown, kIdDialogFromFullText, radio);
    // CheckRadioButton only sets the marks and sends no click, so the click is sent here to fill
    // in the origin and the preview. It already works inside WM_CREATE because the user data was
    // stored in WM_NCCREATE.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(radio, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, radio)));
    HWND name = GetDlgItem(dialog, kIdDialogName);
    SetFocus(name);
    SendMessageW(name, EM_SETSEL, 0, -1);
}

// The chosen category while the name is still the proposal: propose the
// first free name in it.
void onCategoryChanged(HWND dialog, RegistrationData& data, int code) {
    std::u16string category = itemText(dialog, kIdDialogCategory);
    if (code == CBN_SELCHANGE) {
        // The edit part still shows the previous choice at this point.
        HWND box = GetDlgItem(dialog, kIdDialogCategory);
        const LRESULT item = SendMessageW(box, CB_GETCURSEL, 0, 0);
        // The length leaves out the terminating null, so at most 127 units plus the null fit the
        // 128 of the buffer. A longer item is not fetched and the text of the edit part stands.
        if (item >= 0 && SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(item), 0) < kCategoryItemUnits) {
            wchar_t buffer[kCategoryItemUnits] = {};
            SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(buffer));
            category = fromWide(buffer);
        }
    }
    const std::optional<std::u16string> target = reproposalCategory(itemText(dialog, kIdDialogName), data.proposedName, category);
    if (!target) return;
    // Starts again from the bare suggestion rather than the last proposal, so what was changed to
    // make a name free in one category does not carry over to the next. The new proposal is
    // stored, as the next call checks the name box against it.
    data.proposedName = uniqueFavoriteName(data.page->host.favoritesDir, *target, data.suggestedName);
    setItemText(dialog, kIdDialogName, data.proposedName);
}

void onCandidateChosen(HWND dialog, const RegistrationData& data, int radio) {
    const Favorite& chosen = candidate(data, radio);
    setItemText(dialog, kIdDialogOrigin, chosen.originLabel);
    setItemText(dialog, kIdDialogPreview, registrationPreview(chosen));
}

void onRegister(HWND dialog, RegistrationData& data) {
    // Works on a copy, so a declined or failed save leaves the candidates as they were for another
    // try.
    Favorite favorite = candidate(data, checkedRadio(dialog));
    favorite.name = itemText(dialog, kIdDialogName);
    favorite.category = categoryFromBox(itemText(dialog, kIdDialogCategory));
    // The question is the dialog's own, so the dialog waits for the answer.
    const bool saved = saveFavoriteConfirmed(data.page->host.favoritesDir, favorite,
                                             [dialog](std::u16string_view name) { return askOverwriteInMessageBox(dialog, name); });
    if (!saved) return;
    data.saved = std::move(favorite);
    data.registered = true;
    DestroyWindow(dialog);
}

// Returns true when the message is fully handled (no default processing).
bool onCommand(HWND dialog, RegistrationData& data, int id, int code) {
    switch (id) {
    case kIdDialogCategory:
        if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) onCategoryChanged(dialog, data, code);
        return false;
    case kIdDialogFromShown:
    case kIdDialogFromSelection:
    case kIdDialogFromFullText: onCandidateChosen(dialog, data, id); return false;
    case kIdDialogRegister:
    // IsDialogMessageW can turn Enter into IDOK, so that id registers as the button does.
    case IDOK: onRegister(dialog, data); return true;
    case kIdDialogCancel:
    case IDCANCEL: DestroyWindow(dialog); return true;
    default: return false;
    }
}

BOOL CALLBACK collectChild(HWND child, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

std::vector<HWND> directChildren(HWND dialog) {
    std::vector<HWND> children;
    EnumChildWindows(dialog, collectChild, reinterpret_cast<LPARAM>(&children));
    // EnumChildWindows also descends into the combo box and reports its edit part. Scaling that as
    // if it lay directly in the dialog would misplace it, so windows with another parent are
    // dropped.
    std::erase_if(children, [dialog](HWND child) { return GetParent(child) != dialog; });
    return children;
}

void onDpiChanged(HWND dialog, RegistrationData& data, int dpi, const RECT& suggested) {
    const std::vector<HWND> children = directChildren(dialog);
    for (HWND child : children) {
        RECT rect{};
        GetWindowRect(child, &rect);
        // From screen to client coordinates, which MoveWindow expects for a child; the 2 takes the
        // rectangle as two points.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        // From 96 to 144 DPI, the name box at x = 64 goes to 96.
        MoveWindow(child, MulDiv(rect.left, dpi, data.dpi), MulDiv(rect.top, dpi, data.dpi),
                   MulDiv(rect.right - rect.left, dpi, data.dpi), MulDiv(rect.bottom - rect.top, dpi, data.dpi), TRUE);
    }
    // Only now, since the loop above still divided by the old value.
    data.dpi = dpi;
    UniqueFont font = makeUiFont(dpi);
    for (HWND child : children) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    data.font = std::move(font);  // the old font goes only after no child uses it
    SetWindowPos(dialog, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT handleMessage(HWND dialog, RegistrationData& data, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: onCreate(dialog, data); return 0;
    case WM_COMMAND:
        if (onCommand(dialog, data, LOWORD(wParam), HIWORD(wParam))) return 0;
        break;
    case WM_CLOSE: DestroyWindow(dialog); return 0;
    case WM_DPICHANGED: onDpiChanged(dialog, data, HIWORD(wParam), *asPointer<const RECT>(lParam)); return 0;
    case WM_DESTROY:
        data.font.reset();
        // Wakes the modal loop, which then sees that the dialog is gone.
        PostMessageW(data.page->host.window, WM_NULL, 0, 0);
        return 0;
    }
    return DefWindowProcW(dialog, message, wParam, lParam);
}

LRESULT CALLBACK registrationWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(dialog, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(asPointer<const CREATESTRUCTW>(lParam)->lpCreateParams));
        return DefWindowProcW(dialog, message, wParam, lParam);
    }
    RegistrationData* data = dataOf(dialog);
    // Windows may send messages, such as WM_GETMINMAXINFO, before WM_NCCREATE, when there is no
    // record yet.
    if (!data) return DefWindowProcW(dialog, message, wParam, lParam);
    // An exception must not pass out of a window procedure into the system code that called it.
    try {
        return handleMessage(dialog, *data, message, wParam, lParam);
    } catch (const std::exception& error) {
        // The dialog stays open with its input, so the user can correct it.
        data->page->host.reportError(error);
        return DefWindowProcW(dialog, message, wParam, lParam);
    }
}

// Runs until the dialog is gone; Escape closes it from any of its controls.
void runModalLoop(HWND dialog) {
    MSG message;
    while (IsWindow(dialog)) {
        // Null as the filter takes the messages of every window of the thread, so the disabled
        // main window still repaints.
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // 0 is WM_QUIT and -1 an error; either way the dialog may still exist, and
        // openRegistrationDialog destroys it.
        if (got <= 0) {
            // The end of the program: hand it on to the main loop.
            if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
            DestroyWindow(dialog);
            break;
        }
        // The window comes from a plain class, not a dialog template, so Tab, the arrow keys and
        // Enter move through its controls only by way of this call.
        if (!IsDialogMessageW(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

}  // namespace

// Must have succeeded before openRegistrationDialog, which creates its window by this class name.
bool registerRegistrationClass(HINSTANCE instance) {
    return registerWindowClass(instance,
                               {kRegistrationClass, registrationWindowProc, 0, IDC_ARROW, GetSysColorBrush(COLOR_BTNFACE)});
}

void openRegistrationDialog(FavoritesPage& page, const RegistrationRequest& request) {
    HWND main = page.host.window;
    RegistrationData data;
    data.page = &page;
    data.suggestedName = suggestFavoriteName(request.shown.prompt, request.shown.label);
    // The suggestion is kept unchanged as the root of later proposals; the proposal is the form of
    // it that is free at the top level.
    data.proposedName = uniqueFavoriteName(page.host.favoritesDir, u"", data.suggestedName);
    RegistrationCandidates candidates =
        registrationCandidates(request.shown, request.imagePath, request.fullText, data.proposedName, request.selection);
    data.fromShown = std::move(candidates.fromShown);
    data.fromSelection = std::move(candidates.fromSelection);
    data.fromFullText = std::move(candidates.fromFullText);
    data.hasSelection = candidates.hasSelection;

    RECT mainRect{};
    GetWindowRect(main, &mainRect);
    // Disabling the owner is what makes the dialog modal; it is enabled again below even when the
    // dialog could not be created.
    EnableWindow(main, FALSE);
    const int windowDpi = static_cast<int>(GetDpiForWindow(main));
    HWND dialog = CreateWindowExW(WS_EX_DLGMODALFRAME, kRegistrationClass, kDialogTitle, WS_POPUPWINDOW | WS_DLGFRAME,
                                  mainRect.left + kDialogOffset, mainRect.top + kDialogOffset, scaled(kDialogWidth, windowDpi),
                                  scaled(kDialogHeight, windowDpi), main, nullptr, GetModuleHandleW(nullptr), &data);
    if (dialog) {
        if (IsWindowVisible(main)) ShowWindow(dialog, SW_SHOW);
        runModalLoop(dialog);
        // The data block dies with this call; the window must not outlive it.
        if (IsWindow(dialog)) DestroyWindow(dialog);
    }
    EnableWindow(main, TRUE);
    // The main window was still disabled when the dialog went away and could not take the
    // activation then.
    if (IsWindowVisible(main)) SetActiveWindow(main);
    if (!data.registered) return;
    // An unscanned library needs no refresh, as its first showing scans the folder and finds the
    // new file.
    if (page.libraryLoaded) refreshFavoritesList(page, true);
    page.host.setStatus(kRegisteredStatusPrefix + data.saved.name);
}

}  // namespace viewer
