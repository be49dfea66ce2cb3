// Sidecar files beside an image: which are tried and in what order, what
// they are read as, what keeps them from being read (a link, something that
// is not a regular file, a file over the limit, information in the image
// itself), and that the image's own texts stay as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/text.h"
#include "metadata/generation_text.h"
#include "metadata/read_image_metadata.h"
#include "metadata/sidecar_files.h"
#include "testing/fixture_writers.h"
#include "testing/test_support.h"

namespace viewer {
namespace {

using namespace fixtures;

const std::string kParameters = "a fox\nNegative prompt: blurry\nSteps: 20, Sampler: Euler a, Seed: 1";
const std::string kSwarm = R"({"sui_image_params": {"prompt": "a swarm cat", "negativeprompt": "dog", "steps": 30}})";


// Writes the image (a PNG with a plain Comment, which no reader takes) and
// reads it as the program does: the image, then its sidecars.
ImageMetadata readBeside(const test::TempDir& dir, const std::string& imageName, const Bytes& image) {
    dir.write(imageName, image);
    const std::u16string path = dir.file(toWide(imageName));
    ImageMetadata meta = readImageMetadata(path);
    readSidecarsBeside(meta, path);
    return meta;
}

const Bytes kPlainPng = pngWithChunks({tEXt("Comment", "hello")});

TEST(SidecarFiles, WhichSidecarIsTakenAndWhatItGives) {
    struct Case {
        const char* what;
        std::string image;
        std::vector<std::pair<std::string, std::string>> files;
        std::optional<std::string> generator;  // none: no information
        std::string sidecar;                   // its name as shown
        std::string prompt;
    } cases[] = {
        {"the parameters file", "img.png", {{"img.txt", kParameters}}, "Stable Diffusion WebUI", "img.txt", "a fox"},
        {"the stem drops only the last extension", "a.b.PNG", {{"a.b.txt", kParameters}, {"a.txt", "x\nSteps: 1"}},
         "Stable Diffusion WebUI", "a.b.txt", "a fox"},
        {"a byte-order mark before the text", "img.png", {{"img.txt", "\xEF\xBB\xBF" + kParameters}},
         "Stable Diffusion WebUI", "img.txt", "a fox"},
        {"SwarmUI's file", "img.webp", {{"img.swarm.json", kSwarm}}, "SwarmUI", "img.swarm.json", "a swarm cat"},
        {"the parameters file first", "img.png", {{"img.txt", kParameters}, {"img.swarm.json", kSwarm}},
         "Stable Diffusion WebUI", "img.txt", "a fox"},
        {"a text without a settings line is passed over", "img.png",
         {{"img.txt", "just a caption"}, {"img.swarm.json", kSwarm}}, "SwarmUI", "img.swarm.json", "a swarm cat"},
        {"JSON without sui_image_params", "img.png", {{"img.swarm.json", R"({"prompt": "x"})"}}, std::nullopt, "", ""},
        {"another image's sidecar", "img.png", {{"img2.txt", kParameters}, {"img.png.txt", kParameters}}, std::nullopt,
         "", ""},
        {"none", "img.png", {}, std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempDir dir;
        for (const auto& [name, text] : c.files) dir.write(name, bytesOf(text));
        const Bytes image = c.image.ends_with(".webp") ? webpFile({riffChunk("VP8X", repeated(10, 0))}) : kPlainPng;
        const ImageMetadata meta = readBeside(dir, c.image, image);
        ASSERT_EQ(meta.info.has_value(), c.generator.has_value());
        EXPECT_EQ(meta.sidecar.has_value(), c.generator.has_value());
        if (!meta.info) continue;
        EXPECT_EQ(toUtf8(meta.info->generator), *c.generator);
        EXPECT_EQ(toUtf8(meta.info->prompt), c.prompt);
        EXPECT_EQ(toUtf8(meta.sidecar->name), c.sidecar);
        // The image's texts stay its own; the sidecar is kept beside them.
        EXPECT_FALSE(meta.sourceText);
        EXPECT_EQ(meta.texts.size(), image == kPlainPng ? 1u : 0u);
    }
}

TEST(SidecarFiles, TheSidecarKeepsItsTextAndTheImageItsTexts) {
    const test::TempDir dir;
    dir.write("img.txt", bytesOf(kParameters));
    const ImageMetadata meta = readBeside(dir, "img.png", kPlainPng);
    ASSERT_TRUE(meta.sidecar);
    EXPECT_EQ(toUtf8(meta.sidecar->text), kParameters);
    ASSERT_EQ(meta.texts.size(), 1u);
    EXPECT_EQ(meta.texts[0].name, u"Comment");
    EXPECT_EQ(meta.texts[0].text, u"hello");
}

TEST(SidecarFiles, AnImageWithInformationIsNotLookedBeside) {
    const test::TempDir dir;
    dir.write("img.txt", bytesOf(kParameters));
    const ImageMetadata meta = readBeside(dir, "img.png", pngWithChunks({tEXt("parameters", "own\nSteps: 3")}));
    ASSERT_TRUE(meta.info);
    EXPECT_EQ(meta.info->prompt, u"own");
    EXPECT_FALSE(meta.sidecar);
}

TEST(SidecarFiles, OnlyARegularFileWithinTheLimitIsRead) {
    const std::string atLimit = kParameters + std::string(kMaxSidecarBytes - kParameters.size(), ' ');
    {
        const test::TempDir dir;
        dir.write("img.txt", bytesOf(atLimit));
        EXPECT_TRUE(readBeside(dir, "img.png", kPlainPng).sidecar) << "exactly the limit";
    }
    {
        const test::TempDir dir;
        dir.write("img.txt", bytesOf(atLimit + " "));
        EXPECT_FALSE(readBeside(dir, "img.png", kPlainPng).info) << "one byte over the limit";
    }
    {
        // A folder by the sidecar's name; the next sidecar is still tried.
        const test::TempDir dir;
        std::filesystem::create_directory(dir.path() / "img.txt");
        dir.write("img.swarm.json", bytesOf(kSwarm));
        const ImageMetadata meta = readBeside(dir, "img.png", kPlainPng);
        ASSERT_TRUE(meta.sidecar) << "a folder";
        EXPECT_EQ(meta.sidecar->name, u"img.swarm.json");
    }
#ifndef _WIN32
    {
        // A link to a parameters file elsewhere is not followed.
        const test::TempDir dir;
        const test::TempDir elsewhere;
        elsewhere.write("secret.txt", bytesOf(kParameters));
        std::filesystem::create_symlink(elsewhere.path() / "secret.txt", dir.path() / "img.txt");
        EXPECT_FALSE(readBeside(dir, "img.png", kPlainPng).info) << "a link";
    }
#endif
}

}  // namespace
}  // namespace viewer
