#include "compare_ui/compare_window.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "compare/diff_text.h"
#include "compare/image_diff.h"
#include "core/child_window.h"
#include "core/clipboard.h"
#include "core/dpi.h"
#include "core/text.h"
#include "core/ui_font.h"
#include "core/ui_hooks.h"
#include "core/win_text.h"
#include "core/window_class.h"
#include "core/window_state.h"
#include "imaging/canvas_window.h"
#include "imaging/decode_image.h"
#include "metadata/read_image_metadata.h"
#include "metadata/sidecar_files.h"

namespace viewer {
namespace {

// Layout in DIP. The window opens at one first size every time and keeps no
// placement of its own.
constexpr int kMargin = 10;
constexpr int kGap = 8;
constexpr int kPreviewHeight = 240;
constexpr int kCaptionHeight = 22;
constexpr int kButtonWidth = 150;
constexpr int kButtonHeight = 30;
constexpr int kFirstWidth = 960;
constexpr int kFirstHeight = 780;
constexpr int kMinWidth = 520;
constexpr int kMinHeight = 480;
// Each further window opens this much lower and to the right, so none hides another.
constexpr int kCascadeStep = 24;
constexpr int kCascadeSteps = 8;

// Previews are decoded to at most this many pixels on a side: enough for
// the preview's size at 200 % without holding a full-size image per window.
constexpr std::uint32_t kPreviewDecodeMax = 640;

// Colouring is one EM_SETCHARFORMAT per line; past this many lines the rest
// keeps the default colour (the marks still tell the lines apart), so a huge
// difference opens without a long wait.
constexpr std::size_t kMaxColouredLines = 4000;

// Enter goes to the focused preview; elsewhere it asks for a control that
// does not exist, so the dialog navigation does nothing with it.
constexpr WORD kNoDefaultId = 0x7FFF;

constexpr COLORREF kRemovedColour = RGB(0xB0, 0x1C, 0x2E);
constexpr COLORREF kAddedColour = RGB(0x13, 0x7A, 0x2F);
constexpr COLORREF kChangedColour = RGB(0x1F, 0x4E, 0xA8);
constexpr COLORREF kNoteColour = RGB(0x55, 0x55, 0x55);

constexpr UINT_PTR kCopyFlashTimer = 1;

int gOpenWindows = 0;

struct Side {
    std::u16string path;
    std::optional<GenerationInfo> info;
    std::optional<std::u16string> error;  // the message when the file could not be read
    std::shared_ptr<WebpImage> preview;
};

struct CompareWindowState {
    HWND window = nullptr;
    CompareWindowSetup setup;
    int dpi = kBaseDpi;
    UniqueFont font;
    Side a;
    Side b;
    std::vector<DiffLine> lines;
    std::u16string plainText;  // LF line ends, as tarnwick-info --diff prints it
    bool copyFlashing = false;
};

HWND item(const CompareWindowState& state, int id) { return GetDlgItem(state.window, id); }

CompareWindowState* stateOf(HWND window) { return windowState<CompareWindowState>(window); }

std::u16string fileNameOf(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// ---- reading ----

Side readSide(const std::u16string& path) {
    Side side;
    side.path = path;
    try {
        // The sidecar beside an image without text is read as the main window
        // and tarnwick-info --diff read it, so the two show the same comparison.
        ImageMetadata meta = readImageMetadata(path);
        readSidecarsBeside(meta, path);
        side.info = std::move(meta.info);
    } catch (const std::exception& e) {
        side.error = toWide(std::string_view(e.what()));
        return side;
    }
    try {
        side.preview = std::make_shared<WebpImage>(decodeImage(path, kPreviewDecodeMax));
    } catch (const std::exception&) {
        // The information still compares; the preview stays empty.
    }
    return side;
}

std::u16string captionOf(const Side& side) {
    std::u16string caption = fileNameOf(side.path) + u"  —  ";
    if (side.error) caption += *side.error;
    else if (side.info) caption += side.info->generator;
    else caption += u"生成情報なし";
    return caption;
}

// The command's text for the pair: the comparison, or, when a file could not
// be read, each such file's message as tarnwick-info --diff writes it.
void compareSides(CompareWindowState& state) {
    state.lines.clear();
    if (state.a.error || state.b.error) {
        for (const Side* side : {&state.a, &state.b}) {
            if (side->error) state.lines.push_back({DiffMark::Removed, escapeLine(side->path) + u": " + *side->error});
        }
    } else {
        state.lines = diffLines(compareGenerationInfo(state.a.info, state.b.info));
    }
    state.plainText.clear();
    for (const DiffLine& line : state.lines) {
        state.plainText += line.text;
        state.plainText.push_back(u'\n');
    }
}

// ---- the difference text ----

void setLineFormat(HWND edit, LONG from, LONG to, COLORREF colour, bool bold) {
    CHARRANGE range{from, to};
    SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_COLOR | CFM_BOLD;
    format.crTextColor = colour;
    format.dwEffects = bold ? CFE_BOLD : 0;
    SendMessageW(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

std::optional<COLORREF> colourOf(DiffMark mark) {
    switch (mark) {
    case DiffMark::Removed: return kRemovedColour;
    case DiffMark::Added: return kAddedColour;
    case DiffMark::Changed: return kChangedColour;
    case DiffMark::Note: return kNoteColour;
    case DiffMark::Heading: return std::nullopt;
    }
    return std::nullopt;
}

// A rich edit counts one unit per paragraph break, so the text goes in with
// CR alone and every line starts one unit after the previous one ends.
void showLines(CompareWindowState& state) {
    HWND edit = item(state, kIdCompareDiff);
    std::u16string text;
    for (const DiffLine& line : state.lines) {
        text += line.text;
        text.push_back(u'\r');
    }
    SendMessageW(edit, WM_SETREDRAW, FALSE, 0);
    // The text of two long prompts compared can pass the limit every edit
    // gets: a rich edit silently cuts what is beyond it.
    SendMessageW(edit, EM_EXLIMITTEXT, 0, std::max<LPARAM>(kEditTextLimit, static_cast<LPARAM>(text.size()) + 1));
    SETTEXTEX set{ST_DEFAULT, 1200};  // 1200: UTF-16
    SendMessageW(edit, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&set), reinterpret_cast<LPARAM>(wide(text)));
    LONG at = 0;
    for (std::size_t i = 0; i < state.lines.size() && i < kMaxColouredLines; ++i) {
        const DiffLine& line = state.lines[i];
        const LONG end = at + static_cast<LONG>(line.text.size());
        if (line.mark == DiffMark::Heading) setLineFormat(edit, at, end, GetSysColor(COLOR_WINDOWTEXT), true);
        else if (const std::optional<COLORREF> colour = colourOf(line.mark)) setLineFormat(edit, at, end, *colour, false);
        at = end + 1;
    }
    CHARRANGE start{0, 0};
    SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&start));
    SendMessageW(edit, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(edit, nullptr, TRUE);
}

// A read-only text takes no Tab: Tab moves on to the next control, as in
// every dialog; the arrows still scroll it.
LRESULT CALLBACK diffTextProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_GETDLGCODE) {
        return DefSubclassProc(window, message, wParam, lParam) & ~(DLGC_WANTTAB | DLGC_WANTALLKEYS);
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, diffTextProc, 1);
    return DefSubclassProc(window, message, wParam, lParam);
}

void prepareDiffText(HWND edit) {
    SendMessageW(edit, EM_SETTEXTMODE, TM_PLAINTEXT | TM_MULTILEVELUNDO | TM_MULTICODEPAGE, 0);
    SetWindowSubclass(edit, diffTextProc, 1, 0);
}

// ---- layout ----

const ControlDef kControls[] = {
    {kIdComparePreviewA, kCanvasClass, L"", WS_TABSTOP, WS_EX_CLIENTEDGE},
    {kIdComparePreviewB, kCanvasClass, L"", WS_TABSTOP, WS_EX_CLIENTEDGE},
    {kIdCompareDiff, MSFTEDIT_CLASS, L"",
     WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
         ES_NOHIDESEL,
     WS_EX_CLIENTEDGE, prepareDiffText},
    {kIdCompareCopy, L"BUTTON", L"差分をコピー", WS_TABSTOP},
    {kIdCompareCaptionA, L"STATIC", L"", SS_ENDELLIPSIS | SS_NOPREFIX},
    {kIdCompareCaptionB, L"STATIC", L"", SS_ENDELLIPSIS | SS_NOPREFIX},
};

void place(const CompareWindowState& state, int id, int x, int y, int w, int h) {
    const int d = state.dpi;
    MoveWindow(item(state, id), scaled(x, d), scaled(y, d), scaled(std::max(w, 1), d), scaled(std::max(h, 1), d), TRUE);
}

void layout(CompareWindowState& state) {
    RECT client{};
    GetClientRect(state.window, &client);
    const int w = unscaled(client.right, state.dpi);
    const int h = unscaled(client.bottom, state.dpi);
    const int half = (w - 2 * kMargin - kGap) / 2;
    const int rightLeft = kMargin + half + kGap;
    place(state, kIdComparePreviewA, kMargin, kMargin, half, kPreviewHeight);
    place(state, kIdComparePreviewB, rightLeft, kMargin, half, kPreviewHeight);
    const int captionTop = kMargin + kPreviewHeight + 4;
    place(state, kIdCompareCaptionA, kMargin, captionTop, half, kCaptionHeight);
    place(state, kIdCompareCaptionB, rightLeft, captionTop, half, kCaptionHeight);
    const int diffTop = captionTop + kCaptionHeight + kGap;
    const int buttonTop = h - kMargin - kButtonHeight;
    place(state, kIdCompareDiff, kMargin, diffTop, w - 2 * kMargin, buttonTop - kGap - diffTop);
    place(state, kIdCompareCopy, w - kMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
}

// ---- messages ----

void create(CompareWindowState& state) {
    state.dpi = static_cast<int>(GetDpiForWindow(state.window));
    state.font = makeUiFont(state.dpi);
    for (const ControlDef& def : kControls) createChildControl(state.window, def, state.font.get());
    state.a = readSide(state.setup.pathA);
    state.b = readSide(state.setup.pathB);
    setCanvasImage(item(state, kIdComparePreviewA), state.a.preview);
    setCanvasImage(item(state, kIdComparePreviewB), state.b.preview);
    SetWindowTextW(item(state, kIdCompareCaptionA), wide(captionOf(state.a)));
    SetWindowTextW(item(state, kIdCompareCaptionB), wide(captionOf(state.b)));
    compareSides(state);
    layout(state);
    showLines(state);
}

void copyDifferences(CompareWindowState& state) {
    // The clipboard's lines end as every Windows program expects.
    std::u16string text;
    for (char16_t c : state.plainText) {
        if (c == u'\n') text.push_back(u'\r');
        text.push_back(c);
    }
    placeOnClipboard(state.window, text);
    SetWindowTextW(item(state, kIdCompareCopy), wide(std::u16string(kCopiedLabel)));
    state.copyFlashing = true;
    SetTimer(state.window, kCopyFlashTimer, kCopyFlashMs, nullptr);
}

void endCopyFlash(CompareWindowState& state) {
    KillTimer(state.window, kCopyFlashTimer);
    state.copyFlashing = false;
    SetWindowTextW(item(state, kIdCompareCopy), wide(std::u16string(kCompareCopyLabel)));
}

void onCommand(CompareWindowState& state, int id) {
    switch (id) {
    case kIdComparePreviewA:
        if (state.setup.openImage) state.setup.openImage(state.a.path);
        break;
    case kIdComparePreviewB:
        if (state.setup.openImage) state.setup.openImage(state.b.path);
        break;
    case kIdCompareCopy: copyDifferences(state); break;
    }
}

LRESULT defaultId(const CompareWindowState& state) {
    const HWND focus = GetFocus();
    for (int id : {kIdComparePreviewA, kIdComparePreviewB}) {
        if (focus == item(state, id)) return MAKELRESULT(id, DC_HASDEFID);
    }
    return MAKELRESULT(kNoDefaultId, DC_HASDEFID);
}

void onDpiChanged(CompareWindowState& state, WPARAM wParam, const RECT& suggested) {
    state.dpi = HIWORD(wParam);
    UniqueFont font = makeUiFont(state.dpi);
    for (const ControlDef& def : kControls) {
        SendMessageW(item(state, def.id), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    }
    state.font = std::move(font);
    SetWindowPos(state.window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    layout(state);
    showLines(state);  // the colours go with the font the rich edit was given
}

LRESULT handle(CompareWindowState& state, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: create(state); return 0;
    case WM_SIZE: layout(state); return 0;
    case WM_GETMINMAXINFO: {
        auto* info = asPointer<MINMAXINFO>(lParam);
        info->ptMinTrackSize = {scaled(kMinWidth, state.dpi), scaled(kMinHeight, state.dpi)};
        return 0;
    }
    case WM_DPICHANGED: onDpiChanged(state, wParam, *asPointer<RECT>(lParam)); return 0;
    case WM_COMMAND: onCommand(state, LOWORD(wParam)); return 0;
    case DM_GETDEFID: return defaultId(state);
    case WM_TIMER:
        if (wParam == kCopyFlashTimer) endCopyFlash(state);
        return 0;
    case WM_DESTROY: KillTimer(state.window, kCopyFlashTimer); return 0;
    }
    return DefWindowProcW(state.window, message, wParam, lParam);
}

LRESULT CALLBACK compareWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* setup = createParam<CompareWindowSetup>(lParam);
        if (!setup) return FALSE;
        auto state = std::make_unique<CompareWindowState>();
        state->window = window;
        state->setup = *setup;
        giveWindowState(window, std::move(state));
        ++gOpenWindows;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    CompareWindowState* state = stateOf(window);
    if (!state) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        const auto owned = takeWindowState<CompareWindowState>(window);
        --gOpenWindows;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    try {
        return handle(*state, message, wParam, lParam);
    } catch (const std::exception& e) {
        // The program's warning box: a window that cannot be made says why,
        // a failed copy says so and the window stays.
        const std::u16string text = toWide(std::string_view(e.what()));
        showMessageBox(window, text, u"Tarnwick", MB_OK | MB_ICONWARNING);
        if (message == WM_CREATE) return -1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool registerCompareWindowClass(HINSTANCE instance) {
    // The rich edit control lives in Msftedit.dll, a part of Windows; it stays
    // loaded for the life of the process, as every window class's code does.
    static const HMODULE richEdit = LoadLibraryW(L"Msftedit.dll");
    if (!richEdit) return false;
    return registerWindowClass(instance, {kCompareWindowClass, compareWindowProc, 0, IDC_ARROW,
                                          reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)});
}

HWND showCompareWindow(HWND owner, const CompareWindowSetup& setup) {
    RECT ownerRect{};
    GetWindowRect(owner, &ownerRect);
    const int dpi = static_cast<int>(GetDpiForWindow(owner));
    const int step = kCascadeStep * (1 + gOpenWindows % kCascadeSteps);
    HWND window = CreateWindowExW(0, kCompareWindowClass, kCompareWindowTitle, WS_OVERLAPPEDWINDOW,
                                  ownerRect.left + scaled(step, dpi), ownerRect.top + scaled(step, dpi),
                                  scaled(kFirstWidth, dpi), scaled(kFirstHeight, dpi), owner, nullptr,
                                  GetModuleHandleW(nullptr), const_cast<CompareWindowSetup*>(&setup));
    if (!window) return nullptr;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetFocus(GetDlgItem(window, kIdCompareDiff));
    return window;
}

bool isCompareWindow(HWND window) {
    wchar_t name[32] = {};
    return window && GetClassNameW(window, name, static_cast<int>(std::size(name))) &&
           std::wstring_view(name) == kCompareWindowClass;
}

}  // namespace viewer
