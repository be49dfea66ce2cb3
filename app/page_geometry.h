// Where each control of the two pages goes, as pure arithmetic in DIP so the
// tables can be checked without windows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace viewer {

struct Placement {
    int id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool shown = true;
};

struct CardPlacement {
    int titleId = 0;
    int buttonId = 0;
    int textId = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int accentKind = -1;  // source kind 0..4, -1 without a source
    bool shown = true;
};

struct PageGeometry {
    std::vector<Placement> controls;
    std::vector<CardPlacement> cards;
    std::vector<int> columnWidths;  // of the page's list view, DIP
};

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

// Notice band text of the image-information page: the metadata error, the
// missing-information note, or a hint about the view shown.
std::u16string infoNoticeText(const std::u16string& metadataError, bool noInfo, bool haveSources,
                              bool selectedKeyIsRemembered, bool pairedHidden);
bool infoNoInformation(const InfoPageInput& input);
bool infoShowsPaired(const InfoPageInput& input);

PageGeometry infoPageGeometry(const InfoPageInput& input);

struct FavoritesPageInput {
    int w = 0;
    int h = 0;
    bool fullText = false;     // the open favorite holds one whole text, no negative
    bool oldTemplate = false;  // the open entry is a read-only old template
};

PageGeometry favoritesPageGeometry(const FavoritesPageInput& input);

}  // namespace viewer
