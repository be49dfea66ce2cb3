/*
 * Builds the interface font; the negated height makes CreateFontW match character height, not cell
 * height.
 */
#include "core/ui_font.h"

#include "core/dpi.h"

namespace viewer {

UniqueFont makeUiFont(int dpi) {
    return UniqueFont(CreateFontW(-scaled(kUiFontHeight, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                  DEFAULT_CHARSET, 0, 0, 0, 0, kUiFontFace));
}

}  // namespace viewer
