// XMP packets as writers lay them out (the xpacket wrapper, x:xmpmeta,
// rdf:RDF) around the rdf:Description elements a test gives, and the places
// the three containers keep a packet.
#pragma once

#include <string>
#include <string_view>

#include "testing/fixture_writers.h"

namespace viewer::fixtures {

inline constexpr std::string_view kXmpNamespaces =
    R"( xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns:dc="http://purl.org/dc/elements/1.1/")"
    R"( xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/")"
    R"( xmlns:Iptc4xmpExt="http://iptc.org/std/Iptc4xmpExt/2008-02-29/")";

// `body` goes inside rdf:RDF, which declares the usual prefixes.
inline std::string xmpPacket(std::string_view body) {
    return std::string("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF") +
           std::string(kXmpNamespaces) + ">" + std::string(body) +
           "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// One rdf:Description with the given attributes and child elements.
inline std::string xmpDescription(std::string_view attributes, std::string_view children) {
    return "<rdf:Description rdf:about=\"\" " + std::string(attributes) + ">" + std::string(children) +
           "</rdf:Description>";
}

// dc:description as writers keep it: a language alternative.
inline std::string dcDescription(std::string_view text) {
    return "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + std::string(text) +
           "</rdf:li></rdf:Alt></dc:description>";
}

inline constexpr std::string_view kPngXmpKey = "XML:com.adobe.xmp";

inline Bytes jpegApp1Xmp(std::string_view packet) {
    return jpegSegment(0xE1, concat({bytesOf(std::string_view("http://ns.adobe.com/xap/1.0/\0", 29)), bytesOf(packet)}));
}

// A WebP with a VP8X header chunk, the packet's "XMP " chunk and no image data.
inline Bytes webpWithXmp(std::string_view packet) {
    return webpFile({riffChunk("VP8X", repeated(10, 0)), riffChunk("XMP ", bytesOf(packet))});
}

}  // namespace viewer::fixtures
