/*
 * Walks a folder depth first and reports its image files, and the folders that cannot be listed,
 * to a visitor. sorted turns a listing into a Level, and walkFolder keeps the Levels on its own
 * stack, with next as the place to resume after a sub-folder. A failing sub-folder is reported and
 * the walk goes on; a failing top folder ends it.
 */
#include "tools/info/folder_walk.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace viewer {
namespace {

constexpr std::u16string_view kImageExtensions[] = {u".png", u".jpg", u".jpeg", u".webp"};

bool hasImageExtension(std::u16string_view name) {
    for (std::u16string_view ext : kImageExtensions) {
        // Needs at least one character before the extension, so a file named just .png does not
        // count.
        if (name.size() <= ext.size()) continue;
        const std::u16string_view tail = name.substr(name.size() - ext.size());
        if (std::equal(tail.begin(), tail.end(), ext.begin(), [](char16_t a, char16_t b) {
                return (a >= u'A' && a <= u'Z' ? a + 32 : a) == b;
            })) {
            return true;
        }
    }
    return false;
}

struct SortedEntry {
    std::u16string shown;
    FolderEntry entry;
};

struct Level {
    OpenFolder open;
    std::vector<SortedEntry> entries;
    std::size_t next = 0;
};

Level sorted(OpenFolder open) {
    Level level{std::move(open), {}};
    level.entries.reserve(level.open.entries.size());
    // A braced list is evaluated left to right, so displayPath reads the name before the entry is
    // moved from.
    for (FolderEntry& entry : level.open.entries) level.entries.push_back({displayPath(entry.name), std::move(entry)});
    level.open.entries.clear();
    std::sort(level.entries.begin(), level.entries.end(), [](const SortedEntry& a, const SortedEntry& b) {
        // Names shown alike fall back to the raw name, so their order does not depend on the
        // listing.
        return a.shown != b.shown ? a.shown < b.shown : a.entry.name < b.entry.name;
    });
    return level;
}

}  // namespace

void walkFolder(PathView folder, bool recursive, const WalkVisitor& visit) {
    std::vector<Level> stack;
    try {
        stack.push_back(sorted(openTopFolder(folder)));
    } catch (const std::runtime_error& e) {
        visit.folderError(PathName(folder), e.what());
        return;
    }
    while (!stack.empty()) {
        Level& top = stack.back();
        if (top.next == top.entries.size()) {
            stack.pop_back();
            continue;
        }
        // next moves on before a sub-folder is opened, so neither a failure nor a descent brings
        // the walk back to the same entry.
        const SortedEntry& sortedEntry = top.entries[top.next++];
        const FolderEntry& entry = sortedEntry.entry;
        if (entry.kind == EntryKind::File && hasImageExtension(sortedEntry.shown)) {
            visit.file({top.open.folder, entry.name, joinPath(top.open.folder->path, entry.name), entry.throughLink});
        } else if (entry.kind == EntryKind::Folder && recursive) {
            try {
                std::optional<OpenFolder> sub = openSubFolder(top.open, entry);
                // push_back may move `top`; nothing of it is used after this.
                if (sub) stack.push_back(sorted(std::move(*sub)));
            } catch (const std::runtime_error& e) {
                // push_back has not run when openSubFolder or sorted throws, so top and entry are
                // still usable.
                visit.folderError(joinPath(top.open.folder->path, entry.name), e.what());
            }
        }
    }
}

}  // namespace viewer
