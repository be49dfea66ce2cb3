// The viewer window under Wine: title, the single instance, the buttons, Esc,
// a failed decode that keeps the old viewer, and its DPI scaling.
#include "imaging/viewer_window.h"

#include <algorithm>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/win_text.h"
#include "imaging/canvas_window.h"
#include "tests/imaging/image_fixtures.h"
#include "testing/test_support.h"

namespace viewer {
namespace {

// Drains the calling thread's queue and returns as soon as it is empty, where GetMessageW would
// wait. PM_REMOVE is needed for the loop to end, since a message left in the queue would be found
// again.
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Counts the viewers among the top-level windows of the calling thread, so it only sees viewers
// that were opened on the thread running the test.
int countViewers() {
    int count = 0;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM counter) -> BOOL {
            // Only a lambda without captures converts to the callback pointer, so the counter
            // arrives through the LPARAM.
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (std::wstring(name) == kViewerClass && IsWindow(window)) ++*reinterpret_cast<int*>(counter);
            // FALSE would stop the enumeration at this window and leave later viewers uncounted.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

// Gives a child's rectangle in the client coordinates of its parent, so expected positions do not
// depend on where the window stands on the screen. MapWindowPoints treats the RECT as two points,
// hence the count of 2.
RECT childRect(HWND parent, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(parent, id), &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Gives each test a visible owner window, a 1024 x 768 PNG in its own folder and an empty slot.
// Members are destroyed in reverse order, so com, declared first, outlives the slot and the
// folder.
class ViewerWindow : public testing::Test {
protected:
    void SetUp() override {
        // A window class stays registered for the whole process and cannot be registered twice
        // under one name, while gtest builds a new fixture for every test; the static flag bridges
        // the two.
        static bool registered = false;
        if (!registered) {
            registerCanvasClass(GetModuleHandleW(nullptr));
            registerViewerClass(GetModuleHandleW(nullptr));
            registered = true;
        }
        // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
        // owner_ before destroying it.
        ASSERT_TRUE(com.ok());
        // STATIC is a system class, so the owner needs no registration. It starts visible because
        // the viewer's own visibility depends on it.
        owner_ = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner_, nullptr);
        image_ = dir.write("sample.png", test::blankPng(1024, 768)).u16string();
    }
    void TearDown() override {
        // The viewer goes before its owner: destroying an owner window also destroys the windows
        // it owns, which would take the viewer away while the slot still held it.
        closeViewer(slot_);
        pump();
        if (owner_) DestroyWindow(owner_);
    }

    // Uses EXPECT because the ASSERT macros return without a value and do not compile in a
    // function that returns one. After a failure the caller gets whatever the snapshot then holds.
    static CanvasSnapshot canvasOf(HWND viewerWindow) {
        CanvasSnapshot s;
        EXPECT_TRUE(canvasSnapshot(GetDlgItem(viewerWindow, kIdViewerCanvas), s));
        return s;
    }

    test::ComApartment com{COINIT_APARTMENTTHREADED};
    test::TempDir dir;
    HWND owner_ = nullptr;
    std::u16string image_;
    ViewerSlot slot_;
};

TEST_F(ViewerWindow, OpensOnceWithTheTitleAndAFullSizeImage) {
    openViewer(slot_, owner_, image_);
    const HWND first = viewerWindow(slot_);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(windowText(first), u"sample.png — 1024 × 768");
    EXPECT_EQ(GetWindow(first, GW_OWNER), owner_);
    EXPECT_TRUE(IsWindowVisible(first));
    RECT frame{};
    GetWindowRect(first, &frame);
    // The outer size with frame and title bar, not the client area. The DPI test relies on it: 1.5
    // times 960 x 760 is 1440 x 1140.
    EXPECT_EQ(frame.right - frame.left, 960);
    EXPECT_EQ(frame.bottom - frame.top, 760);
    CanvasSnapshot s = canvasOf(first);
    ASSERT_TRUE(s.image);
    EXPECT_EQ(s.image->width, 1024u);
    EXPECT_EQ(s.image->height, 768u);
    EXPECT_TRUE(s.interactive);
    EXPECT_TRUE(s.fitMode);
    EXPECT_EQ(GetFocus(), GetDlgItem(first, kIdViewerCanvas));

    // Zoom in, then open again: one window, with a fresh canvas in fit mode.
    SendMessageW(first, WM_COMMAND, kIdViewerZoomIn, 0);
    openViewer(slot_, owner_, image_);
    pump();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(countViewers(), 1);
    EXPECT_TRUE(canvasOf(viewerWindow(slot_)).fitMode);
}

TEST_F(ViewerWindow, ChildrenHaveTheirClassTextAndType) {
    openViewer(slot_, owner_, image_);
    const HWND viewer = viewerWindow(slot_);
    ASSERT_NE(viewer, nullptr);
    struct Child {
        int id;
        const wchar_t* className;
        const char16_t* text;
        DWORD type;  // BS_ or SS_ type, compared as the number it is
    };
    const Child children[] = {
        {kIdViewerFit, L"Button", u"全体 (F)", BS_PUSHBUTTON},
        {kIdViewerActualSize, L"Button", u"100% (1)", BS_PUSHBUTTON},
        {kIdViewerZoomIn, L"Button", u"＋", BS_PUSHBUTTON},
        {kIdViewerZoomOut, L"Button", u"－", BS_PUSHBUTTON},
        {kIdViewerHelp, L"Static", u"ホイール: 拡大縮小 / ドラッグ: 移動 / ダブルクリック: 全体・100%", SS_LEFT},
        {kIdViewerCanvas, kCanvasClass, u"", 0},
    };
    for (const Child& want : children) {
        const HWND child = GetDlgItem(viewer, want.id);
        ASSERT_NE(child, nullptr) << want.id;
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        EXPECT_EQ(std::wstring(name), want.className) << want.id;
        EXPECT_EQ(windowText(child), want.text) << want.id;
        // GetWindowLongW returns a signed LONG; the cast lets the masks below compare as unsigned
        // values.
        const DWORD style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
        EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE), static_cast<DWORD>(WS_CHILD | WS_VISIBLE)) << want.id;
        // Button and static types share the low bits of the style, so the class decides which mask
        // applies. The canvas has neither type, and its 0 is not compared.
        if (std::wstring(name) == L"Button") EXPECT_EQ(style & BS_TYPEMASK, want.type) << want.id;
        if (std::wstring(name) == L"Static") EXPECT_EQ(style & SS_TYPEMASK, want.type) << want.id;
        // The Tab key should reach the buttons and the canvas, but not the help line, which takes
        // no input.
        const bool tabStop = want.id != kIdViewerHelp;
        EXPECT_EQ((style & WS_TABSTOP) != 0, tabStop) << want.id;
        // The buttons take the stock GUI font; the help line and the canvas keep their default.
        const HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(child, WM_GETFONT, 0, 0));
        const bool button = std::wstring(name) == L"Button";
        // A null answer to WM_GETFONT means that the control was given no font.
        EXPECT_EQ(font, button ? GetStockObject(DEFAULT_GUI_FONT) : nullptr) << want.id;
    }
}

TEST_F(ViewerWindow, EachSlotHoldsItsOwnViewerAndClosesItWhenItGoes) {
    openViewer(slot_, owner_, image_);
    // Declared outside the block so that the handle can still be tested after the second slot is
    // gone.
    HWND other = nullptr;
    {
        ViewerSlot second;
        openViewer(second, owner_, image_);
        other = viewerWindow(second);
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other, viewerWindow(slot_));
        EXPECT_EQ(countViewers(), 2);
    }
    // Tested without pump(): the window must be gone when the slot's destructor returns, not after
    // some later message.
    EXPECT_FALSE(IsWindow(other)) << "a slot that goes closes its viewer";
    EXPECT_EQ(countViewers(), 1);
    EXPECT_TRUE(IsWindow(viewerWindow(slot_)));
}

TEST_F(ViewerWindow, ButtonsZoomAboutTheCanvasCentreAndGiveItTheFocus) {
    openViewer(slot_, owner_, image_);
    const HWND window = viewerWindow(slot_);
    ASSERT_NE(window, nullptr);
    const HWND canvas = GetDlgItem(window, kIdViewerCanvas);
    RECT client{};
    GetClientRect(canvas, &client);
    // The smaller ratio keeps the whole image inside the canvas. A 900 x 600 canvas would give
    // min(600 / 768, 900 / 1024) = 0.78125. GetClientRect sets left and top to 0, so right and
    // bottom are the width and height.
    const double fit = std::min(client.bottom / 768.0, client.right / 1024.0);

    struct Step {
        int button;
        bool fit;
        double zoom;
    };
    // The steps build on each other. The first zoom starts from the fit scale, and 0.8 is the
    // inverse of 1.25, so one step out undoes one step in. The zoom of the fit row is not
    // compared.
    const Step steps[] = {
        {kIdViewerZoomIn, false, fit * 1.25},
        {kIdViewerZoomIn, false, fit * 1.25 * 1.25},
        {kIdViewerZoomOut, false, fit * 1.25 * 1.25 * 0.8},
        {kIdViewerActualSize, false, 1.0},
        {kIdViewerFit, true, 1.0},
    };
    // The image point under the canvas centre (integer halves of its size).
    const int cx = client.right / 2, cy = client.bottom / 2;
    // Inverts the canvas placement: the image starts at half the leftover space plus the pan, and
    // dividing the distance from there by the scale gives image pixels. With a 900-wide canvas,
    // scale 1 and no pan, the left edge is at -62 and the centre at 450, so x is 512; a panX of 60
    // makes it 452.
    const auto pointUnderCentre = [&](const CanvasSnapshot& s) {
        const double scale = s.fitMode ? fit : s.zoom;
        return std::pair{(cx - ((client.right - 1024 * scale) * 0.5 + s.panX)) / scale,
                         (cy - ((client.bottom - 768 * scale) * 0.5 + s.panY)) / scale};
    };
    for (const Step& step : steps) {
        const auto before = pointUnderCentre(canvasOf(window));
        // The canvas has the focus once the viewer opens, so it is moved away first; otherwise the
        // focus check below could pass without the button doing anything.
        SetFocus(GetDlgItem(window, step.button));
        // This is the message a clicked button sends its parent: id and BN_CLICKED in wParam, its
        // handle in lParam. SendMessageW returns after it is handled, so the snapshot shows the
        // result.
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(step.button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, step.button)));
        const CanvasSnapshot s = canvasOf(window);
        EXPECT_EQ(s.fitMode, step.fit) << "button " << step.button;
        if (!step.fit) {
            EXPECT_NEAR(s.zoom, step.zoom, 1e-12) << "button " << step.button;
        }
        if (step.button == kIdViewerZoomIn || step.button == kIdViewerZoomOut) {
            const auto after = pointUnderCentre(s);
            EXPECT_NEAR(after.first, before.first, 1e-9) << "button " << step.button;
            EXPECT_NEAR(after.second, before.second, 1e-9) << "button " << step.button;
        } else {
            EXPECT_EQ(s.panX, 0) << "button " << step.button << " resets the pan";
            EXPECT_EQ(s.panY, 0) << "button " << step.button;
        }
        EXPECT_EQ(GetFocus(), canvas) << "after button " << step.button;
    }
    // A drag moves the image; zooming about the centre then keeps the moved point.
    SendMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
    // The pointer travels 60 right and 30 up. Without a pan the centre would lie over the middle
    // of the image, a point that even a zoom ignoring the pan would keep.
    SendMessageW(canvas, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(160, 70));
    SendMessageW(canvas, WM_LBUTTONUP, 0, MAKELPARAM(160, 70));
    const auto moved = pointUnderCentre(canvasOf(window));
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(kIdViewerZoomIn, BN_CLICKED), 0);
    const auto zoomed = pointUnderCentre(canvasOf(window));
    EXPECT_NEAR(zoomed.first, moved.first, 1e-9);
    EXPECT_NEAR(zoomed.second, moved.second, 1e-9);
}

TEST_F(ViewerWindow, EscOnTheCanvasClosesIt) {
    openViewer(slot_, owner_, image_);
    const HWND window = viewerWindow(slot_);
    ASSERT_NE(window, nullptr);
    // The key goes to the canvas, where the focus normally is, so the test also covers its way
    // from the child to the viewer.
    SendMessageW(GetDlgItem(window, kIdViewerCanvas), WM_KEYDOWN, VK_ESCAPE, 0);
    pump();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(viewerWindow(slot_), nullptr);
}

TEST_F(ViewerWindow, AFileThatNoLongerDecodesLeavesTheOldViewerOpen) {
    openViewer(slot_, owner_, image_);
    const HWND window = viewerWindow(slot_);
    // The eight signature bytes and two more: enough to look like a PNG, too few for even one
    // chunk header.
    const auto broken = dir.write("broken.png", test::Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0});
    // Any error will do; messageOf returns "<no error>" when nothing is thrown.
    EXPECT_NE(test::messageOf([&] { openViewer(slot_, owner_, broken.u16string()); }), "<no error>");
    // The same handle must remain, so the old viewer may be closed only after the new file has
    // decoded.
    EXPECT_EQ(viewerWindow(slot_), window);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(windowText(window), u"sample.png — 1024 × 768");
}

TEST_F(ViewerWindow, AHiddenOwnerOpensAHiddenViewer) {
    // Undoes the WS_VISIBLE from SetUp. The viewer must still be created, just not shown.
    ShowWindow(owner_, SW_HIDE);
    openViewer(slot_, owner_, image_);
    ASSERT_NE(viewerWindow(slot_), nullptr);
    EXPECT_FALSE(IsWindowVisible(viewerWindow(slot_)));
}

TEST_F(ViewerWindow, LayoutAt96And144Dpi) {
    openViewer(slot_, owner_, image_);
    const HWND window = viewerWindow(slot_);
    ASSERT_NE(window, nullptr);
    RECT client{};
    GetClientRect(window, &client);
    for (int i = 1; i <= 4; ++i) {
        const RECT r = childRect(window, i);
        // The buttons have the ids 1 to 4 and start at 8, 88, 168 and 248: 72 wide with gaps of 8.
        EXPECT_EQ(r.left, 80 * i - 72) << "button " << i;
        EXPECT_EQ(r.top, 8);
        EXPECT_EQ(r.right - r.left, 72);
        EXPECT_EQ(r.bottom - r.top, 28);
    }
    RECT help = childRect(window, kIdViewerHelp);
    // The last button ends at 248 + 72 = 320, and the help line starts 16 further on. Its width of
    // client.right - 344 leaves a margin of 8 on the right.
    EXPECT_EQ(help.left, 336);
    EXPECT_EQ(help.right - help.left, client.right - 344);
    RECT canvas = childRect(window, kIdViewerCanvas);
    // Margin, button height and margin: 8 + 28 + 8.
    EXPECT_EQ(canvas.top, 44);
    EXPECT_EQ(canvas.bottom, client.bottom);
    EXPECT_EQ(canvas.right - canvas.left, client.right);

    // Moving to a 144-DPI monitor: the window takes the suggested rectangle,
    // 1.5 times its 96-DPI size, and lays its children out at 144 DPI.
    RECT suggested{20, 30, 20 + 1440, 30 + 1140};
    // wParam carries the new DPI for both axes and lParam points to the suggested rectangle, which
    // can be a local because SendMessageW does not return before the message is handled.
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.right - frame.left, 1440);
    EXPECT_EQ(frame.bottom - frame.top, 1140);
    // The window has been resized, so the width measured at 96 DPI no longer holds.
    GetClientRect(window, &client);
    // 1.5 times the positions at 96 DPI, as in 88 * 1.5 = 132.
    const int wantX[] = {12, 132, 252, 372};
    for (int i = 1; i <= 4; ++i) {
        const RECT r = childRect(window, i);
        EXPECT_EQ(r.left, wantX[i - 1]) << "button " << i;
        EXPECT_EQ(r.top, 12);
        EXPECT_EQ(r.right - r.left, 108);
        EXPECT_EQ(r.bottom - r.top, 42);
    }
    help = childRect(window, kIdViewerHelp);
    EXPECT_EQ(help.left, 504);
    EXPECT_EQ(help.top, 18);
    // The offset scales as well: 344 * 1.5 = 516, which leaves a right margin of 12.
    EXPECT_EQ(help.right - help.left, client.right - 516);
    canvas = childRect(window, kIdViewerCanvas);
    // 12 + 42 + 12, or 44 * 1.5.
    EXPECT_EQ(canvas.top, 66);
    EXPECT_EQ(canvas.bottom, client.bottom);
}

}  // namespace
}  // namespace viewer
