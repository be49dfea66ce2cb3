// Control ids of the favorites page, children of the main window; they are
// also the page's WM_COMMAND ids.
#pragma once

namespace viewer {

// The numbers are compared as ranges: 300 to 317 are the page's commands, so a new control that
// sends commands needs an id inside that range.
inline constexpr int kIdSearch = 300;
inline constexpr int kIdCategoryList = 301;
inline constexpr int kIdCategoryCombo = 302;
inline constexpr int kIdFavoritesList = 303;
inline constexpr int kIdSort = 304;
inline constexpr int kIdNewFavorite = 305;
inline constexpr int kIdNewCategory = 306;
// 307 to 310 must stay adjacent, with name first and negative last: a change in any of them marks
// the favorite as edited.
inline constexpr int kIdFavoriteName = 307;
inline constexpr int kIdFavoriteCategory = 308;
inline constexpr int kIdFavoritePrompt = 309;
inline constexpr int kIdFavoriteNegative = 310;
// 311 to 317 are run as editor commands by range.
inline constexpr int kIdFavoriteCopyPrompt = 311;
inline constexpr int kIdFavoriteCopyNegative = 312;
inline constexpr int kIdFavoriteSave = 313;
inline constexpr int kIdFavoriteRevert = 314;
inline constexpr int kIdFavoriteDuplicate = 315;
inline constexpr int kIdFavoriteDelete = 316;
inline constexpr int kIdFavoriteImport = 317;
// From here on the ids belong to static texts, outside the command range.
inline constexpr int kIdEditorStatus = 318;
inline constexpr int kIdEditorHeader = 319;
inline constexpr int kIdFavoritePromptTitle = 320;
inline constexpr int kIdFavoriteNegativeTitle = 321;
inline constexpr int kIdNameLabel = 322;
inline constexpr int kIdCategoryLabel = 323;

}  // namespace viewer
