// The Win32 boundary: the program holds UTF-16 as std::u16string, the API
// takes wchar_t, which has the same size and encoding on Windows.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace viewer {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is shared between wchar_t and char16_t");

inline const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

inline std::u16string fromWide(const wchar_t* text) {
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}

inline std::u16string fromWide(const wchar_t* text, std::size_t length) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

// A view has no terminator to hand to the API, so it is copied.
inline std::wstring wideString(std::u16string_view text) {
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

// The whole text of any window; WM_GETTEXT works across processes too.
std::u16string windowText(HWND window);

// Typed view of a message's pointer parameter.
template <typename T>
T* asPointer(LPARAM lp) {
    return reinterpret_cast<T*>(lp);
}

}  // namespace viewer
