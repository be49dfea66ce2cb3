// The GDI bitmap a canvas paints: a copy of a decoded image in a top-down
// 32-bit DIB section, ready for AlphaBlend. Windows only.
#pragma once

#include <memory>
#include <type_traits>

#include <windows.h>

#include "imaging/webp_image.h"

namespace viewer {

struct BitmapDelete {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
// Owns one HBITMAP; it must be selected out of every DC before it is released.
using DisplayBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDelete>;

// Raises "画像表示用のメモリを確保できません。" when the section cannot be created.
DisplayBitmap makeDisplayBitmap(const WebpImage& image);

}  // namespace viewer
