// The registration dialog: the prompt shown, a selected part of it or the
// whole generation text becomes a new favorite.
#pragma once

#include <windows.h>

#include <string>

#include "core/gdi_handles.h"
#include "favorites/favorite.h"
#include "favorites_ui/favorites_page_state.h"
#include "favorites_ui/registration_rules.h"
#include "metadata/prompt_sources.h"

namespace viewer {

inline constexpr wchar_t kRegistrationClass[] = L"TarnwickRegistration";

// What the main window hands over: the prompt source shown, the image, its
// whole generation text and the selection of the text box last focused.
struct RegistrationRequest {
    PromptSource shown;
    std::u16string imagePath;
    std::u16string fullText;
    TextSelection selection;
};

// One block per opening, owned by openRegistrationDialog for the dialog's
// whole life and handed to the window as its creation parameter.
struct RegistrationData {
    Favorite fromShown;
    Favorite fromSelection;
    Favorite fromFullText;
    Favorite saved;              // valid when registered
    std::u16string suggestedName;
    std::u16string proposedName;  // what the name box holds until the user edits it
    bool hasSelection = false;
    bool registered = false;
    int dpi = 96;
    UniqueFont font;
    FavoritesPage* page = nullptr;  // the library, its folder and the error report
};

// False when the class cannot be registered.
bool registerRegistrationClass(HINSTANCE instance);
// Runs the dialog modally over the host's window, which is disabled meanwhile;
// after a save the status line says so and a loaded list is read again.
void openRegistrationDialog(FavoritesPage& page, const RegistrationRequest& request);

}  // namespace viewer
