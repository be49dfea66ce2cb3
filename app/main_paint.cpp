/*
 * Paints the main window's own surface and gives its children colours that match it.
 * paintMainWindow lays down the background, then the cards, then the notice band; controlColors
 * answers for the controls lying on them, and both use metadataError to choose between hint and
 * error colours. createProgramBrushes has to run before controlColors is first asked, or the card
 * and notice brushes are still null.
 */
#include "app/main_paint.h"

#include "app/control_ids.h"
#include "core/dpi.h"
#include "core/gdi_handles.h"
#include "app/main_state.h"

namespace viewer {
namespace {

struct ProgramBrushes {
    HBRUSH card = nullptr;
    HBRUSH hint = nullptr;
    HBRUSH error = nullptr;
};

// Never deleted: controls may ask for them until the process ends.
ProgramBrushes& brushes() {
    static ProgramBrushes instance;
    return instance;
}

// Makes a brush for this one fill and releases it on return, unlike the shared brushes, which
// controls go on using after the call.
void fillSolid(HDC dc, const RECT& rect, COLORREF color) {
    UniqueBrush brush(CreateSolidBrush(color));
    FillRect(dc, &rect, brush.get());
}

// The range test relies on the ids from kIdPromptTitle to kIdGeneratedNegativeTitle being
// consecutive; any other id placed between them would get the card colours.
bool isCardTitle(int id) {
    return (id >= kIdPromptTitle && id <= kIdGeneratedNegativeTitle) || id == kIdFavoritePromptTitle ||
           id == kIdFavoriteNegativeTitle;
}

}  // namespace

// Creates only the brushes still null, so a repeated call leaks nothing and retries one that
// failed.
void createProgramBrushes() {
    ProgramBrushes& b = brushes();
    if (!b.card) b.card = CreateSolidBrush(kCardColor);
    if (!b.hint) b.hint = CreateSolidBrush(kHintBackColor);
    if (!b.error) b.error = CreateSolidBrush(kErrorBackColor);
}

void paintMainWindow(const MainWindowState& state, HDC dc) {
    RECT client;
    GetClientRect(state.window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));

    // Only the strip is scaled here; the card rectangles are used as they are and so must already
    // be in pixels.
    const int strip = scaled(kAccentStripWidth, state.windowDpi);
    for (const TextCard& card : state.textCards) {
        fillSolid(dc, card.rect, kCardColor);
        RECT accent = card.rect;
        accent.right = accent.left + strip;
        // A card is tied to a button by id, and its strip changes colour while that button is in
        // the flashed set.
        const bool flashed = state.flashedButtons.count(card.buttonId) != 0;
        fillSolid(dc, accent, flashed ? kFlashAccentColor : card.accent);
    }

    HWND notice = GetDlgItem(state.window, kIdNotice);
    // Reads the control's own style bit, because IsWindowVisible would also depend on whether the
    // parent is visible.
    if (state.currentTab == 0 && notice && (GetWindowLongW(notice, GWL_STYLE) & WS_VISIBLE)) {
        RECT band;
        GetWindowRect(notice, &band);
        // Converts from screen to client coordinates; the rectangle is passed as its two corner
        // points, hence the 2.
        MapWindowPoints(nullptr, state.window, reinterpret_cast<POINT*>(&band), 2);
        fillSolid(dc, band, state.metadataError.empty() ? kHintBackColor : kErrorBackColor);
    }
}

// The brush fills the control's background and the background colour fills behind its text, so
// each branch must set the same colour in both. The callers must not delete the returned brush, as
// it is shared or belongs to the system.
HBRUSH controlColors(const MainWindowState& state, HDC dc, HWND child) {
    SetBkMode(dc, OPAQUE);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    wchar_t className[16] = {};
    // The name comes back as the class was registered, "Edit", although the control tables write
    // "EDIT"; the exact comparison below depends on that. A longer name is cut to 15 characters
    // and cannot match by accident.
    GetClassNameW(child, className, 16);
    // Read-only edits ask through WM_CTLCOLORSTATIC; they keep the window colour.
    if (wcscmp(className, L"Edit") == 0) {
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return GetSysColorBrush(COLOR_WINDOW);
    }
    const int id = GetDlgCtrlID(child);
    if (isCardTitle(id)) {
        SetBkColor(dc, kCardColor);
        return brushes().card;
    }
    if (id == kIdNotice) {
        const bool error = !state.metadataError.empty();
        SetTextColor(dc, error ? kErrorTextColor : kHintTextColor);
        SetBkColor(dc, error ? kErrorBackColor : kHintBackColor);
        return error ? brushes().error : brushes().hint;
    }
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return GetSysColorBrush(COLOR_BTNFACE);
}

}  // namespace viewer
