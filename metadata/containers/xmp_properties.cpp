#include "metadata/containers/xmp_properties.h"

#include <expat.h>

#include <array>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace viewer {

namespace {

// Expat joins a namespace URI and a local name with this character. A name
// cannot hold a space, and expat refuses a packet whose namespace URI holds
// the separator, so a crafted URI cannot pose as another namespace's property.
constexpr char kNameSeparator = ' ';

constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kXml = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kXmp = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
constexpr std::string_view kIptcExt = "http://iptc.org/std/Iptc4xmpExt/2008-02-29/";

struct QualifiedName {
    std::string_view uri;
    std::string_view local;
};

QualifiedName splitName(const XML_Char* name) {
    const std::string_view whole(name);
    const std::size_t at = whole.rfind(kNameSeparator);
    if (at == std::string_view::npos) return {{}, whole};
    return {whole.substr(0, at), whole.substr(at + 1)};
}

bool isName(const QualifiedName& name, std::string_view uri, std::string_view local) {
    return name.uri == uri && name.local == local;
}

struct PropertyName {
    std::string_view uri;
    std::string_view local;
    std::optional<std::u16string> XmpProperties::*field;
};

constexpr std::array<PropertyName, 7> kProperties = {{
    {kDc, "description", &XmpProperties::description},
    {kXmp, "CreatorTool", &XmpProperties::creatorTool},
    {kPhotoshop, "Credit", &XmpProperties::credit},
    {kIptcExt, "DigitalSourceType", &XmpProperties::digitalSourceType},
    {kIptcExt, "AISystemUsed", &XmpProperties::aiSystemUsed},
    {kIptcExt, "AISystemVersionUsed", &XmpProperties::aiSystemVersionUsed},
    {kIptcExt, "AIPromptInformation", &XmpProperties::aiPromptInformation},
}};

const PropertyName* propertyNamed(const QualifiedName& name) {
    for (const PropertyName& property : kProperties) {
        if (isName(name, property.uri, property.local)) return &property;
    }
    return nullptr;
}

// What each open element is to the reading: only a property directly inside
// rdf:Description, an rdf:Alt/Seq/Bag directly inside it and an rdf:li
// directly inside that carry text that is kept.
enum class Role { Other, Description, Property, Container, Item };

struct Capture {
    const PropertyName* property = nullptr;
    std::string text;      // character data directly inside the property element
    std::optional<std::string> resource;
    bool hasContainer = false;
    bool hasStructure = false;  // a child element that is no alternative
    std::optional<std::string> defaultItem;
    std::optional<std::string> firstItem;
    std::string item;      // the rdf:li being read
    bool itemIsDefault = false;
};

struct Reading {
    XML_Parser parser = nullptr;
    std::vector<Role> open;
    Capture capture;
    XmpProperties properties;
    bool refused = false;
};

void refuse(Reading& reading) {
    reading.refused = true;
    XML_StopParser(reading.parser, XML_FALSE);
}

void keep(Reading& reading, const PropertyName& property, std::string_view utf8) {
    std::optional<std::u16string>& field = reading.properties.*property.field;
    if (!field) field = toWide(utf8);
}

const XML_Char* attributeValue(const XML_Char** attributes, std::string_view uri, std::string_view local) {
    for (std::size_t i = 0; attributes[i]; i += 2) {
        if (isName(splitName(attributes[i]), uri, local)) return attributes[i + 1];
    }
    return nullptr;
}

Role roleOf(Reading& reading, const QualifiedName& name, const XML_Char** attributes) {
    const Role parent = reading.open.empty() ? Role::Other : reading.open.back();
    Capture& capture = reading.capture;
    if (capture.property) {
        // Inside a property only its alternative and the alternative's items
        // count; a structure (a nested rdf:Description) gives it no value.
        if (parent == Role::Property &&
            (isName(name, kRdf, "Alt") || isName(name, kRdf, "Seq") || isName(name, kRdf, "Bag"))) {
            capture.hasContainer = true;
            return Role::Container;
        }
        if (parent == Role::Container && isName(name, kRdf, "li")) {
            const XML_Char* language = attributeValue(attributes, kXml, "lang");
            capture.item.clear();
            capture.itemIsDefault = language && std::string_view(language) == "x-default";
            return Role::Item;
        }
        if (parent == Role::Property) capture.hasStructure = true;
        return Role::Other;
    }
    if (isName(name, kRdf, "Description")) {
        for (std::size_t i = 0; attributes[i]; i += 2) {
            if (const PropertyName* property = propertyNamed(splitName(attributes[i]))) {
                keep(reading, *property, attributes[i + 1]);
            }
        }
        return Role::Description;
    }
    if (parent == Role::Description) {
        const PropertyName* property = propertyNamed(name);
        if (!property) return Role::Other;
        capture = Capture{property};
        if (const XML_Char* resource = attributeValue(attributes, kRdf, "resource")) capture.resource = resource;
        return Role::Property;
    }
    return Role::Other;
}

// An empty alternative gives no value rather than the white space around it.
std::optional<std::string> propertyValue(const Capture& capture) {
    if (capture.hasContainer) return capture.defaultItem ? capture.defaultItem : capture.firstItem;
    if (capture.hasStructure) return std::nullopt;
    if (capture.resource) return capture.resource;
    return capture.text;
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    Reading& reading = *static_cast<Reading*>(data);
    if (reading.open.size() >= kMaxXmpDepth) return refuse(reading);
    reading.open.push_back(roleOf(reading, splitName(name), attributes));
}

void XMLCALL onEnd(void* data, const XML_Char*) {
    Reading& reading = *static_cast<Reading*>(data);
    if (reading.open.empty()) return;  // the element refused for its depth
    const Role role = reading.open.back();
    reading.open.pop_back();
    Capture& capture = reading.capture;
    if (role == Role::Item) {
        if (capture.itemIsDefault && !capture.defaultItem) capture.defaultItem = capture.item;
        if (!capture.firstItem) capture.firstItem = capture.item;
    } else if (role == Role::Property) {
        if (const std::optional<std::string> value = propertyValue(capture)) keep(reading, *capture.property, *value);
        capture = Capture{};
    }
}

void XMLCALL onText(void* data, const XML_Char* text, int length) {
    Reading& reading = *static_cast<Reading*>(data);
    if (reading.open.empty()) return;
    const std::string_view piece(text, static_cast<std::size_t>(length));
    if (reading.open.back() == Role::Property) reading.capture.text += piece;
    if (reading.open.back() == Role::Item) reading.capture.item += piece;
}

// No document type at all: an internal subset is where entities are
// declared, and an external one would be a fetch.
void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    refuse(*static_cast<Reading*>(data));
}

void XMLCALL onEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                      const XML_Char*, const XML_Char*) {
    refuse(*static_cast<Reading*>(data));
}

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using UniqueParser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree>;

// Writers pad the packet in place (XMP's trailer leaves room for edits) and
// some end it with NULs, which XML does not allow after the root element.
std::span<const std::uint8_t> withoutTrailingNuls(std::span<const std::uint8_t> packet) {
    while (!packet.empty() && packet.back() == 0) packet = packet.first(packet.size() - 1);
    return packet;
}

}  // namespace

std::optional<XmpProperties> readXmpProperties(std::span<const std::uint8_t> packet) {
    packet = withoutTrailingNuls(packet);
    // XML_Parse takes an int length.
    if (packet.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    const UniqueParser parser(XML_ParserCreateNS(nullptr, kNameSeparator));
    if (!parser) return std::nullopt;
    Reading reading;
    reading.parser = parser.get();
    XML_SetUserData(parser.get(), &reading);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onText);
    XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);
    XML_SetEntityDeclHandler(parser.get(), onEntity);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    const auto status = XML_Parse(parser.get(), reinterpret_cast<const char*>(packet.data()),
                                  static_cast<int>(packet.size()), XML_TRUE);
    if (status != XML_STATUS_OK || reading.refused) return std::nullopt;
    return reading.properties;
}

}  // namespace viewer
