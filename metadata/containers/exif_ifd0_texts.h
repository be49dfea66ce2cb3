// The EXIF texts beyond the Exif IFD's UserComment: the strings some savers
// put into IFD0, and the UserComment read as UTF-8 where tools wrote it so.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "metadata/containers/tiff_bytes.h"

namespace viewer {

// What ComfyUI's WebP and JPEG savers put into IFD0: the prompt graph and the
// editor graph as JSON in Make (0x010F), Model (0x0110) or ImageDescription
// (0x010E), behind "prompt:", "workflow:", "Prompt: " or "Workflow: ". Some
// savers also put the UserComment (0x9286) into IFD0 rather than the Exif IFD.
struct ExifIfd0Texts {
    std::optional<std::u16string> prompt;       // the JSON after its prefix; the first one
    std::optional<std::u16string> workflow;     // likewise
    std::optional<std::u16string> userComment;  // only when the Exif IFD has none
    // The first ImageDescription whole, as UTF-8 where it is UTF-8, else as
    // ISO 8859-1: where Midjourney keeps its prompt and job id.
    std::optional<std::u16string> imageDescription;
};
ExifIfd0Texts readExifIfd0Texts(const TiffBytes& tiff);
ExifIfd0Texts readExifIfd0Texts(std::span<const std::uint8_t> tiff);

// The Exif IFD's UserComment. Its "ASCII" and undefined codes promise 7-bit
// text, but tools write UTF-8 there: such bytes are read as UTF-8 when they
// are UTF-8, as PNG texts are.
std::optional<std::u16string> readExifUserCommentText(const TiffBytes& tiff);
std::optional<std::u16string> readExifUserCommentText(std::span<const std::uint8_t> tiff);

}  // namespace viewer
