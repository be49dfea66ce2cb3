// The registration dialog: the prompt shown, a selected part of it or the
// whole generation text becomes a new favorite.
#pragma once

#include <windows.h>

#include "favorites_ui/favorites_page.h"

namespace viewer {

inline constexpr wchar_t kRegistrationClass[] = L"TarnwickRegistration";

void registerRegistrationClass(HINSTANCE instance);
// Runs the dialog modally over the host's window.
void openRegistrationDialog(FavoritesPage& page);

}  // namespace viewer
