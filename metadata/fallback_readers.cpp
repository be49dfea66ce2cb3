/*
 * Tries one reader after another on an image's embedded data until one yields generation
 * information, then stores that information and its source text in the metadata. The container's
 * own texts come first, by way of readPng or readExif, followed by Draw Things' XMP, a Midjourney
 * description, a C2PA manifest and the IPTC fields of the XMP. Each step returns an optional
 * Found, and an empty one passes control to the next, so the order of the calls is the order of
 * precedence. The readers take the metadata as const; only the end of readMoreGenerationInfo
 * changes it.
 */
#include "metadata/fallback_readers.h"

#include <functional>
#include <string_view>

#include "metadata/c2pa_provenance.h"
#include "metadata/containers/c2pa_store.h"
#include "metadata/containers/exif_ifd0_texts.h"
#include "metadata/containers/exif_user_comment.h"
#include "metadata/containers/image_format.h"
#include "metadata/containers/stealth_bits.h"
#include "metadata/containers/xmp_packet.h"
#include "metadata/containers/xmp_properties.h"
#include "metadata/generators/description_generators.h"
#include "metadata/generators/generator_parsers.h"
#include "metadata/generators/json_generators.h"
#include "metadata/generators/stealth_text.h"
#include "metadata/generation_text.h"
#include "metadata/xmp_generation.h"

namespace viewer {

namespace {

constexpr std::u16string_view kUserCommentName = u"UserComment";

// The two parts travel together so that the stored source text belongs to the same reader as the
// stored information.
struct Found {
    GenerationInfo info;
    std::u16string sourceText;  // the text or JSON the information was read from
};

using Reader = std::function<std::optional<GenerationInfo>(std::u16string_view)>;

// The text is copied because the view may point into a local of the caller, such as the IFD0 texts
// in readExif, which are gone by the time the result is stored.
std::optional<Found> readWith(const Reader& reader, std::u16string_view text) {
    std::optional<GenerationInfo> info = reader(text);
    if (!info) return std::nullopt;
    return Found{std::move(*info), std::u16string(text)};
}

const TextEntry* firstEntryNamed(const ImageMetadata& meta, std::u16string_view name) {
    for (const TextEntry& entry : meta.texts) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

// Only the first entry of that name is tried; if the reader turns it down, a later one with the
// same name is not looked at.
std::optional<Found> readFirstNamed(const ImageMetadata& meta, std::u16string_view name, const Reader& reader) {
    const TextEntry* entry = firstEntryNamed(meta, name);
    return entry ? readWith(reader, entry->text) : std::nullopt;
}

// A UserComment outside the Exif IFD is read as one inside it would be
// (WebUI's infotext), and then as JSON.
std::optional<Found> readUserCommentText(std::u16string_view text) {
    if (auto found = readWith(parseWebUiParameters, text)) return found;
    return readWith(readJsonUserComment, text);
}

// Goes from IFD0's prompt and UserComment to the Exif IFD's UserComment and ends with the editor
// workflow. A text that is present but not understood by its reader does not end the search.
std::optional<Found> readExif(const TiffBytes& tiff, const ImageMetadata& meta) {
    const ExifIfd0Texts ifd0 = readExifIfd0Texts(tiff);
    if (ifd0.prompt) {
        if (auto found = readWith(readComfyGraphTextRelabelled, *ifd0.prompt)) return found;
    }
    if (ifd0.userComment) {
        if (auto found = readUserCommentText(*ifd0.userComment)) return found;
    }
    // The Exif IFD's UserComment as the file holds it; the entry in `texts`
    // (through the imaging component on Windows) where it cannot be found.
    if (const std::optional<std::u16string> comment = readExifUserCommentText(tiff)) {
        if (auto found = readWith(readJsonUserComment, *comment)) return found;
    } else if (auto found = readFirstNamed(meta, kUserCommentName, readJsonUserComment)) {
        return found;
    }
    // The workflow counts only without a prompt beside it, even when that prompt was there and
    // could not be read.
    if (ifd0.workflow && !ifd0.prompt) return readWith(readComfyEditorWorkflow, *ifd0.workflow);
    return std::nullopt;
}

std::optional<Found> readPng(const ByteSource& png, const PngLayout& layout, const ImageMetadata& meta) {
    // Goes through all UserComment entries, unlike readFirstNamed, so one that does not parse does
    // not hide a later one that does.
    for (const TextEntry& entry : meta.texts) {
        if (entry.name != kUserCommentName) continue;
        if (auto found = readWith(readJsonUserComment, entry.text)) return found;
    }
    if (auto found = readFirstNamed(meta, u"parameters", readSwarmUiParameters)) return found;
    if (auto found = readFirstNamed(meta, u"invokeai_metadata", readInvokeAiMetadata)) return found;
    if (auto found = readFirstNamed(meta, u"sd-metadata", readInvokeAiSdMetadata)) return found;
    if (auto found = readFirstNamed(meta, u"Dream", readInvokeAiDream)) return found;
    // The mere presence of this entry matters here; its text is not read, and the Fooocus reader
    // is just told whether it exists.
    const bool fooocusScheme = firstEntryNamed(meta, u"fooocus_scheme") != nullptr;
    const Reader fooocus = [&](std::u16string_view text) { return readFooocusParameters(text, fooocusScheme); };
    // The same "parameters" entry that the SwarmUI reader was offered above gets its second try
    // here, after the InvokeAI names.
    if (auto found = readFirstNamed(meta, u"parameters", fooocus)) return found;
    if (!firstEntryNamed(meta, u"prompt")) {
        if (auto found = readFirstNamed(meta, u"workflow", readComfyEditorWorkflow)) return found;
    }
    // Last, since it decodes pixels.
    if (const std::optional<std::u16string> hidden = readStealthText(png, &layout)) {
        return readWith(readStealthGenerationInfo, *hidden);
    }
    return std::nullopt;
}

// A C2PA manifest names the generator of a picture that carries no text of
// its own; its full text is the information written out, whatever texts the
// file has beside it.
std::optional<Found> readC2pa(const ByteSource& file, ImageFormat format, const ContainerParts& parts) {
    std::optional<GenerationInfo> info;
    switch (format) {
    case ImageFormat::Png:
        if (const auto store = readPngC2paStore(file, parts.png)) info = readC2paProvenance(*store);
        break;
    case ImageFormat::Webp:
        // With a walk already at hand its chunk is used, and a walk without a C2PA chunk ends the
        // search. Only without one does readWebpC2paStore go through the file itself; the JPEG
        // case chooses in the same way.
        if (parts.webp) {
            if (const std::optional<RiffChunk>& chunk = parts.webp->c2paChunk()) {
                if (const auto store = takeWebpC2paStore(file, *chunk)) info = readC2paProvenance(*store);
            }
        } else if (const auto store = readWebpC2paStore(file)) {
            info = readC2paProvenance(*store);
        }
        break;
    case ImageFormat::Jpeg:
        if (const auto store = parts.jpeg ? parts.jpeg->c2paStore() : readJpegC2paStore(file)) {
            info = readC2paProvenance(*store);
        }
        break;
    case ImageFormat::Unsupported:
        break;
    }
    if (!info) return std::nullopt;
    // Has to be written out before the next line moves the information away.
    std::u16string text = writtenOutGenerationText(*info);
    return Found{std::move(*info), std::move(text)};
}

// A description in XMP, a PNG "Description" or EXIF's ImageDescription is
// Midjourney's only when it ends with the job id.
std::optional<Found> readMidjourney(ImageFormat format, const ContainerParts& parts, const ImageMetadata& meta) {
    std::optional<std::u16string> description;
    if (format == ImageFormat::Png) {
        // A PNG is judged by its "Description" entry alone; the EXIF description is read for the
        // other formats.
        if (const TextEntry* entry = firstEntryNamed(meta, u"Description")) description = entry->text;
    } else if (parts.exifTiff) {
        description = readExifIfd0Texts(*parts.exifTiff).imageDescription;
    }
    if (!description) return std::nullopt;
    const TextEntry* author = firstEntryNamed(meta, u"Author");
    const auto info = readMidjourneyDescription(
        *description, author ? std::optional<std::u16string_view>(author->text) : std::nullopt);
    if (!info) return std::nullopt;
    return Found{*info, std::move(*description)};
}

std::optional<XmpProperties> readXmp(ImageFormat format, const ContainerParts& parts, const ImageMetadata& meta) {
    // For a PNG the packet is looked up among the decoded texts; the other formats rely on the one
    // already collected in parts.
    const std::optional<std::vector<std::uint8_t>> packet =
        format == ImageFormat::Png ? pngXmpPacket(meta.texts) : parts.xmpPacket;
    if (!packet) return std::nullopt;
    return readXmpProperties(*packet);
}

std::optional<Found> readFrom(const std::optional<XmpProperties>& xmp,
                              std::optional<GenerationInfo> (*reader)(const XmpProperties&), bool sourceIsDescription) {
    // Lets the caller pass on a missing packet without a check of its own.
    if (!xmp) return std::nullopt;
    std::optional<GenerationInfo> info = reader(*xmp);
    if (!info) return std::nullopt;
    // Draw Things' description is its generation text as WebUI's infotext is
    // WebUI's; the IPTC fields are written out as the C2PA claims are.
    std::u16string text = sourceIsDescription ? xmp->description.value_or(std::u16string())
                                              : writtenOutGenerationText(*info);
    return Found{std::move(*info), std::move(text)};
}

}  // namespace

void readMoreGenerationInfo(const ByteSource& file, ImageFormat format, const ContainerParts& parts,
                            ImageMetadata& meta) {
    std::optional<Found> found;
    switch (format) {
    case ImageFormat::Png:
        found = readPng(file, parts.png, meta);
        break;
    case ImageFormat::Webp:
        if (parts.exifTiff) found = readExif(*parts.exifTiff, meta);
        break;
    case ImageFormat::Jpeg:
        if (parts.exifTiff) {
            found = readExif(*parts.exifTiff, meta);
        } else {
            found = readFirstNamed(meta, kUserCommentName, readJsonUserComment);
        }
        break;
    case ImageFormat::Unsupported:
        break;
    }
    // Declared out here because two steps share it: the Draw Things reader now and the IPTC reader
    // at the very end. The packet is parsed at most once, and not at all when the container's
    // texts gave a result. In that case the IPTC step is skipped too, so the empty value is not
    // mistaken for a missing packet.
    std::optional<XmpProperties> xmp;
    if (!found) {
        xmp = readXmp(format, parts, meta);
        found = readFrom(xmp, readDrawThingsXmp, true);
    }
    if (!found) found = readMidjourney(format, parts, meta);
    // Provenance after the generators' own texts: a C2PA manifest's claims
    // outrank the IPTC fields, which any editor can set.
    if (!found) found = readC2pa(file, format, parts);
    if (!found) found = readFrom(xmp, readIptcAiXmp, false);
    // With no result, the information and source text the caller passed in stay as they were.
    if (!found) return;
    meta.info = std::move(found->info);
    meta.sourceText = std::move(found->sourceText);
}

}  // namespace viewer
