// Copying texts to the clipboard with feedback on the button that asked.
#pragma once

#include <windows.h>

#include <string>

#include "app/main_state.h"

namespace viewer {

// Copies `text` as plain Unicode text and reports it in the status line under
// `label`; the button `feedbackControlId` (0 for none) shows the copied label
// for a while.
void copyToClipboard(MainWindowState& state, const std::u16string& text, const std::u16string& label,
                     int feedbackControlId);

// Restores every flashed button label and stops its timer.
void endCopyFlashes(MainWindowState& state);
// WM_TIMER: the flash of one button ends. False when the timer is not a flash's.
bool endCopyFlash(MainWindowState& state, UINT_PTR timerId);

// Ctrl+C in the key settings list: copies "name: value" of the selected row.
// False (nothing done) unless the list has the focus and a row is selected.
bool copyFocusedKeySettingRow(MainWindowState& state);
// A double click on a key-settings row copies its value.
void copyKeySettingValue(MainWindowState& state, int row);

}  // namespace viewer
