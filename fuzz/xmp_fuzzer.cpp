// The XMP packet reader and the rules read from it: the bytes are a WebP or
// JPEG whose packet is found as the readers find it, or else a packet. What
// comes out of a packet is never longer than the packet, and the rules keep
// their settings in their order and limits.
#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "metadata/containers/image_format.h"
#include "metadata/containers/jpeg_parts.h"
#include "metadata/containers/xmp_packet.h"
#include "metadata/containers/xmp_properties.h"
#include "metadata/generators/generation_info.h"
#include "metadata/xmp_generation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    const auto bytes = fuzz::bytesOf(data, size);
    const MemoryByteSource source(bytes);
    std::optional<std::vector<std::uint8_t>> packet;
    switch (imageFormat(bytes)) {
    case ImageFormat::Webp: packet = readWebpXmpPacket(source); break;
    case ImageFormat::Jpeg: packet = readJpegXmpPacket(source); break;
    default: packet.emplace(bytes.begin(), bytes.end()); break;
    }
    if (!packet) return 0;
    FUZZ_CHECK(packet->size() <= std::max(kMaxXmpPacketBytes, size));
    const auto xmp = readXmpProperties(*packet);
    if (!xmp) return 0;
    // Each UTF-16 unit comes from at least one byte: UTF-8, a character
    // reference, an entity of the predefined five (no others are declared).
    for (const auto* property : {&xmp->description, &xmp->creatorTool, &xmp->credit, &xmp->digitalSourceType,
                                 &xmp->aiSystemUsed, &xmp->aiSystemVersionUsed, &xmp->aiPromptInformation}) {
        if (*property) FUZZ_CHECK((*property)->size() <= packet->size());
    }
    if (const auto drawThings = readDrawThingsXmp(*xmp)) {
        FUZZ_CHECK(drawThings->generator == u"Draw Things");
        FUZZ_CHECK(drawThings->settings.size() <= kMaxListEntries);
    }
    if (const auto iptc = readIptcAiXmp(*xmp)) {
        FUZZ_CHECK(!iptc->generator.empty());
        FUZZ_CHECK(iptc->settings.size() <= 3);
        FUZZ_CHECK(iptc->negativePrompt.empty());
    }
    return 0;
}
