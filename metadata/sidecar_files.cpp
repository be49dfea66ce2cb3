/*
 * Finds generation information in files beside an image when the image itself gave none. The two
 * entry points, one for a path and one for a walked file, differ in how they build a sibling's
 * name and open it; each hands that step as a callback to readSidecars. That loop decodes and
 * parses one candidate after another and stops at the first that yields information.
 */
#include "metadata/sidecar_files.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>

#include "core/text.h"
#include "metadata/generators/generator_parsers.h"
#include "metadata/generators/json_generators.h"

namespace viewer {

namespace {

// Editors on Windows (Notepad among them) start a UTF-8 file with one.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::u16string sidecarText(std::span<const std::uint8_t> bytes) {
    std::span<const std::uint8_t> text(bytes);
    // The size test comes first so that std::equal never reads past a shorter or empty input. Both
    // sides are compared as unsigned bytes: where char is signed, '\xEF' is -17 and would not
    // equal 239.
    if (text.size() >= kUtf8ByteOrderMark.size() &&
        std::equal(kUtf8ByteOrderMark.begin(), kUtf8ByteOrderMark.end(), text.begin(),
                   [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; })) {
        text = text.subspan(kUtf8ByteOrderMark.size());
    }
    return toWide(text);
}

namespace {

// A std::runtime_error from opening or from reading ends as the same empty result as an opener
// that gives no file, so the caller simply tries the next suffix.
std::optional<std::u16string> readText(const SidecarOpener& open, std::string_view suffix) {
    try {
        std::optional<FileReader> file = open(suffix);
        if (!file) return std::nullopt;
        return sidecarText(readAllBytes(*file));
    } catch (const std::runtime_error&) {
        return std::nullopt;  // not there, a link, too large, or cut short while read
    }
}

// Where the file name starts in a path: after its last separator.
std::size_t nameStart(std::u16string_view path) {
#ifdef _WIN32
    const std::size_t separator = path.find_last_of(u"\\/");
#else
    // A backslash may be part of a file name here, so only the slash separates.
    const std::size_t separator = path.rfind(u'/');
#endif
    return separator == std::u16string_view::npos ? 0 : separator + 1;
}

}  // namespace

std::optional<GenerationInfo> readSidecarText(SidecarKind kind, std::u16string_view text) {
    switch (kind) {
    case SidecarKind::WebUiParameters: return parseWebUiParameters(text);
    case SidecarKind::SwarmUiJson: return readSwarmUiParameters(text);
    }
    return std::nullopt;
}

std::vector<PathName> sidecarNamesFor(PathView imageName) {
    std::vector<PathName> names;
    const PathName stem(sidecarStem(imageName));
    for (const SidecarName& sidecar : kSidecarNames) {
        // A fresh copy each round, since append changes it: "a.b.png" gives "a.b.txt", then
        // "a.b.swarm.json".
        PathName name = stem;
        name.append(sidecar.suffix.begin(), sidecar.suffix.end());  // the suffixes are ASCII
        names.push_back(std::move(name));
    }
    return names;
}

void readSidecars(ImageMetadata& meta, std::u16string_view imageName, const SidecarOpener& open) {
    if (meta.info) return;
    for (const SidecarName& sidecar : kSidecarNames) {
        std::optional<std::u16string> text = readText(open, sidecar.suffix);
        if (!text) continue;
        std::optional<GenerationInfo> info = readSidecarText(sidecar.kind, *text);
        // A file that exists but does not parse does not end the search: a .txt of plain notes
        // still lets the .swarm.json be tried.
        if (!info) continue;
        meta.info = std::move(info);
        meta.sidecar = SidecarFile{std::u16string(sidecarStem(imageName)) + toWide(sidecar.suffix), std::move(*text)};
        return;
    }
}

void readSidecarsBeside(ImageMetadata& meta, std::u16string_view imagePath) {
    const std::size_t start = nameStart(imagePath);
    const std::u16string_view folder = imagePath.substr(0, start);
    const std::u16string_view name = imagePath.substr(start);
    // The folder part keeps its trailing separator, so plain joining works: "pics/a.png" gives
    // "pics/a". Taking the stem from the name alone keeps a dot in a folder from counting, as in
    // "v1.2/image".
    const std::u16string stemPath = std::u16string(folder) + std::u16string(sidecarStem(name));
    readSidecars(meta, name, [&](std::string_view suffix) -> std::optional<FileReader> {
        return openRegularFileReader(stemPath + toWide(suffix), kMaxSidecarBytes);
    });
}

void readSidecarsBesideWalked(ImageMetadata& meta, OpenFolders& folders, const WalkedFile& image) {
    // readSidecars tests this too; testing here spares building the names for an image that
    // already has information.
    if (meta.info) return;
    const PathView name = walkedFileName(image);
    const PathName stem(sidecarStem(name));
    // The displayed name only labels the sidecar in the result; opening uses the stem in the
    // system's own form.
    readSidecars(meta, displayPath(name), [&](std::string_view suffix) -> std::optional<FileReader> {
        PathName sibling = stem;
        sibling.append(suffix.begin(), suffix.end());  // the suffixes are ASCII
        return openBesideWalkedFile(folders, image, sibling, kMaxSidecarBytes);
    });
}

}  // namespace viewer
