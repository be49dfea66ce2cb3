// Owning wrappers for GDI objects, device contexts, menus and global memory,
// each counted while it lives.
#pragma once

#include <windows.h>

#include "core/live_resources.h"

namespace viewer {

inline void deleteGdiObject(HGDIOBJ object) {
    DeleteObject(object);
}
inline void deleteMenu(HMENU menu) {
    DestroyMenu(menu);
}
inline void deleteMemoryDc(HDC dc) {
    DeleteDC(dc);
}
inline void freeGlobal(HGLOBAL memory) {
    GlobalFree(memory);
}

using UniqueFont = UniqueResource<NullHandleTraits<HFONT, LiveResource::GdiObject, deleteGdiObject>>;
using UniqueBrush = UniqueResource<NullHandleTraits<HBRUSH, LiveResource::GdiObject, deleteGdiObject>>;
using UniqueBitmap = UniqueResource<NullHandleTraits<HBITMAP, LiveResource::GdiObject, deleteGdiObject>>;
using UniqueRegion = UniqueResource<NullHandleTraits<HRGN, LiveResource::GdiObject, deleteGdiObject>>;
using UniqueMenu = UniqueResource<NullHandleTraits<HMENU, LiveResource::Menu, deleteMenu>>;
// A memory DC from CreateCompatibleDC (not one from GetDC or BeginPaint).
using UniqueMemoryDc = UniqueResource<NullHandleTraits<HDC, LiveResource::DeviceContext, deleteMemoryDc>>;
using UniqueGlobal = UniqueResource<NullHandleTraits<HGLOBAL, LiveResource::GlobalMemory, freeGlobal>>;

// An object selected into a DC for a scope; the previous one goes back in on
// every path, so the object can be deleted afterwards.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject() {
        if (previous_) SelectObject(dc_, previous_);
    }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace viewer
