// Listing the favorites library: the favorites folder, its direct
// sub-folders (the categories) and the old-templates folder, read into one
// flat list. Windows build only.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/units.h"
#include "favorites/favorite.h"

namespace viewer {

// Bounds the list and the time one scan takes; once reached, every further
// folder is listed as empty.
inline constexpr std::size_t kMaxLibraryEntries = 10'000;
// Old templates are plain text read whole.
inline constexpr std::size_t kMaxOldTemplateBytes = 16 * kMiB;
inline constexpr std::size_t kMaxOldTemplateUnits = 4 * kMiB;
inline constexpr char kOldTemplateTooLongMessage[] = "旧テンプレの本文が上限を超えています。";

// Top-level favorites, then each category folder's favorites, then the old
// templates, each in directory-listing order. A file that cannot be read is
// listed with loadError set. Raises nothing for missing or unreadable folders.
std::vector<Favorite> scanLibrary(std::u16string_view favoritesDir, std::u16string_view templatesDir);

// Appends the ".json" files (templateMode false) or ".txt" files (true) of
// one folder; the extension is compared after lower-casing A to Z. Links are
// neither listed nor followed.
void scanFolder(std::vector<Favorite>& list, std::u16string_view folder, std::u16string_view category, bool templateMode);

}  // namespace viewer
