// XMP packets: where each container keeps one, what the packet reader takes
// from it and what it refuses, and the rules that read Draw Things and the
// IPTC AI fields from it in their place among the other readers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "metadata/containers/xmp_packet.h"
#include "metadata/containers/xmp_properties.h"
#include "metadata/generation_text.h"
#include "metadata/read_image_metadata.h"
#include "testing/c2pa_fixtures.h"
#include "testing/test_support.h"
#include "testing/xmp_fixtures.h"

namespace viewer {
namespace {

using namespace fixtures;

// Wraps hand-written XMP packets in small PNG, JPEG and WebP files built in memory and checks what
// is read back. The tests work at two levels: properties() gives a bare packet to the property
// reader, while readImageMetadataFromBytes takes a whole file through container, packet and
// generation rules. Most tests loop over a table of cases and name the current row with
// SCOPED_TRACE, so a failure points at its input. They share only constants and packet builders,
// so they can run in any order.
const std::string kDrawThingsText =
    "a red fox in snow\nhigh detail\n-blurry, lowres\nwatermark\n"
    "Steps: 20, Sampler: DPM++ 2M Karras, Guidance Scale: 4.5, Seed: 12345, Size: 512x768";

// The creator tool carries a version here, yet the tests expect the generator to be plain "Draw
// Things", so recognition cannot rest on the whole attribute being equal to that name.
std::string drawThingsPacket() {
    return xmpPacket(xmpDescription(R"(xmp:CreatorTool="Draw Things 1.2024")", dcDescription(kDrawThingsText)));
}

std::string u8(const std::u16string& text) { return toUtf8(text); }
// A missing value becomes a visible marker, so comparing it with expected text fails with a
// readable message instead of dereferencing an empty optional.
std::string u8(const std::optional<std::u16string>& text) { return text ? toUtf8(*text) : "<none>"; }

// The outer optional tells a refused packet (no value) from an accepted one in which single
// properties may still be absent. Tests for absent fields therefore assert the result itself
// first.
std::optional<XmpProperties> properties(std::string_view packet) { return readXmpProperties(bytesOf(packet)); }

TEST(XmpPacket, EachContainerHandsItsPacketToTheReaders) {
    // Declared before any reading so that the apartment outlives every read in the test.
    [[maybe_unused]] const test::ComApartment com;  // the imaging component reads the JPEGs on Windows
    const std::string packet = drawThingsPacket();
    struct Case {
        const char* where;
        Bytes file;
    } cases[] = {
        {"PNG iTXt", pngWithChunks({iTXt(kPngXmpKey, packet)})},
        {"PNG iTXt compressed", pngWithChunks({iTXt(kPngXmpKey, packet, true)})},
        {"PNG tEXt", pngWithChunks({tEXt(kPngXmpKey, packet)})},
        {"JPEG APP1 after Exif", jpegFile({jfifApp0(), jpegApp1Exif(tiffWithUserComment(Order::Little, asciiComment("x"))),
                                           jpegApp1Xmp(packet)})},
        {"WebP XMP chunk", webpWithXmp(packet)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const ImageMetadata meta = readImageMetadataFromBytes(c.file);
        // ASSERT rather than EXPECT, because the lines below dereference info. It leaves the whole
        // test, so rows after a failing one are not run.
        ASSERT_TRUE(meta.info);
        EXPECT_EQ(u8(meta.info->generator), "Draw Things");
        // The prompt stops before the line that begins with "-": of the four parts of the text,
        // only the first two lines belong to it.
        EXPECT_EQ(u8(meta.info->prompt), "a red fox in snow\nhigh detail");
        // The full text is the description as it was stored, with the negative lines and the
        // settings line that the prompt leaves out.
        EXPECT_EQ(u8(fullGenerationText(meta)), kDrawThingsText);
    }
}

TEST(XmpPacket, OtherKeysHeadersAndChunksAreNotXmp) {
    [[maybe_unused]] const test::ComApartment com;  // the imaging component reads the JPEGs on Windows
    const std::string packet = drawThingsPacket();
    // Each file holds a packet that is read when wrapped correctly, and misses by one detail: a
    // longer PNG key, a JPEG header without its closing NUL, the right header in an APP2 segment
    // (0xE2) instead of APP1 (0xE1), and a chunk name in lower case. The header text has 28
    // characters, so the explicit length 29 takes in the NUL, at which a view made from the bare
    // literal would stop.
    const Bytes cases[] = {
        pngWithChunks({iTXt("XML:com.adobe.xmp2", packet)}),
        jpegFile({jpegSegment(0xE1, concat({bytesOf("http://ns.adobe.com/xap/1.0/"), bytesOf(packet)}))}),  // no NUL
        jpegFile({jpegSegment(0xE2, concat({bytesOf(std::string_view("http://ns.adobe.com/xap/1.0/\0", 29)), bytesOf(packet)}))}),
        webpFile({riffChunk("xmp ", bytesOf(packet))}),
    };
    for (const Bytes& file : cases) EXPECT_FALSE(readImageMetadataFromBytes(file).info);
}

TEST(XmpPacket, APacketOverOneMebibyteIsNotRead) {
    // The padding writers leave for edits, up to the limit and one byte past it.
    const std::string packet = drawThingsPacket();
    // Pads to exactly kMaxXmpPacketBytes. The subtraction is unsigned, so the packet must be
    // shorter than the limit or the count would wrap to a huge number.
    const std::string atLimit = packet + std::string(kMaxXmpPacketBytes - packet.size(), ' ');
    const std::string overLimit = atLimit + " ";
    EXPECT_TRUE(readImageMetadataFromBytes(webpWithXmp(atLimit)).info);
    // A long run of spaces compresses to very little, so the compressed pair shows that the limit
    // counts the packet's size after inflation, not the size of the stored chunk.
    EXPECT_TRUE(readImageMetadataFromBytes(pngWithChunks({iTXt(kPngXmpKey, atLimit, true)})).info);
    EXPECT_FALSE(readImageMetadataFromBytes(webpWithXmp(overLimit)).info);
    EXPECT_FALSE(readImageMetadataFromBytes(pngWithChunks({iTXt(kPngXmpKey, overLimit, true)})).info);
    // Asks the packet reader directly, which shows that the refusal happens while the packet is
    // taken from the container and not in a later rule. The temporary file lives until the end of
    // the full expression, so it is still there during the call.
    EXPECT_FALSE(readWebpXmpPacket(MemoryByteSource(webpWithXmp(overLimit))));
}

TEST(XmpProperties, AttributesElementsAndAlternatives) {
    // Two descriptions in one packet are read into one set of properties, and the earlier one
    // wins: the attribute in the first is kept over the element in the second.
    const auto read = properties(xmpPacket(
        xmpDescription(R"(xmp:CreatorTool="tool by attribute")", "") +
        xmpDescription("", "<dc:description><rdf:Alt><rdf:li xml:lang=\"en\">english</rdf:li>"
                           "<rdf:li xml:lang=\"x-default\">default</rdf:li></rdf:Alt></dc:description>"
                           "<photoshop:Credit><rdf:Alt><rdf:li xml:lang=\"fr\">first</rdf:li>"
                           "<rdf:li xml:lang=\"de\">second</rdf:li></rdf:Alt></photoshop:Credit>"
                           "<Iptc4xmpExt:DigitalSourceType rdf:resource=\"http://cv.iptc.org/newscodes/"
                           "digitalsourcetype/trainedAlgorithmicMedia\"/>"
                           "<Iptc4xmpExt:AISystemUsed>Imagen &amp; co &#x3042;&#12354;</Iptc4xmpExt:AISystemUsed>"
                           // A second value of a property already read does not replace it.
                           "<xmp:CreatorTool>tool by element</xmp:CreatorTool>")));
    ASSERT_TRUE(read);
    EXPECT_EQ(u8(read->creatorTool), "tool by attribute");
    // The x-default item is chosen although the English one stands before it.
    EXPECT_EQ(u8(read->description), "default");
    // Without an x-default item the first in document order is taken, whatever its language.
    EXPECT_EQ(u8(read->credit), "first");
    // This value comes from an rdf:resource attribute on an element that has no text.
    EXPECT_EQ(u8(read->digitalSourceType), "http://cv.iptc.org/newscodes/digitalsourcetype/trainedAlgorithmicMedia");
    // The hexadecimal and the decimal reference name the same character, since 0x3042 is 12354.
    // The predefined &amp; is resolved too, so refusing declared entities does not cost the
    // built-in ones.
    EXPECT_EQ(u8(read->aiSystemUsed), "Imagen & co \u3042\u3042");
    EXPECT_FALSE(read->aiPromptInformation);
}

TEST(XmpProperties, NamespacesCountNotPrefixes) {
    // Unusual prefixes for the right namespaces are read; the usual prefixes
    // bound to other namespaces are not, nor a URI that only starts alike.
    const auto read = properties(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><r:RDF xmlns:r=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<r:Description xmlns:a=\"http://ns.adobe.com/xap/1.0/\" a:CreatorTool=\"Draw Things\""
        " xmlns:dc=\"http://example.com/not-dc/\" xmlns:ps=\"http://ns.adobe.com/photoshop/1.0/x\">"
        "<dc:description>not dublin core</dc:description><ps:Credit>longer uri</ps:Credit>"
        "<q:AIPromptInformation xmlns:q=\"http://iptc.org/std/Iptc4xmpExt/2008-02-29/\">a prompt</q:AIPromptInformation>"
        "</r:Description>"
        // rdf:Description under another namespace is no description.
        "<rdf:Description xmlns:rdf=\"http://example.com/rdf#\" xmlns:p=\"http://ns.adobe.com/photoshop/1.0/\""
        " p:Credit=\"fake\"/></r:RDF></x:xmpmeta>");
    ASSERT_TRUE(read);
    EXPECT_EQ(u8(read->creatorTool), "Draw Things");
    EXPECT_FALSE(read->description);
    // Two decoys could fill this field: "longer uri", whose namespace has one character too many,
    // and "fake", whose namespace is right but which sits on a Description outside the RDF
    // namespace.
    EXPECT_FALSE(read->credit);
    // The prefix is declared on the very element that uses it, so a declaration has to be in force
    // for its own element's name.
    EXPECT_EQ(u8(read->aiPromptInformation), "a prompt");
}

TEST(XmpProperties, StructuresAndOuterElementsGiveNoValue) {
    const auto read = properties(xmpPacket(
        xmpDescription("", "<photoshop:Credit><rdf:Description><rdf:value>inner</rdf:value></rdf:Description>"
                           "</photoshop:Credit><dc:description><rdf:Alt></rdf:Alt></dc:description>") +
        "<dc:description>outside any description</dc:description>"));
    // The packet as a whole is accepted; unusable values leave their fields empty and do not make
    // the read fail.
    ASSERT_TRUE(read);
    // The text "inner" inside the nested structure must not be lifted out as the credit.
    EXPECT_FALSE(read->credit);
    // The empty list gives no value, and the later element outside any description must not fill
    // the gap.
    EXPECT_FALSE(read->description);
}

TEST(XmpProperties, RefusesDtdsEntitiesDepthAndBrokenXml) {
    // Builds exactly kMaxXmpDepth nested elements, the deepest input still accepted. Wrapping the
    // result in one more element gives the first refused depth. It holds no RDF at all, so its row
    // also shows that well-formed XML without properties is read as an empty set, not refused.
    const std::string nested = [] {
        std::string open, close;
        for (std::size_t i = 0; i < kMaxXmpDepth; ++i) {
            open += "<e>";
            close += "</e>";
        }
        return open + close;
    }();
    // The entity row would expand to only 10 × 10 = 100 characters, and the next row declares no
    // entity at all, so a document type is refused for being there, not for the size it produces.
    struct Case {
        const char* what;
        std::string packet;
        bool read;
    } cases[] = {
        {"an entity declared and used",
         "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>" +
             xmpPacket(xmpDescription(R"(xmp:CreatorTool="&b;")", "")),
         false},
        {"a document type without entities", "<!DOCTYPE x>" + xmpPacket(xmpDescription(R"(xmp:CreatorTool="t")", "")),
         false},
        {"an external parameter entity", "<!DOCTYPE x SYSTEM \"file:///etc/passwd\">" + xmpPacket(""), false},
        {"an undeclared entity", xmpPacket(xmpDescription(R"(xmp:CreatorTool="&nope;")", "")), false},
        {"not well-formed", xmpPacket("<rdf:Description>"), false},
        // Expat joins URI and local name with a space: a URI holding one
        // could pose as another property, and is refused.
        {"a namespace URI with a space",
         xmpPacket("<rdf:Description xmlns:ps=\"http://example.com/ http://ns.adobe.com/photoshop/1.0/\""
                   " ps:Credit=\"x\"/>"),
         false},
        {"32 levels", nested, true},
        {"33 levels", "<e>" + nested + "</e>", false},
        {"trailing NULs", xmpPacket(xmpDescription(R"(xmp:CreatorTool="t")", "")) + std::string(8, '\0'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only acceptance is compared. The trailing NULs reach the reader because the string is
        // built with a count and passed on as a view with its length.
        EXPECT_EQ(properties(c.packet).has_value(), c.read);
    }
}

std::string iptcPacket(std::string_view attributes, std::string_view children = "") {
    return xmpPacket(xmpDescription(attributes, children));
}

// Callers turn this into a std::string before appending, because + does not join a string_view and
// a literal.
constexpr std::string_view kTrained =
    R"(Iptc4xmpExt:DigitalSourceType="http://cv.iptc.org/newscodes/digitalsourcetype/trainedAlgorithmicMedia")";

TEST(IptcAiFields, GeneratorPromptAndSettings) {
    struct Case {
        const char* what;
        std::string packet;
        std::optional<std::string> generator;  // none: no information
        std::string prompt;
        // Compared as a sequence, so order counts: source type, creator tool, credit, with absent
        // ones left out. The source type is cut to the last part of its URI and surrounding white
        // space is dropped. A creator tool or credit that serves as the generator is still listed,
        // while the AI system is not.
        std::vector<std::pair<std::string, std::string>> settings;
    } cases[] = {
        {"system and version",
         iptcPacket(std::string(kTrained) + R"( Iptc4xmpExt:AISystemUsed="Imagen" Iptc4xmpExt:AISystemVersionUsed="4")"
                    R"( xmp:CreatorTool="Google" photoshop:Credit="Made with Google AI")",
                    "<Iptc4xmpExt:AIPromptInformation>a lighthouse at dusk</Iptc4xmpExt:AIPromptInformation>"),
         "Imagen 4",
         "a lighthouse at dusk",
         {{"IPTC digital source type", "trainedAlgorithmicMedia"},
          {"XMP creator tool", "Google"},
          {"Credit", "Made with Google AI"}}},
        {"the system alone marks it, whatever the source type",
         iptcPacket(R"(Iptc4xmpExt:AISystemUsed="Emu" Iptc4xmpExt:DigitalSourceType="digitalCapture")"),
         "Emu",
         "",
         {{"IPTC digital source type", "digitalCapture"}}},
        {"creator tool, then credit, then IPTC",
         iptcPacket(R"(Iptc4xmpExt:DigitalSourceType="http://cv.iptc.org/newscodes/digitalsourcetype/compositeSynthetic")"
                    R"( xmp:CreatorTool="Editor")"),
         "Editor",
         "",
         {{"IPTC digital source type", "compositeSynthetic"}, {"XMP creator tool", "Editor"}}},
        {"credit", iptcPacket(std::string(kTrained) + R"( photoshop:Credit="Meta AI")"), "Meta AI", "",
         {{"IPTC digital source type", "trainedAlgorithmicMedia"}, {"Credit", "Meta AI"}}},
        {"nothing but the type",
         iptcPacket("", "<Iptc4xmpExt:DigitalSourceType>\n  http://cv.iptc.org/newscodes/digitalsourcetype/algorithmicMedia\n"
                        "</Iptc4xmpExt:DigitalSourceType>"),
         "IPTC",
         "",
         {{"IPTC digital source type", "algorithmicMedia"}}},
        {"composite with trained media",
         iptcPacket(R"(Iptc4xmpExt:DigitalSourceType="compositeWithTrainedAlgorithmicMedia")"), "IPTC", "",
         {{"IPTC digital source type", "compositeWithTrainedAlgorithmicMedia"}}},
        {"a camera's picture", iptcPacket(R"(Iptc4xmpExt:DigitalSourceType="http://cv.iptc.org/newscodes/digitalsourcetype/digitalCapture" xmp:CreatorTool="Camera")"),
         std::nullopt, "", {}},
        {"an empty system is none", iptcPacket(R"(Iptc4xmpExt:AISystemUsed=" ")"), std::nullopt, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImageMetadata meta = readImageMetadataFromBytes(webpWithXmp(c.packet));
        // Compares presence before either optional is dereferenced; once they agree, the check of
        // info below covers both.
        ASSERT_EQ(meta.info.has_value(), c.generator.has_value());
        if (!meta.info) continue;
        EXPECT_EQ(u8(meta.info->generator), *c.generator);
        EXPECT_EQ(u8(meta.info->prompt), c.prompt);
        std::vector<std::pair<std::string, std::string>> settings;
        for (const SettingEntry& s : meta.info->settings) settings.emplace_back(u8(s.key), u8(s.value));
        EXPECT_EQ(settings, c.settings);
        // These fields come without a ready-made generation text, so the full text must equal the
        // one written out from the parsed fields, unlike Draw Things, whose stored description is
        // returned.
        EXPECT_EQ(fullGenerationText(meta), writtenOutGenerationText(*meta.info));
    }
}

TEST(XmpOrder, EarlierReadersC2paAndDrawThingsComeFirst) {
    const std::string iptc = iptcPacket(std::string(kTrained) + R"( Iptc4xmpExt:AISystemUsed="Imagen")");
    // One packet that meets both rules: the trained source type satisfies the IPTC rule and the
    // creator tool the Draw Things one.
    const std::string both = xmpPacket(xmpDescription(std::string(kTrained) + R"( xmp:CreatorTool="Draw Things")",
                                                      dcDescription("a cat\nSteps: 4")));
    struct Case {
        // Taken together, the rows rank Draw Things before a C2PA manifest and a manifest before
        // IPTC. A manifest that says nothing of generation does not end the search: with
        // cameraStore() the IPTC fields still supply "Imagen".
        const char* what;
        Bytes file;
        std::string generator;
    } cases[] = {
        {"WebUI parameters beside IPTC",
         pngWithChunks({tEXt("parameters", "a fox\nSteps: 20, Seed: 1"), iTXt(kPngXmpKey, iptc)}),
         "Stable Diffusion WebUI"},
        {"a C2PA manifest beside IPTC", pngWithChunks({pngChunk("caBX", generatedStore()), iTXt(kPngXmpKey, iptc)}),
         "gpt-image 2.0"},
        {"IPTC where the C2PA manifest says nothing of generation",
         pngWithChunks({pngChunk("caBX", cameraStore()), iTXt(kPngXmpKey, iptc)}), "Imagen"},
        {"Draw Things before its own IPTC fields", webpWithXmp(both), "Draw Things"},
        {"Draw Things before a C2PA manifest",
         webpFile({riffChunk("XMP ", bytesOf(both)), riffChunk("C2PA", generatedStore())}), "Draw Things"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImageMetadata meta = readImageMetadataFromBytes(c.file);
        ASSERT_TRUE(meta.info);
        EXPECT_EQ(u8(meta.info->generator), c.generator);
    }
}

}  // namespace
}  // namespace viewer
