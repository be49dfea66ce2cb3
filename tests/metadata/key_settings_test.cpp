/*
 * Checks how a generation record is reduced to labelled rows of key settings and to the plain text
 * built from them. The row tests make a GenerationInfo by hand, call keySettingRows or
 * keySettingsText and compare the complete result, so an extra, missing or moved row fails. The
 * generator's row leads, and the settings whose keys match a key name exactly follow in the order
 * the record holds them. In the text a row becomes "label: value" and a line feed.
 */
#include "metadata/key_settings.h"

#include "core/text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace viewer {

// Row equality for readable EXPECT_EQ output on vectors of rows.
bool operator==(const KeySettingRow& a, const KeySettingRow& b) { return a.label == b.label && a.value == b.value; }
// GoogleTest finds PrintTo by argument-dependent lookup, so it stands in viewer and not in the
// unnamed namespace below.
void PrintTo(const KeySettingRow& row, std::ostream* os) { *os << "{" << toUtf8(row.label) << ", " << toUtf8(row.value) << "}"; }

namespace {

GenerationInfo webUiInfo(std::vector<SettingEntry> settings) {
    return GenerationInfo{u"Stable Diffusion WebUI", u"1girl", u"lowres", std::move(settings)};
}

TEST(IsKeySetting, ExactNamesOnly) {
    for (std::u16string_view name : kKeySettingNames) EXPECT_TRUE(isKeySetting(name));
    // Near misses: another letter case, a space at either end, a shortened name, and real WebUI
    // settings that are not key ones. Matching neither trims nor folds case.
    const std::u16string_view notKey[] = {
        u"steps", u"seed", u"sampler",  // NovelAI / ComfyUI spelling
        u"STEPS", u"Steps ", u" Steps", u"Step", u"Hires upscaler", u"Lora hashes", u"cfg scale", u"",
    };
    for (std::u16string_view key : notKey) EXPECT_FALSE(isKeySetting(key)) << std::string(key.begin(), key.end());
}

TEST(KeySettingRows, GeneratorFirstThenSettingsOrderWithRepeats) {
    // Model hash before Model as WebUI writes it; the table order must not re-sort it.
    const GenerationInfo info = webUiInfo({
        {u"Steps", u"20"},
        {u"Sampler", u"Euler a"},
        {u"Schedule type", u"Karras"},
        {u"CFG scale", u"7"},
        {u"Seed", u"1"},
        {u"Size", u"512x768"},
        {u"Hires upscaler", u"Latent"},
        {u"Model hash", u"abc123"},
        {u"Model", u"sdxl"},
        {u"Lora hashes", u"x: 1"},
        {u"VAE", u"vae.pt"},
        {u"Seed", u"2"},
        {u"Version", u"v1.10.1"},
    });
    // The 13 settings lose Hires upscaler and Lora hashes, which leaves 11, and the generator row
    // makes 12. Both Seed rows stay, since repeats are not merged.
    const std::vector<KeySettingRow> want = {
        {u"生成元", u"Stable Diffusion WebUI"},
        {u"Steps", u"20"},
        {u"Sampler", u"Euler a"},
        {u"Schedule type", u"Karras"},
        {u"CFG scale", u"7"},
        {u"Seed", u"1"},
        {u"Size", u"512x768"},
        {u"Model hash", u"abc123"},
        {u"Model", u"sdxl"},
        {u"VAE", u"vae.pt"},
        {u"Seed", u"2"},
        {u"Version", u"v1.10.1"},
    };
    EXPECT_EQ(keySettingRows(info), want);
    EXPECT_EQ(keySettingsText(info),
              u"生成元: Stable Diffusion WebUI\nSteps: 20\nSampler: Euler a\nSchedule type: Karras\nCFG scale: 7\n"
              u"Seed: 1\nSize: 512x768\nModel hash: abc123\nModel: sdxl\nVAE: vae.pt\nSeed: 2\nVersion: v1.10.1\n");
}

TEST(KeySettingRows, LowerCaseKeysOfOtherGeneratorsGiveOnlyTheGeneratorRow) {
    const GenerationInfo info{u"NovelAI", u"p", u"n", {{u"steps", u"28"}, {u"seed", u"5"}, {u"sampler", u"k_euler"}}};
    const std::vector<KeySettingRow> want = {{u"生成元", u"NovelAI"}};
    EXPECT_EQ(keySettingRows(info), want);
    EXPECT_EQ(keySettingsText(info), u"生成元: NovelAI\n");
}

TEST(KeySettingRows, NoInfoGivesNothing) {
    // Without a record not even the generator row is made, unlike the NovelAI case above where no
    // setting matches.
    EXPECT_TRUE(keySettingRows(std::nullopt).empty());
    EXPECT_EQ(keySettingsText(std::nullopt), u"");
}

TEST(KeySettingRows, ValuesKeptAsHeld) {
    // Line feeds and empty values are shown as they are, not trimmed or joined.
    const GenerationInfo info = webUiInfo({{u"Model", u"a\nb"}, {u"VAE", u""}});
    // The line feed inside the Model value turns three rows into four lines, so the text cannot be
    // split back into rows by line.
    EXPECT_EQ(keySettingsText(info), u"生成元: Stable Diffusion WebUI\nModel: a\nb\nVAE: \n");
}

}  // namespace
}  // namespace viewer
