// C2PA manifest stores in the three containers, read through the whole reader:
// a generated picture's store gives its information where nothing else does,
// a camera's gives nothing, and a store never displaces another reader's result.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "metadata/containers/c2pa_store.h"
#include "metadata/generation_text.h"
#include "metadata/read_image_metadata.h"
#include "tests/metadata/reader_test_support.h"
#include "testing/c2pa_fixtures.h"
#include "testing/stealth_fixtures.h"

namespace viewer {
namespace {

using namespace fixtures;

std::optional<std::u16string> generatorOf(const Bytes& file) {
    const ImageMetadata meta = readImageMetadataFromBytes(file);
    if (!meta.info) return std::nullopt;
    return meta.info->generator;
}

TEST(C2paContainers, GeneratedStoresReadInEachContainerAndCamerasGiveNothing) {
    test::ComApartment com;
    struct Case {
        const char* name;
        Bytes (*wrap)(const Bytes&);
    };
    const Case containers[] = {
        {"PNG caBX", pngWithC2pa},
        {"WebP C2PA chunk", webpWithC2pa},
        {"JPEG APP11, one segment", [](const Bytes& store) { return jpegWithC2pa(store); }},
        {"JPEG APP11 split into 100-byte packets", [](const Bytes& store) { return jpegWithC2pa(store, 100); }},
    };
    for (const Case& c : containers) {
        SCOPED_TRACE(c.name);
        const ImageMetadata meta = readImageMetadataFromBytes(c.wrap(generatedStore()));
        ASSERT_TRUE(meta.info);
        EXPECT_EQ(meta.info->generator, u"gpt-image 2.0");
        EXPECT_TRUE(meta.texts.empty());
        EXPECT_EQ(fullGenerationText(meta),
                  u"\nNegative prompt: \nGenerator: gpt-image 2.0\nC2PA claim generator: OpenAI Media Service API\n"
                  u"C2PA action: c2pa.created\nC2PA action: c2pa.converted\n"
                  u"C2PA digital source type: trainedAlgorithmicMedia\nC2PA signature: 未検証\n");
        EXPECT_FALSE(generatorOf(c.wrap(cameraStore()))) << "a camera's manifest";
    }
}

TEST(C2paContainers, SplitApp11PacketsMustFollowInSequence) {
    test::ComApartment com;
    const Bytes store = generatedStore();
    const std::vector<Bytes> packets = app11Segments(store, 100);
    ASSERT_GT(packets.size(), 3u);
    EXPECT_EQ(readJpegC2paStore(jpegWithSegments(packets)), store);

    // Another JPEG XT box (instance 2, not a superbox) between the packets is passed over.
    std::vector<Bytes> mixed = packets;
    mixed.insert(mixed.begin() + 1, app11Segments(jumbfBox("xml ", bytesOf("<x/>")), 100, 2).front());
    mixed.insert(mixed.begin(), jpegSegment(0xEB, bytesOf("not a JPEG XT packet")));
    EXPECT_EQ(readJpegC2paStore(jpegWithSegments(mixed)), store);

    std::vector<Bytes> lost = packets;
    lost.erase(lost.begin() + 2);
    EXPECT_FALSE(readJpegC2paStore(jpegWithSegments(lost))) << "a packet missing";
    std::vector<Bytes> repeated = packets;
    repeated.insert(repeated.begin() + 2, packets[1]);
    EXPECT_FALSE(readJpegC2paStore(jpegWithSegments(repeated))) << "a packet twice";
    std::vector<Bytes> cut = packets;
    cut.pop_back();
    const std::size_t lastPart = (store.size() - 8) % 100 == 0 ? 100 : (store.size() - 8) % 100;
    EXPECT_EQ(readJpegC2paStore(jpegWithSegments(cut))->size(), store.size() - lastPart)
        << "packets that stop early join into a short box";
    EXPECT_FALSE(generatorOf(jpegWithSegments(cut))) << "which is not a store";
    EXPECT_FALSE(readJpegC2paStore(jpegWithSegments({jfifApp0()})));
}

TEST(C2paContainers, StoresBeyondTheLimitAreRefused) {
    // 4 MiB of padding after the claim: the store is read whole or not at all.
    const Bytes big = jumbfSuperbox(
        "c2pa", "c2pa",
        {c2paManifest("urn:c2pa:big",
                      {c2paCborBox("c2pa.actions.v2", c2paActions({{"c2pa.created", c2paAgent("gen", ""),
                                                                     std::string(kIptcSourceTypes) + "trainedAlgorithmicMedia"}})),
                       jumbfBox("free", Bytes(4 * 1024 * 1024, 0))},
                      {})});
    test::ComApartment com;
    EXPECT_FALSE(generatorOf(pngWithC2pa(big)));
    EXPECT_FALSE(generatorOf(jpegWithC2pa(big)));
}

TEST(C2paContainers, OtherReadersComeFirst) {
    test::ComApartment com;
    const Bytes store = generatedStore();
    const Bytes webui = pngWithChunks(
        {pngChunk("caBX", store), tEXt("parameters", "a cat\nNegative prompt: dog\nSteps: 20, Sampler: Euler")});
    EXPECT_EQ(generatorOf(webui), u"Stable Diffusion WebUI");

    // Bits hidden in the pixels are read before the manifest.
    const Bytes hidden = stealthPng(16, 200, 4, StealthForm::Alpha,
                                    stealthStream("stealth_pnginfo", bytesOf("a fox\nNegative prompt: blurry\nSteps: 20, Seed: 1")),
                                    {pngChunk("caBX", store)});
    EXPECT_EQ(generatorOf(hidden), u"Stable Diffusion WebUI");

    // A text no reader takes does not stop the manifest, and the full text is
    // the manifest's, not that text.
    const Bytes commented = pngWithChunks({tEXt("parameters", "made with care"), pngChunk("caBX", store)});
    const ImageMetadata meta = readImageMetadataFromBytes(commented);
    ASSERT_TRUE(meta.info);
    EXPECT_EQ(meta.info->generator, u"gpt-image 2.0");
    EXPECT_TRUE(fullGenerationText(meta).starts_with(u"\nNegative prompt: \nGenerator: gpt-image 2.0\n"));
}

}  // namespace
}  // namespace viewer
