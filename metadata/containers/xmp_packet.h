// Where the three containers keep an XMP packet: a PNG text entry keyed
// "XML:com.adobe.xmp" (iTXt, or tEXt from writers that ignore the standard),
// a JPEG APP1 segment after the XMP namespace and a NUL, a WebP "XMP " chunk.
// Each taker looks at one chunk or segment of its container's walk, so a walk
// that serves several readers hands it every chunk it steps over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/byte_source.h"
#include "core/units.h"
#include "metadata/containers/embedded_text.h"
#include "metadata/containers/jpeg_segments.h"
#include "metadata/containers/riff_chunks.h"

namespace viewer {

// Generation data is a few KiB; a larger packet is a thumbnail or an editor's
// history, read whole for nothing.
inline constexpr std::size_t kMaxXmpPacketBytes = kMiB;

inline constexpr std::u16string_view kPngXmpKeyword = u"XML:com.adobe.xmp";
inline constexpr std::string_view kJpegXmpHeader{"http://ns.adobe.com/xap/1.0/\0", 29};

// The packet's bytes from a segment JpegParts found to be XMP, or a chunk,
// none when the chunk is not XMP or either holds more than
// kMaxXmpPacketBytes (then nothing of it is read).
std::optional<std::vector<std::uint8_t>> takeJpegXmpPacket(const ByteSource& jpeg, const JpegSegment& segment);
std::optional<std::vector<std::uint8_t>> takeWebpXmpPacket(const ByteSource& webp, const RiffChunk& chunk);

// The first "XMP " chunk of a WebP, by a walk of its own (WebpParts).
std::optional<std::vector<std::uint8_t>> readWebpXmpPacket(const ByteSource& webp);

// The first PNG text entry keyed "XML:com.adobe.xmp", as UTF-8 (the text
// reader has already decoded and inflated it).
std::optional<std::vector<std::uint8_t>> pngXmpPacket(const std::vector<TextEntry>& texts);

}  // namespace viewer
