// Where each control of the two pages goes, as pure arithmetic in DIP so the
// tables can be checked without windows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/page_geometry.h"
#include "favorites_ui/favorites_page_geometry.h"

namespace viewer {

struct InfoPageInput {
    int w = 0;
    int h = 0;
    bool paired = false;
    bool details = false;
    bool isLoading = false;
    bool hasPreview = false;
    bool hasInfo = false;
    std::size_t selectedSource = 0;
    int selectedKind = -1;           // kind of the shown source, -1 when none is shown
    bool noticeShown = false;
};

bool infoNoInformation(const InfoPageInput& input);
bool infoShowsPaired(const InfoPageInput& input);

PageGeometry infoPageGeometry(const InfoPageInput& input);

}  // namespace viewer
