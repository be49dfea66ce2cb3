// Files generators write beside an image in place of its metadata: WebUI's
// parameters file STEM.txt and SwarmUI's STEM.swarm.json, STEM being the
// image's name without its last extension. They are read only where the
// image gave no information by any rule.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_reader.h"
#include "core/folder_walk.h"
#include "core/units.h"
#include "metadata/image_metadata.h"

namespace viewer {

// A parameters file is a few KiB; anything larger is not one.
inline constexpr std::uint64_t kMaxSidecarBytes = kMiB;

enum class SidecarKind {
    WebUiParameters,  // read as a "parameters" text, taken only with a settings line
    SwarmUiJson,      // a JSON object with "sui_image_params"
};

struct SidecarName {
    std::string_view suffix;  // after the stem
    SidecarKind kind;
};

// In the order they are tried.
inline constexpr std::array<SidecarName, 2> kSidecarNames = {{
    {".txt", SidecarKind::WebUiParameters},
    {".swarm.json", SidecarKind::SwarmUiJson},
}};

// The name without its last extension ("a.b.png" -> "a.b"); a name whose only
// dot leads it (".png") is all stem.
template <class Char>
std::basic_string_view<Char> sidecarStem(std::basic_string_view<Char> name) {
    const std::size_t dot = name.rfind(Char('.'));
    return dot == std::basic_string_view<Char>::npos || dot == 0 ? name : name.substr(0, dot);
}

// A sidecar's bytes as text: UTF-8 (a leading byte-order mark dropped), or
// ISO 8859-1 where they are not UTF-8.
std::u16string sidecarText(std::span<const std::uint8_t> bytes);

// The names of an image's sidecars in the order they are tried, as the
// system names files (the walk looks them up in its listing).
std::vector<PathName> sidecarNamesFor(PathView imageName);

// The information of a sidecar's text, none when it is not in its format.
std::optional<GenerationInfo> readSidecarText(SidecarKind kind, std::u16string_view text);

// Opens the file named by the image's stem and `suffix` in the image's
// folder: a regular file, reached without a link, within kMaxSidecarBytes.
// Raises (or gives none) when there is no such file.
using SidecarOpener = std::function<std::optional<FileReader>(std::string_view suffix)>;

// Where `meta` has no information, tries the sidecars in order; the first
// that gives information sets `meta.info` and `meta.sidecar`. `imageName` is
// the image's file name as it is shown. Never raises: a sidecar that cannot
// be opened or read is as one that is not there.
void readSidecars(ImageMetadata& meta, std::u16string_view imageName, const SidecarOpener& open);

// The same beside an image named by its path.
void readSidecarsBeside(ImageMetadata& meta, std::u16string_view imagePath);

// The same beside an image a walk found (or a file named by itself): from
// the folder it was listed in, by the bytes the system knows it by.
void readSidecarsBesideWalked(ImageMetadata& meta, OpenFolders& folders, const WalkedFile& image);

}  // namespace viewer
