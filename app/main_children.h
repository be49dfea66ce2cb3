// Reaching the main window's children by id, their texts, the status line and
// the error report.
#pragma once

#include <windows.h>

#include <exception>
#include <string>
#include <string_view>

#include "app/main_state.h"

namespace viewer {

// A child of the main window by id (null when it does not exist).
HWND control(const MainWindowState& state, int id);
void setControlText(const MainWindowState& state, int id, std::u16string_view text);
std::u16string controlText(const MainWindowState& state, int id);

// The tooltip of a child; the text is kept in the state for the tooltip's life.
void setControlTip(MainWindowState& state, int id, const std::u16string& text);

void setStatus(const MainWindowState& state, std::u16string_view text);
// Status line and a warning box titled "Tarnwick".
void reportError(const MainWindowState& state, const std::exception& error);

}  // namespace viewer
