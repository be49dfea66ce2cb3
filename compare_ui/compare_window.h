// The compare window "TarnwickCompare" ("比較"): two images side by side with
// what changed between their generation information. Owned by the main
// window; any number may be open.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace viewer {

inline constexpr wchar_t kCompareWindowClass[] = L"TarnwickCompare";
inline constexpr wchar_t kCompareWindowTitle[] = L"比較";

// Its controls, in tab order.
inline constexpr int kIdComparePreviewA = 1;  // TarnwickCanvas; a click opens A in the main window
inline constexpr int kIdComparePreviewB = 2;
inline constexpr int kIdCompareDiff = 3;      // RICHEDIT50W, read-only: tarnwick-info --diff's plain text
inline constexpr int kIdCompareCopy = 4;      // "差分をコピー"
inline constexpr int kIdCompareCaptionA = 5;  // STATIC: file name and generator under a preview
inline constexpr int kIdCompareCaptionB = 6;

inline constexpr char16_t kCompareCopyLabel[] = u"差分をコピー";

// What the opener hands the compare window.
struct CompareWindowSetup {
    std::u16string pathA;
    std::u16string pathB;
    std::function<void(const std::u16string& path)> openImage;  // as a file opened by hand
};

// Registers the class and loads the rich edit control it shows the
// differences in. False when either fails.
bool registerCompareWindowClass(HINSTANCE instance);

// Reads both images and opens a new window owned by `owner`. Null when it
// cannot be made.
HWND showCompareWindow(HWND owner, const CompareWindowSetup& setup);

// Whether `window` is a compare window; the message loop gives every one
// dialog navigation.
bool isCompareWindow(HWND window);

}  // namespace viewer
