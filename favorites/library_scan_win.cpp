#include "favorites/library_scan.h"

#include <exception>
#include <functional>
#include <stdexcept>

#include "core/ascii_case.h"
#include "core/text.h"
#include "favorites/favorite_file.h"
#include "favorites/win32_files.h"
#include "core/windows_path.h"
#include "core/file_reader.h"

namespace viewer {

namespace {

bool isDotEntry(const wchar_t* name) { return (name[0] == L'.' && name[1] == 0) || (name[0] == L'.' && name[1] == L'.' && name[2] == 0); }

// Calls `visit` with every entry of `folder` except "." and "..", in the
// order the file system lists them, until it returns false. A folder that
// cannot be opened (missing, denied) lists nothing; an error while listing
// ends the listing.
void forEachEntry(std::u16string_view folder, const std::function<bool(const WIN32_FIND_DATAW&)>& visit) {
    // An empty path names no folder; "*" alone would list the current directory.
    if (folder.empty()) return;
    const std::u16string pattern = joinWindowsPath(folder, u"*");
    WIN32_FIND_DATAW entry{};
    FindHandle find(FindFirstFileExW(wide(pattern), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH));
    if (!find) return;
    do {
        if (isDotEntry(entry.cFileName)) continue;
        if (!visit(entry)) return;
    } while (FindNextFileW(find.get(), &entry));
}

std::u16string messageOf(const std::exception& error) { return toWide(std::string_view(error.what())); }

Favorite unreadableEntry(const std::u16string& path, std::u16string_view category, const std::exception& error) {
    Favorite favorite = newFavorite();
    favorite.path = path;
    favorite.name = pathStem(path);
    favorite.category.assign(category);
    favorite.loadError = messageOf(error);
    return favorite;
}

Favorite favoriteEntry(const std::u16string& path, std::u16string_view category) {
    try {
        Favorite favorite = readFavoriteFile(path);
        favorite.category.assign(category);
        return favorite;
    } catch (const std::exception& error) {
        // Listed anyway, so that the user knows the file is there.
        return unreadableEntry(path, category, error);
    }
}

Favorite templateEntry(const std::u16string& path, std::u16string_view category) {
    try {
        // The loader's three messages are the template messages for opening,
        // size and reading.
        const std::vector<std::uint8_t> bytes = readFileBytes(path, kMaxOldTemplateBytes);
        std::u16string text = toWide(bytes);
        if (text.size() > kMaxOldTemplateUnits) throw std::runtime_error(kOldTemplateTooLongMessage);
        Favorite favorite = newFavorite();
        favorite.path = path;
        favorite.name = pathStem(path);
        favorite.category.assign(category);
        favorite.kind = kKindFull;
        favorite.text = std::move(text);
        favorite.originType = kOriginFull;
        favorite.originLabel = kOldTemplateCategory;
        favorite.isOldTemplate = true;
        return favorite;
    } catch (const std::exception& error) {
        Favorite favorite = unreadableEntry(path, category, error);
        favorite.isOldTemplate = true;
        return favorite;
    }
}

}  // namespace

void scanFolder(std::vector<Favorite>& list, std::u16string_view folder, std::u16string_view category, bool templateMode) {
    const std::u16string_view wanted = templateMode ? u".txt" : u".json";
    forEachEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
        if (list.size() >= kMaxLibraryEntries) return false;
        // Folders, and links of any kind (their attribute is the link's own),
        // are not favorite files.
        if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return true;
        const std::u16string name = fromWide(entry.cFileName);
        if (lowerAscii(pathExtension(name)) != wanted) return true;
        const std::u16string path = joinWindowsPath(folder, name);
        list.push_back(templateMode ? templateEntry(path, category) : favoriteEntry(path, category));
        return true;
    });
}

std::vector<Favorite> scanLibrary(std::u16string_view favoritesDir, std::u16string_view templatesDir) {
    std::vector<Favorite> list;
    scanFolder(list, favoritesDir, u"", false);
    forEachEntry(favoritesDir, [&](const WIN32_FIND_DATAW& entry) {
        if (list.size() >= kMaxLibraryEntries) return false;
        // A linked or junctioned category would show files from elsewhere.
        const DWORD attributes = entry.dwFileAttributes;
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
        const std::u16string name = fromWide(entry.cFileName);
        scanFolder(list, joinWindowsPath(favoritesDir, name), name, false);
        return true;
    });
    scanFolder(list, templatesDir, kOldTemplateCategory, true);
    return list;
}

}  // namespace viewer
