// What the registration dialog is handed of the image-information page.
#pragma once

#include <optional>

#include "app/main_state.h"
#include "favorites_ui/registration_dialog.h"

namespace viewer {

// The prompt source shown, the image, its whole generation text and the
// selection in the prompt box that last had the focus; nothing while an
// image is loading or when no prompt source is shown.
std::optional<RegistrationRequest> registrationRequest(const MainWindowState& state);

}  // namespace viewer
