// The few XMP properties that tell how a picture was made, read from one
// packet by namespace URI and local name (the prefix is the writer's choice).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace viewer {

// Deeper than any RDF that holds simple properties; a limit on the parser's
// element stack rather than a trust in the writer.
inline constexpr std::size_t kMaxXmpDepth = 32;

// Each the first occurrence in the packet, as an attribute of rdf:Description
// or as its child element; a language alternative gives its "x-default" item,
// else its first; a resource (rdf:resource) gives its URI.
struct XmpProperties {
    std::optional<std::u16string> description;          // dc:description
    std::optional<std::u16string> creatorTool;          // xmp:CreatorTool
    std::optional<std::u16string> credit;               // photoshop:Credit
    std::optional<std::u16string> digitalSourceType;    // Iptc4xmpExt:DigitalSourceType
    std::optional<std::u16string> aiSystemUsed;         // Iptc4xmpExt:AISystemUsed
    std::optional<std::u16string> aiSystemVersionUsed;  // Iptc4xmpExt:AISystemVersionUsed
    std::optional<std::u16string> aiPromptInformation;  // Iptc4xmpExt:AIPromptInformation
};

// None for a packet that is not well-formed XML, declares a document type or
// an entity, or nests elements deeper than kMaxXmpDepth. Only the predefined
// and numeric character references are expanded.
std::optional<XmpProperties> readXmpProperties(std::span<const std::uint8_t> packet);

}  // namespace viewer
