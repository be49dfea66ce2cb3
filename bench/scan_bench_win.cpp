// scanLibrary of a library of 10,000 favorites against the least a program
// must do to read the same files: FindFirstFileW over the folder and each
// category, and CreateFileW / ReadFile of every file.
// Usage (under Wine): tarnwick-bench-scan.exe RUNS
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "core/text.h"
#include "core/win_text.h"
#include "core/windows_path.h"
#include "favorites/favorite.h"
#include "favorites/favorite_file.h"
#include "favorites/library_scan.h"
#include "testing/favorite_fixtures.h"
#include "testing/files_win.h"

using namespace viewer;
using namespace viewer::bench;
using viewer::test::removeTree;
using viewer::test::writeWholeFile;

namespace {

// The run accepts its library only when it counts exactly 10,000 favorites, a number main spells
// out as a literal. Change these three constants and the checks and the "entries" text there have
// to change with them.
constexpr int kTopLevelFavorites = 1000;
constexpr int kCategories = 18;
constexpr int kPerCategory = 500;  // 1,000 + 18 x 500 = the library limit of 10,000

std::string favoriteFile(int index) { return toUtf8(favoriteToJson(fixtures::keptFavorite(index))); }

// Pads the index to five digits, so 7 becomes "favorite 00007.json". The caller passes a running
// index over the whole library, which keeps names distinct across categories as well as within
// one.
std::u16string favoriteName(int index) {
    wchar_t name[64];
    std::swprintf(name, 64, L"favorite %05d.json", index);
    return fromWide(name);
}

// Stops at the first failure and leaves what was written so far; main removes the tree in that
// case. The root must not exist yet, because CreateDirectoryW fails on an existing folder. index
// runs on through both loops: the top level takes 0 to 999, the first category 1000 to 1499, the
// last ends at 9999.
bool makeLibrary(const std::u16string& root) {
    if (!CreateDirectoryW(wide(root), nullptr)) return false;
    int index = 0;
    for (int i = 0; i < kTopLevelFavorites; ++i, ++index) {
        if (!writeWholeFile(joinWindowsPath(root, favoriteName(index)), favoriteFile(index))) return false;
    }
    for (int c = 0; c < kCategories; ++c) {
        // c runs from 0 to 17, which gives the folders "category A" to "category R".
        const std::u16string category =
            joinWindowsPath(root, u"category " + std::u16string(1, static_cast<char16_t>(u'A' + c)));
        if (!CreateDirectoryW(wide(category), nullptr)) return false;
        for (int i = 0; i < kPerCategory; ++i, ++index) {
            if (!writeWholeFile(joinWindowsPath(category, favoriteName(index)), favoriteFile(index))) return false;
        }
    }
    return true;
}

// The reference: list, open, size, read, close; nothing parsed.
std::size_t readFolderFiles(const std::u16string& folder, bool descend) {
    std::size_t files = 0;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(wide(joinWindowsPath(folder, u"*")), &entry);
    // A folder that cannot be listed counts as zero files, so the total falls short and main
    // reports it.
    if (find == INVALID_HANDLE_VALUE) return 0;
    // Subfolders are collected here and read after FindClose, so no two find handles are open at
    // once.
    std::vector<std::u16string> subfolders;
    do {
        const std::u16string name = fromWide(entry.cFileName);
        // Both entries carry the directory attribute. Without this test "." would be collected as
        // a subfolder and the top-level files counted twice.
        if (name == u"." || name == u"..") continue;
        const std::u16string path = joinWindowsPath(folder, name);
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Only the call for the root descends; the calls for categories pass false, so the
            // walk ends one level down.
            if (descend) subfolders.push_back(path);
            continue;
        }
        HANDLE h = CreateFileW(wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        LARGE_INTEGER size{};
        GetFileSizeEx(h, &size);
        std::vector<char> bytes(static_cast<std::size_t>(size.QuadPart));
        DWORD got = 0;
        // A file counts only when one ReadFile delivers its full size. A failed or short read
        // lowers the total instead of stopping the walk.
        if (ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) && got == bytes.size()) ++files;
        CloseHandle(h);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    for (const auto& sub : subfolders) files += readFolderFiles(sub, false);
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    // Without an argument there are 9 runs. atoi yields 0 for text that is not a number, and max
    // raises that to 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    wchar_t temp[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, temp)) return 1;
    // The process id gives each running benchmark its own folder, which makeLibrary needs since it
    // has to create the root itself.
    const std::u16string root =
        joinWindowsPath(fromWide(temp), u"tarnwick-bench-scan-" + toWide(std::to_string(GetCurrentProcessId())));
    const std::u16string templates = joinWindowsPath(root, u"no-templates");  // missing on purpose: favorites only

    if (!makeLibrary(root)) {
        std::fprintf(stderr, "cannot write the library under the temporary folder\n");
        removeTree(root);
        return 1;
    }
    int status = 0;
    // Both readers go over the library once untimed. Their counts must agree before any timing is
    // reported, and the list also supplies the paths for the second measurement.
    const std::vector<Favorite> list = scanLibrary(root, templates);
    std::size_t unreadable = 0;
    for (const Favorite& f : list) unreadable += f.loadError.empty() ? 0 : 1;
    const std::size_t referenceFiles = readFolderFiles(root, true);
    if (list.size() != 10'000 || unreadable != 0 || referenceFiles != 10'000) {
        std::fprintf(stderr, "scan listed %zu (%zu unreadable), reference read %zu; expected 10000\n", list.size(),
                     unreadable, referenceFiles);
        status = 1;
    } else {
        const auto [reference, subject] = alternate(
            runs, [&] { readFolderFiles(root, true); }, [&] { scanLibrary(root, templates); });
        // Where the difference goes: the same readFavoriteFile calls with their
        // records dropped at once, and kept in a list as the scan keeps them.
        std::vector<std::u16string> paths;
        for (const Favorite& f : list) paths.push_back(f.path);
        // A third of the runs is enough for this breakdown: 9 runs give 3, and 1 or 2 runs give 1
        // rather than 0.
        const auto [dropped, kept] = alternate(
            std::max(1, runs / 3),
            [&] {
                for (const auto& p : paths) readFavoriteFile(p);
            },
            [&] {
                // The list starts empty without a reserve, so its regrowth is part of the measured
                // time, and so is its destruction at the end of the callable.
                std::vector<Favorite> keptList;
                for (const auto& p : paths) keptList.push_back(readFavoriteFile(p));
            });
        char extra[160];
        // A fragment of JSON members without surrounding braces, handed to printResult with the
        // other figures.
        std::snprintf(extra, sizeof extra, "\"entries\": 10000, \"read_parse_dropped_s\": %.6f, \"read_parse_kept_s\": %.6f",
                      dropped, kept);
        printResult("scanLibrary", subject, "FindFirstFileW/ReadFile loop", reference, runs, extra);
    }
    // Reached after a failed count check as well as after a measurement, so the library is removed
    // either way and status carries the outcome.
    removeTree(root);
    return status;
}
