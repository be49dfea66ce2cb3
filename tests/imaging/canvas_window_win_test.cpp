// The canvas window under Wine: what it paints (read back from a bitmap it
// printed into), its zoom messages and keys, and the two roles' mouse handling.
#include "imaging/canvas_window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace viewer {
namespace {

// The canvas colours are compared exactly with painted pixels, so changing them in the canvas
// means changing them here too.
constexpr COLORREF kBackground = RGB(38, 38, 42);
constexpr COLORREF kLight = RGB(210, 210, 210);
constexpr COLORREF kDark = RGB(170, 170, 170);
// Passed as the child window's id and expected back in the low word of WM_COMMAND.
constexpr int kCanvasId = 115;

// A parent that records what its canvas tells it.
struct ParentLog {
    // Keeps the whole wParam, so a comparison covers the notification code in the high word as
    // well as the id.
    std::vector<WPARAM> commands;
    int closes = 0;
};
// Lives at namespace scope because the window procedure has no access to the fixture; SetUp clears
// it for each test.
ParentLog gLog;

// Both recorded messages end here. Passing WM_CLOSE on to DefWindowProcW would destroy the parent,
// and the canvas with it, in the middle of a test.
LRESULT CALLBACK parentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        gLog.commands.push_back(wParam);
        return 0;
    }
    if (message == WM_CLOSE) {
        ++gLog.closes;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void registerClasses() {
    // Window classes last for the whole process and registering the same name twice fails, so the
    // flag lets each SetUp call this freely.
    static bool done = false;
    if (done) return;
    done = true;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    registerCanvasClass(instance);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = parentProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"CanvasTestParent";
    RegisterClassExW(&wc);
}

// Delivers messages that were posted, for the windows of this thread, and returns once the queue
// is empty. Messages sent with SendMessageW to these windows need no pump, as the call returns
// after they are handled.
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Premultiplied BGRA: the left half opaque red, the right half transparent.
std::shared_ptr<WebpImage> halfRed(std::uint32_t width, std::uint32_t height) {
    auto image = std::make_shared<WebpImage>();
    image->width = width;
    image->height = height;
    // Four bytes per pixel with no padding between rows.
    image->stride = width * 4;
    // Zero bytes are transparent black, which is already valid premultiplied data, so only the red
    // half needs writing. With an odd width the middle column stays transparent, since width / 2
    // rounds down.
    image->pixels.assign(std::size_t{image->stride} * height, 0);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width / 2; ++x) {
            std::uint8_t* p = image->pixels.data() + y * image->stride + x * 4;
            // Bytes run blue, green, red, alpha, so these two make opaque red.
            p[2] = 255;
            p[3] = 255;
        }
    image->frameDurations = {0};
    return image;
}

// The pixels a window paints for WM_PRINTCLIENT, read back from a DIB section.
class Printed {
public:
    // All painting happens in this constructor. Afterwards the object is a frozen picture, so
    // later changes to the canvas do not alter it and a new state needs a new Printed.
    Printed(HWND window, int width, int height) : width_(width) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height makes the bitmap top-down, so row 0 in memory is the top row and at()
        // can index by y directly.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        // With 32 bits per pixel a row is exactly width values long, without alignment padding.
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The DC's first bitmap is kept so the destructor can put it back.
        previous_ = SelectObject(dc_, bitmap_);
        // A colour the canvas never paints, so an unpainted pixel shows.
        std::fill_n(static_cast<std::uint32_t*>(bits), std::size_t(width) * height, 0x00FF00FFu);
        SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc_), PRF_CLIENT);
        // GDI may batch its drawing; without the flush the memory could be read before the drawing
        // reaches it.
        GdiFlush();
        // This memory belongs to bitmap_ and is valid only until the destructor deletes it.
        bits_ = static_cast<const std::uint32_t*>(bits);
    }
    // A copy would free the same DC and bitmap a second time.
    Printed(const Printed&) = delete;
    Printed& operator=(const Printed&) = delete;
    // The order matters: a bitmap cannot be deleted while it is selected into a DC, so the old one
    // goes back first.
    ~Printed() {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // A DIB pixel is 0x00RRGGBB while a COLORREF is 0x00BBGGRR, so the channels are taken apart
    // and rebuilt with RGB. x and y must lie inside the size given to the constructor, as no range
    // check is made.
    COLORREF at(int x, int y) const {
        const std::uint32_t v = bits_[std::size_t(y) * width_ + x];
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }

private:
    int width_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    const std::uint32_t* bits_ = nullptr;
};

// Failure messages would otherwise show a colour as one plain integer; this gives "255,0,0" for
// red.
std::string describe(COLORREF c) {
    return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," + std::to_string(GetBValue(c));
}

class CanvasWindow : public testing::Test {
protected:
    // The classes must exist before the parent is created, and the log is cleared first so that
    // nothing from an earlier test is counted.
    void SetUp() override {
        registerClasses();
        gLog = {};
        parent_ = CreateWindowExW(0, L"CanvasTestParent", L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 400, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(parent_, nullptr);
    }
    void TearDown() override {
        // Destroying the parent also destroys its child windows, which is why the tests leave
        // their canvases alone.
        if (parent_) DestroyWindow(parent_);
    }

    // The role travels as the creation parameter: a pointer to the interactive role, or null for a
    // preview. The cast removes const because that parameter is a plain void pointer. For a child
    // window the menu argument carries its id.
    HWND make(bool interactive, int width = 100, int height = 100) {
        return CreateWindowExW(0, kCanvasClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, width, height, parent_,
                               reinterpret_cast<HMENU>(kCanvasId), GetModuleHandleW(nullptr),
                               interactive ? const_cast<CanvasRole*>(&kInteractiveCanvasRole) : nullptr);
    }

    // If the canvas gives no snapshot, the test is marked as failed and a default one is returned,
    // so the caller carries on.
    static CanvasSnapshot snapshot(HWND canvas) {
        CanvasSnapshot s;
        EXPECT_TRUE(canvasSnapshot(canvas, s));
        return s;
    }

    HWND parent_ = nullptr;
};

TEST_F(CanvasWindow, WithoutAnImageItPaintsTheBackgroundAndThePlaceholder) {
    const HWND canvas = make(false, 200, 60);
    ASSERT_NE(canvas, nullptr);
    setCanvasImage(canvas, nullptr);
    const Printed printed(canvas, 200, 60);
    // The four corners, and a point at mid height but left of the text.
    for (POINT p : {POINT{0, 0}, POINT{199, 0}, POINT{0, 59}, POINT{199, 59}, POINT{5, 30}})
        EXPECT_EQ(printed.at(p.x, p.y), kBackground) << p.x << "," << p.y << " " << describe(printed.at(p.x, p.y));
    // The text lies in the middle: some pixels of its band are lighter than
    // the background, and none of the outer columns are.
    int lit = 0;
    // The background's green is 38, so a value above 100 can only come from the text, including
    // its partly blended edges.
    for (int y = 15; y < 45; ++y)
        for (int x = 40; x < 160; ++x) lit += GetGValue(printed.at(x, y)) > 100;
    EXPECT_GT(lit, 0) << "\"画像プレビュー\" is drawn in the centre";
    int litOutside = 0;
    for (int y = 0; y < 60; ++y)
        for (int x : {0, 1, 2, 197, 198, 199}) litOutside += printed.at(x, y) != kBackground;
    EXPECT_EQ(litOutside, 0);
}

TEST_F(CanvasWindow, PaintsTheCheckerboardBehindTheImageAndTheOpaquePixels) {
    const HWND canvas = make(false, 100, 100);
    // 40 x 20 fits at scale 2.5: 100 x 50 at y 25. The transparent right half
    // shows the checkerboard, whose cells start at the visible corner (0, 25).
    setCanvasImage(canvas, halfRed(40, 20));
    // Printed before the size message below, so the fit picture stays available for the probes.
    const Printed fit(canvas, 100, 100);
    struct Probe {
        int x, y;
        COLORREF want;
        const char* what;
    };
    const Probe probes[] = {
        {50, 10, kBackground, "above the image"},
        {50, 90, kBackground, "below the image"},
        {10, 40, RGB(255, 0, 0), "opaque image pixel"},
        {40, 70, RGB(255, 0, 0), "opaque image pixel near the bottom"},
        {62, 27, kDark, "column 5, row 0"},
        {74, 27, kLight, "column 6, row 0"},
        {62, 38, kLight, "column 5, row 1"},
        {98, 73, kLight, "column 8, row 4, cut at the bottom"},
        {86, 73, kDark, "column 7, row 4"},
    };
    // Cells are 12 pixels and dark where column + row is odd. For (62, 27) the column is 62 / 12 =
    // 5 and the row (27 - 25) / 12 = 0, so the sum 5 is dark; for (98, 73) it is 8 + 4 = 12, which
    // is light.
    for (const Probe& p : probes)
        EXPECT_EQ(fit.at(p.x, p.y), p.want) << p.what << " at " << p.x << "," << p.y << ": " << describe(fit.at(p.x, p.y));

    // At 100 % the image is 40 x 20 at (30, 40) and the cells start there.
    SendMessageW(canvas, WMU_CANVAS_ACTUAL_SIZE, 0, 0);
    const Printed actual(canvas, 100, 100);
    // One pixel left of the image, whose red half covers x 30 to 49.
    EXPECT_EQ(actual.at(29, 45), kBackground);
    EXPECT_EQ(actual.at(35, 45), RGB(255, 0, 0));
    // (51 - 30) / 12 gives column 1 and (41 - 40) / 12 gives row 0. Counted from the client
    // corner, x 51 would be column 4.
    EXPECT_EQ(actual.at(51, 41), kDark) << "x 51 is column 1 counted from x 30";
    EXPECT_EQ(actual.at(63, 41), kLight) << "x 63 is column 2 counted from x 30";
}

TEST_F(CanvasWindow, ZoomMessagesAndKeys) {
    const HWND canvas = make(false, 200, 100);
    // A wParam of 1 steps inwards, as the same message shows below once an image is set.
    SendMessageW(canvas, WMU_CANVAS_ZOOM_STEP, 1, 0);
    EXPECT_TRUE(snapshot(canvas).fitMode) << "no image: zooming changes nothing";

    setCanvasImage(canvas, halfRed(400, 100));
    EXPECT_TRUE(snapshot(canvas).fitMode);
    SendMessageW(canvas, WMU_CANVAS_ZOOM_STEP, 1, 0);
    CanvasSnapshot s = snapshot(canvas);
    EXPECT_FALSE(s.fitMode);
    EXPECT_DOUBLE_EQ(s.zoom, 0.5 * 1.25) << "the step starts from the fit scale 0.5";

    SendMessageW(canvas, WM_KEYDOWN, '1', 0);
    s = snapshot(canvas);
    EXPECT_FALSE(s.fitMode);
    EXPECT_DOUBLE_EQ(s.zoom, 1.0);
    // From 1.0 one step out gives 0.8, and the step in that follows gives 0.8 * 1.25 = 1.0 again.
    SendMessageW(canvas, WM_KEYDOWN, VK_SUBTRACT, 0);
    EXPECT_DOUBLE_EQ(snapshot(canvas).zoom, 0.8);
    SendMessageW(canvas, WM_KEYDOWN, VK_OEM_PLUS, 0);
    EXPECT_DOUBLE_EQ(snapshot(canvas).zoom, 1.0);
    SendMessageW(canvas, WM_KEYDOWN, 'F', 0);
    EXPECT_TRUE(snapshot(canvas).fitMode);
    // Leaves fit mode first, so that the '0' key has something to change.
    SendMessageW(canvas, WM_KEYDOWN, VK_ADD, 0);
    SendMessageW(canvas, WM_KEYDOWN, '0', 0);
    s = snapshot(canvas);
    EXPECT_TRUE(s.fitMode);
    EXPECT_EQ(s.panX, 0);

    // Double-click toggles fit and 100 % in both roles.
    SendMessageW(canvas, WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 5));
    s = snapshot(canvas);
    EXPECT_FALSE(s.fitMode);
    EXPECT_DOUBLE_EQ(s.zoom, 1.0);
    SendMessageW(canvas, WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(snapshot(canvas).fitMode);

    // A new image returns to fit mode and keeps the zoom value.
    SendMessageW(canvas, WM_KEYDOWN, VK_ADD, 0);
    // Read before the image is replaced, because the stored zoom must survive even though fit mode
    // no longer uses it.
    const double zoom = snapshot(canvas).zoom;
    setCanvasImage(canvas, halfRed(10, 10));
    s = snapshot(canvas);
    EXPECT_TRUE(s.fitMode);
    EXPECT_DOUBLE_EQ(s.zoom, zoom);

    SendMessageW(canvas, WM_KEYDOWN, VK_ESCAPE, 0);
    // Esc posts its message instead of sending it, so closes stays 0 until the queue is drained.
    pump();
    EXPECT_EQ(gLog.closes, 1) << "Esc posts WM_CLOSE to the parent";
}

TEST_F(CanvasWindow, APreviewTellsItsParentAndNeitherDragsNorWheels) {
    const HWND canvas = make(false);
    setCanvasImage(canvas, halfRed(40, 40));
    SendMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageW(canvas, WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(canvas, WM_KEYDOWN, VK_SPACE, 0);
    // The click, Enter and Space each notify once with code 0, so three equal values are expected.
    EXPECT_EQ(gLog.commands, (std::vector<WPARAM>(3, MAKEWPARAM(kCanvasId, 0))));
    // The button is still down after the press above, so this move would pan the image if a
    // preview could drag.
    SendMessageW(canvas, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 50));
    CanvasSnapshot s = snapshot(canvas);
    EXPECT_FALSE(s.dragging);
    EXPECT_EQ(s.panX, 0);
    // The wheel distance sits in the high word of wParam; 120 is one notch.
    SendMessageW(canvas, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(10, 10));
    EXPECT_TRUE(snapshot(canvas).fitMode) << "the wheel does nothing on a preview";
}

TEST_F(CanvasWindow, TheViewerCanvasDragsAndZoomsAboutTheCursor) {
    const HWND canvas = make(true, 200, 100);
    setCanvasImage(canvas, halfRed(400, 100));
    SendMessageW(canvas, WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_TRUE(gLog.commands.empty()) << "the viewer's canvas does not notify";
    // The press takes the mouse capture, which is what keeps moves arriving once the cursor has
    // left the window.
    EXPECT_EQ(GetCapture(), canvas);
    EXPECT_TRUE(snapshot(canvas).dragging);
    // Outside the window the capture keeps the movement coming, with negative coordinates.
    SendMessageW(canvas, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-20, 40));
    SendMessageW(canvas, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-25, 43));
    CanvasSnapshot s = snapshot(canvas);
    // Moves add up from the press at (10, 10): x changes by -30 and then -5, y by 30 and then 3.
    EXPECT_EQ(s.panX, -35);
    EXPECT_EQ(s.panY, 33);
    SendMessageW(canvas, WM_LBUTTONUP, 0, MAKELPARAM(-25, 43));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(snapshot(canvas).dragging);
    SendMessageW(canvas, WM_MOUSEMOVE, 0, MAKELPARAM(0, 0));
    EXPECT_EQ(snapshot(canvas).panX, -35) << "no drag after the release";

    // Losing the capture ends a drag.
    SendMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    ReleaseCapture();
    // ReleaseCapture notifies the canvas before it returns, so the state can be checked without
    // pumping.
    EXPECT_FALSE(snapshot(canvas).dragging);

    // The wheel zooms about the cursor, given in screen coordinates.
    SendMessageW(canvas, WMU_CANVAS_FIT, 0, 0);
    POINT screen{150, 20};
    // WM_MOUSEWHEEL carries screen coordinates, unlike the button and move messages, so the client
    // point must be converted or the zoom would centre elsewhere.
    ClientToScreen(canvas, &screen);
    SendMessageW(canvas, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(screen.x, screen.y));
    s = snapshot(canvas);
    EXPECT_FALSE(s.fitMode);
    EXPECT_DOUBLE_EQ(s.zoom, 0.5 * 1.25);
    // At fit the image spans 0..200 x 25..75; the point (150, 20) is image
    // (300, -10), which stays under the cursor: left = 150 - 300 * 0.625.
    EXPECT_NEAR((200 - 400 * 0.625) * 0.5 + s.panX, 150 - 300 * 0.625, 1e-9);
    // Both lines rebuild the unrounded edge from the centring and the pan. The top is 18.75 + panY
    // = 26.25, so panY is 7.5; on the x axis -25 + panX = -37.5 gives -12.5.
    EXPECT_NEAR((100 - 100 * 0.625) * 0.5 + s.panY, 20 + 10 * 0.625, 1e-9);
}

TEST_F(CanvasWindow, ABitmapThatCannotBeMadeIsRaisedToTheSender) {
    const HWND canvas = make(false, 100, 40);
    auto broken = halfRed(10, 10);
    // A 10 x 10 image needs 10 * 40 = 400 bytes, so 8 do not cover even one row.
    broken->pixels.resize(8);  // the record no longer holds its rows
    // The failure leaves setCanvasImage as an exception, and its text is compared.
    EXPECT_EQ(test::messageOf([&] { setCanvasImage(canvas, broken); }), "画像表示用のメモリを確保できません。");
    const CanvasSnapshot s = snapshot(canvas);
    // The image is stored even though the call threw, so an image without a bitmap is a state that
    // painting has to handle.
    EXPECT_EQ(s.image, broken) << "the canvas keeps the image";
    EXPECT_FALSE(s.hasBitmap);
    const Printed printed(canvas, 100, 40);
    // Painting in that state still fills the background, here checked at two opposite corners.
    EXPECT_EQ(printed.at(0, 0), kBackground);
    EXPECT_EQ(printed.at(99, 39), kBackground);

    // The next good image clears the failure.
    setCanvasImage(canvas, halfRed(10, 10));
    EXPECT_TRUE(snapshot(canvas).hasBitmap);
}

TEST_F(CanvasWindow, TheCanvasHoldsItsOwnReference) {
    const HWND canvas = make(false);
    // A weak pointer does not keep the image alive, so expired() shows whether the canvas still
    // holds a reference.
    std::weak_ptr<WebpImage> watched;
    {
        // The inner block ends the local pointer's life, which leaves the canvas as the only
        // owner.
        auto image = halfRed(4, 4);
        watched = image;
        setCanvasImage(canvas, image);
    }
    EXPECT_FALSE(watched.expired()) << "the sender's copy is gone, the canvas's remains";
    // The window handles its destruction messages before this call returns, so the release can be
    // checked on the next line.
    DestroyWindow(canvas);
    EXPECT_TRUE(watched.expired()) << "destroying the canvas releases it";
}

}  // namespace
}  // namespace viewer
