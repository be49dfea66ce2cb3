#include "archive/folder_walk.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

#include "archive/archive_paths.h"
#include "metadata/sidecar_files.h"

namespace viewer {

bool hasImageExtension(std::string_view name) {
    constexpr std::array<std::string_view, 4> kExtensions = {".png", ".jpg", ".jpeg", ".webp"};
    for (std::string_view ext : kExtensions) {
        if (name.size() <= ext.size()) continue;
        const std::string_view tail = name.substr(name.size() - ext.size());
        if (std::equal(tail.begin(), tail.end(), ext.begin(),
                       [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; })) {
            return true;
        }
    }
    return false;
}

namespace {

// The key a sidecar is found by: its path, in any letter case where the file
// system opens it so.
std::string sidecarKey(std::string path) {
#ifdef _WIN32
    for (char& c : path) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
#endif
    return path;
}

// The image's path without the last extension of its name.
std::string stemPath(const std::string& imagePath) {
    const std::size_t nameAt = imagePath.rfind(kPathSeparator) + 1;  // npos + 1 is 0
    return imagePath.substr(0, nameAt) + std::string(sidecarStem(std::string_view(imagePath).substr(nameAt)));
}

}  // namespace

bool hasSidecarSuffix(std::string_view name) {
    return std::any_of(kSidecarNames.begin(), kSidecarNames.end(),
                       [&](const SidecarName& sidecar) { return name.ends_with(sidecar.suffix); });
}

void attachSidecars(FolderWalk& walk) {
    std::unordered_map<std::string, FileStamp> listed;
    for (WalkedFile& sidecar : walk.sidecars) listed.emplace(sidecarKey(std::move(sidecar.path)), sidecar.stamp);
    walk.sidecars.clear();
    if (listed.empty()) return;
    for (WalkedFile& image : walk.files) {
        const std::string stem = stemPath(image.path);
        for (const SidecarName& sidecar : kSidecarNames) {
            const auto found = listed.find(sidecarKey(stem + std::string(sidecar.suffix)));
            if (found == listed.end()) continue;
            image.sidecar = found->second;
            break;
        }
    }
}

std::optional<FileStamp> sidecarStampBeside(const std::string& imagePath) {
    const std::string stem = stemPath(imagePath);
    for (const SidecarName& sidecar : kSidecarNames) {
        if (auto stamp = regularFileStamp(stem + std::string(sidecar.suffix))) return stamp;
    }
    return std::nullopt;
}

}  // namespace viewer
