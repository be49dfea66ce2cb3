// Where generators beyond WebUI, NovelAI's "Comment" and ComfyUI's "prompt"
// leave their information in a file: EXIF IFD0 strings, a UserComment in IFD0,
// PNG texts of other names and the pixels themselves. readImageMetadata asks
// these readers only when the "parameters", "Comment", "prompt" and
// UserComment rules found nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/byte_source.h"
#include "metadata/containers/image_format.h"
#include "metadata/containers/jpeg_parts.h"
#include "metadata/containers/png_chunks.h"
#include "metadata/containers/riff_chunks.h"
#include "metadata/containers/tiff_bytes.h"
#include "metadata/image_metadata.h"

namespace viewer {

// What readImageMetadata's walks of the container found beside the texts.
struct ContainerParts {
    // The TIFF structure of a WebP's or JPEG's EXIF: in `exifBytes` (a JPEG
    // segment, a WebP chunk of up to 64 KiB), or where it lies in the file (a
    // larger WebP chunk, which may be any size).
    std::optional<TiffBytes> exifTiff;
    std::vector<std::uint8_t> exifBytes;
    // What the walk of a PNG's texts noted for the hidden bits and the C2PA
    // store, so that the file is walked once; a JPEG's or WebP's one walk,
    // which goes on from where the readers before stopped it.
    PngLayout png;
    JpegParts* jpeg = nullptr;
    WebpParts* webp = nullptr;
    std::optional<std::vector<std::uint8_t>> xmpPacket;  // a WebP's or JPEG's XMP (a PNG's is one of the texts)
};

// Tries the further readers on a file whose texts gave no information, in
// this order, the first that yields information winning: EXIF IFD0, JSON in
// a UserComment (and SwarmUI's "parameters"), InvokeAI, Fooocus, ComfyUI's
// editor graph, the bits in a PNG's pixels (the only reader that reads image
// data), Draw Things' XMP, Midjourney's description, a C2PA manifest (PNG
// caBX, WebP C2PA, JPEG APP11) that marks the picture as generated, and last
// the IPTC AI fields of the XMP. Sets `info` and `sourceText`; `texts` stays
// as it is.
void readMoreGenerationInfo(const ByteSource& file, ImageFormat format, const ContainerParts& parts,
                            ImageMetadata& meta);

}  // namespace viewer
