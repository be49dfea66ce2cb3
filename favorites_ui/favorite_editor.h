// The favorite editor beside the list: one favorite at a time in the edit
// controls, the unsaved-changes flag, and the commands that save, revert,
// duplicate, delete, import, copy and start a new favorite.
#pragma once

#include "favorites/favorite.h"
#include "favorites_ui/editor_rules.h"
#include "favorites_ui/favorites_page_state.h"

namespace viewer {

// Fills every editor control from currentFavorite (or the empty state), sets
// the read-only and enabled states, and lays the page out.
void showCurrentFavorite(FavoritesPage& page);
// The copy, save and revert buttons, the status line and the section labels
// from the controls' current texts.
void updateEditorState(FavoritesPage& page);
// What the controls hold now.
EditorTexts editorTexts(const FavoritesPage& page);
// currentFavorite with the fields taken from the controls.
Favorite editorToFavorite(const FavoritesPage& page);

// The unsaved-changes question (Yes saves, No discards, Cancel stays); true
// when the caller may go on. A failed save raises.
bool confirmDiscardChanges(FavoritesPage& page);
// "保存": false when the user declined to overwrite another favorite.
bool saveCurrentFavorite(FavoritesPage& page);

// An edit of 307 to 310 by the user.
void markFavoriteEdited(FavoritesPage& page);
// Commands 305, 306 and 311 to 317.
void editorCommand(FavoritesPage& page, int id);
// Copies the negative (312) or the prompt or whole text (311) as edited.
void copyFavoriteText(FavoritesPage& page, bool negative);

}  // namespace viewer
