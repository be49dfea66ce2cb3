// The GDI bitmap a canvas paints: a copy of a decoded image in a top-down
// 32-bit DIB section, ready for AlphaBlend. Windows only.
#pragma once

#include <windows.h>

#include "core/gdi_handles.h"
#include "imaging/webp_image.h"

namespace viewer {

// Owns one HBITMAP; it must be selected out of every DC before it is released.
using DisplayBitmap = UniqueBitmap;

inline constexpr char kDisplayBitmapFailedMessage[] = "画像表示用のメモリを確保できません。";

// Raises kDisplayBitmapFailedMessage when the section cannot be created; that
// is its only failure.
DisplayBitmap makeDisplayBitmap(const WebpImage& image);

}  // namespace viewer
