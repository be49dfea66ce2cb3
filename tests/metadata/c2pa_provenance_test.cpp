// What a C2PA manifest store gives: the generator and settings of a generated
// picture, nothing for a camera's or an editor's manifest, nothing for a store
// that is not well formed.
#include "metadata/c2pa_provenance.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/metadata/generator_test_util.h"
#include "testing/c2pa_fixtures.h"

namespace viewer {
namespace {

using namespace fixtures;
using test::narrow;
using test::Settings;
using test::settingsOf;

// Puts the vocabulary's base in front of a term. The expected settings hold the bare term, so each
// test that passes iptc("trainedAlgorithmicMedia") and wants "trainedAlgorithmicMedia" also checks
// that the reader cuts the path off again.
std::string iptc(std::string_view term) { return std::string(kIptcSourceTypes) + std::string(term); }

// The store holds a single manifest, which is therefore the active one. An empty claim ({}) stands
// for a manifest without a claim box, and the reader then leaves out the "C2PA claim generator"
// setting.
Bytes storeOf(const std::vector<Bytes>& assertions, const Bytes& claim) {
    return c2paStore({c2paManifest("urn:c2pa:x", assertions, claim)});
}

// A version 2 claim holds its generator info as one map, where v1Claim below holds a list of maps.
// With an empty version the expected text is the name alone, with no space after it.
Bytes v2Claim(std::string_view name, std::string_view version) {
    return c2paCborBox("c2pa.claim.v2", cborMap({{"claim_generator_info", c2paAgent(name, version)}}));
}

// The settings are compared as an ordered list of pairs, because "C2PA action" may occur several
// times and the order is part of the result.
struct Want {
    std::string generator;
    Settings settings;
};

// The expected order is the claim generator, the actions in list order, one source type, then the
// signature line. That last value says "not verified" and is expected in every case, so a result
// never implies that the signature was checked.
TEST(ReadC2paManifestStore, GeneratorAndSettingsOfGeneratedPictures) {
    // Only the first action carries an agent and a source type. The other two add an action
    // setting each and must not disturb the generator taken from the first.
    const Bytes gptActions = c2paActions({
        {"c2pa.created", c2paAgent("gpt-image", "2.0"), iptc("trainedAlgorithmicMedia")},
        {"c2pa.converted", {}, ""},
        {"c2pa.watermarked.unbound", {}, ""},
    });
    // Version 1: the claim names its maker in a string and a list of maps,
    // the agent is a plain string.
    const Bytes v1Claim = c2paCborBox(
        "c2pa.claim", cborMap({{"claim_generator", cborText("Adobe_Firefly c2pa-rs/0.25")},
                               {"claim_generator_info", cborArray({c2paAgent("Adobe Firefly", "3.1"), c2paAgent("c2pa-rs", "0.25")})}}));
    // The agent string has no version, so the generator is expected as "Adobe Firefly" while the
    // claim generator setting reads "Adobe Firefly 3.1". The two values come from different places
    // in the manifest.
    const Bytes v1Actions = c2paActions({{"c2pa.created", cborText("Adobe Firefly"), iptc("compositeWithTrainedAlgorithmicMedia")}});
    // With no claim_generator_info and no agent in the actions, this string has to serve twice: as
    // the claim generator setting and as the generator itself.
    const Bytes v1ClaimStringOnly = c2paCborBox("c2pa.claim", cborMap({{"claim_generator", cborText("make/1.0")}}));

    struct Case {
        const char* name;
        Bytes store;
        Want want;
    };
    // The generator is the agent of an action when there is one, otherwise the claim generator.
    // Whether the picture counts as generated and which source type is shown are separate
    // questions: with digitalCapture first and compositeSynthetic second, the picture is accepted
    // because of the second, yet the setting shows the first.
    const Case cases[] = {
        {"v2 claim and actions as an image service writes them",
         storeOf({c2paCborBox("c2pa.actions.v2", gptActions)}, v2Claim("OpenAI Media Service API", "")),
         {"gpt-image 2.0",
          {{"C2PA claim generator", "OpenAI Media Service API"},
           {"C2PA action", "c2pa.created"},
           {"C2PA action", "c2pa.converted"},
           {"C2PA action", "c2pa.watermarked.unbound"},
           {"C2PA digital source type", "trainedAlgorithmicMedia"},
           {"C2PA signature", "未検証"}}}},
        {"v1 claim: the first generator info, the agent as a string",
         storeOf({c2paCborBox("c2pa.actions", v1Actions)}, v1Claim),
         {"Adobe Firefly",
          {{"C2PA claim generator", "Adobe Firefly 3.1"},
           {"C2PA action", "c2pa.created"},
           {"C2PA digital source type", "compositeWithTrainedAlgorithmicMedia"},
           {"C2PA signature", "未検証"}}}},
        {"no generator info: the claim_generator string",
         storeOf({c2paCborBox("c2pa.actions", c2paActions({{"c2pa.edited", {}, iptc("algorithmicMedia")}}))},
                 v1ClaimStringOnly),
         {"make/1.0",
          {{"C2PA claim generator", "make/1.0"},
           {"C2PA action", "c2pa.edited"},
           {"C2PA digital source type", "algorithmicMedia"},
           {"C2PA signature", "未検証"}}}},
        {"created without an agent: the claim generator; the first source type counts even when not generated",
         storeOf({c2paCborBox("c2pa.actions.v2",
                              c2paActions({{"c2pa.opened", {}, iptc("digitalCapture")},
                                           {"c2pa.created", {}, iptc("compositeSynthetic")}}))},
                 v2Claim("Editor", "7")),
         {"Editor 7",
          {{"C2PA claim generator", "Editor 7"},
           {"C2PA action", "c2pa.opened"},
           {"C2PA action", "c2pa.created"},
           {"C2PA digital source type", "digitalCapture"},
           {"C2PA signature", "未検証"}}}},
        {"no claim: its setting is left out; a source type without a path is taken whole",
         storeOf({c2paCborBox("c2pa.actions.v2", c2paActions({{"c2pa.created", c2paAgent("gen", ""), "trainedAlgorithmicMedia"}}))},
                 {}),
         {"gen", {{"C2PA action", "c2pa.created"}, {"C2PA digital source type", "trainedAlgorithmicMedia"}, {"C2PA signature", "未検証"}}}},
        {"v2 actions win over v1 ones, wherever they stand",
         storeOf({c2paCborBox("c2pa.actions", v1Actions), c2paCborBox("c2pa.actions.v2", gptActions)}, {}),
         {"gpt-image 2.0",
          {{"C2PA action", "c2pa.created"},
           {"C2PA action", "c2pa.converted"},
           {"C2PA action", "c2pa.watermarked.unbound"},
           {"C2PA digital source type", "trainedAlgorithmicMedia"},
           {"C2PA signature", "未検証"}}}},
        {"a later instance (__1) gives way to the first, wherever it stands",
         storeOf({c2paCborBox("c2pa.actions__1", c2paActions({{"c2pa.created", cborText("later"), iptc("trainedAlgorithmicMedia")}})),
                  c2paCborBox("c2pa.actions", c2paActions({{"c2pa.created", cborText("first"), iptc("trainedAlgorithmicMedia")}}))},
                 {}),
         {"first", {{"C2PA action", "c2pa.created"}, {"C2PA digital source type", "trainedAlgorithmicMedia"}, {"C2PA signature", "未検証"}}}},
        {"an action that is not a map, or without a text action, gives no action setting",
         storeOf({c2paCborBox("c2pa.actions.v2",
                              cborMap({{"actions", cborArray({cborText("stray"),
                                                              cborMap({{"action", cborUnsigned(3)},
                                                                       {"digitalSourceType", cborText(iptc("trainedAlgorithmicMedia"))}})})}}))},
                 v2Claim("svc", "1")),
         {"svc 1", {{"C2PA claim generator", "svc 1"}, {"C2PA digital source type", "trainedAlgorithmicMedia"}, {"C2PA signature", "未検証"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<GenerationInfo> have = readC2paProvenance(c.store);
        // The assertion must come before the dereferences below. It ends the whole test when it
        // fails, so the cases after a refused store do not run.
        ASSERT_TRUE(have);
        EXPECT_EQ(narrow(have->generator), c.want.generator);
        // Both prompts stay empty even on success; the manifest contributes only a generator and
        // settings.
        EXPECT_EQ(have->prompt, u"");
        EXPECT_EQ(have->negativePrompt, u"");
        EXPECT_EQ(settingsOf(*have), c.want.settings);
    }
}

// The last manifest in the store is the active one, and the earlier ones describe ingredients. The
// same two manifests therefore give opposite results when their order is swapped.
TEST(ReadC2paManifestStore, OnlyTheActiveManifestCounts) {
    const Bytes generated = c2paManifest(
        "urn:c2pa:gen",
        {c2paCborBox("c2pa.actions.v2", c2paActions({{"c2pa.created", c2paAgent("gen", "1"), iptc("trainedAlgorithmicMedia")}}))},
        {});
    const Bytes camera = c2paManifest(
        "urn:c2pa:cam", {c2paCborBox("c2pa.actions.v2", c2paActions({{"c2pa.created", cborText("cam"), iptc("digitalCapture")}}))}, {});
    // These actions carry no source type at all, so the manifest gives nothing by itself and must
    // not borrow the one of the generated ingredient before it.
    const Bytes edited = c2paManifest(
        "urn:c2pa:edit",
        {c2paCborBox("c2pa.actions.v2", c2paActions({{"c2pa.opened", {}, ""}, {"c2pa.color_adjustments", {}, ""}}))}, {});
    EXPECT_EQ(narrow(readC2paProvenance(c2paStore({camera, generated}))->generator), "gen 1");
    EXPECT_FALSE(readC2paProvenance(c2paStore({generated, camera}))) << "a generated ingredient, a camera's active manifest";
    EXPECT_FALSE(readC2paProvenance(c2paStore({generated, edited}))) << "an editor's manifest names no source type";
    // A store without manifests is a well-formed box but has no active manifest to read.
    EXPECT_FALSE(readC2paProvenance(c2paStore({})));
}

TEST(ReadC2paManifestStore, CamerasEditorsAndBrokenStoresGiveNothing) {
    const Bytes actions =
        c2paActions({{"c2pa.created", c2paAgent("gpt-image", "2.0"), iptc("trainedAlgorithmicMedia")}});
    // The control for the cases below: this store is read, so a variant that differs from it in
    // one point is refused because of that point.
    const Bytes good = storeOf({c2paCborBox("c2pa.actions.v2", actions)}, {});
    ASSERT_TRUE(readC2paProvenance(good));

    // The same actions with their CBOR changed at one point.
    const auto withActionsCbor = [](const Bytes& cbor) { return storeOf({c2paCborBox("c2pa.actions.v2", cbor)}, {}); };
    // Indefinite-length maps are legal CBOR and the 0xFF appended here closes this one properly.
    // The refusal is thus a rule of the reader, not the effect of a damaged item.
    Bytes indefinite = actions;
    indefinite[0] = 0xBF;  // the map's count becomes "indefinite"
    indefinite.push_back(0xFF);
    // The box at the front stays as it was. Zeros bring the total to one byte more than
    // kMaxC2paStoreBytes.
    Bytes padded = good;
    padded.resize(kMaxC2paStoreBytes + 1, 0);
    Bytes length;  // the store's, one past the bytes
    appendU32(length, static_cast<std::uint32_t>(good.size() + 1), Order::Big);
    // The first four bytes of a box are its big-endian length, so the new length replaces them and
    // the rest is copied from byte 4 on. A store of 500 bytes would now claim 501.
    const Bytes lying = concat({length, Bytes(good.begin() + 4, good.end())});

    struct Case {
        const char* name;
        Bytes store;
    };
    // Two rules are easy to miss here. A source type must match as a whole term, so
    // "notTrainedAlgorithmicMedia" does not pass by its ending. A missing claim is accepted, as
    // the control shows, but a claim that is present and cannot be parsed voids the store even
    // beside good actions.
    const Case cases[] = {
        {"camera: digitalCapture", cameraStore()},
        {"an editor: no source type at all",
         withActionsCbor(c2paActions({{"c2pa.created", c2paAgent("Editor", "1"), ""}, {"c2pa.edited", {}, ""}}))},
        {"a source type that only ends like a generated one",
         withActionsCbor(c2paActions({{"c2pa.created", {}, iptc("notTrainedAlgorithmicMedia")}}))},
        {"actions not a list", withActionsCbor(cborMap({{"actions", cborText("c2pa.created")}}))},
        {"indefinite-length map", withActionsCbor(indefinite)},
        {"actions cut short", withActionsCbor(Bytes(actions.begin(), actions.end() - 3))},
        {"a byte after the CBOR item", withActionsCbor(concat({actions, {0x00}}))},
        {"a broken claim beside good actions",
         storeOf({c2paCborBox("c2pa.actions.v2", actions)}, c2paCborBox("c2pa.claim.v2", {0x7F}))},
        {"no actions assertion", storeOf({c2paCborBox("c2pa.hash.data", cborMap({}))}, {})},
        {"store not labelled c2pa", jumbfSuperbox("c2pa", "c2pb", {c2paManifest("urn:c2pa:x", {c2paCborBox("c2pa.actions.v2", actions)}, {})})},
        {"store length past the bytes", lying},
        {"store over 4 MiB", padded},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(readC2paProvenance(c.store));
    }
}

TEST(ReadC2paManifestStore, LooksAtTheFirst120Actions) {
    std::vector<C2paActionSpec> list;
    // Actions a0 to a129 have no source type. The generated one appended after them lands at index
    // 130, beyond the 120 that are looked at.
    for (int i = 0; i < 130; ++i) list.push_back({"a" + std::to_string(i), {}, ""});
    list.push_back({"c2pa.created", c2paAgent("late", ""), iptc("trainedAlgorithmicMedia")});
    EXPECT_FALSE(readC2paProvenance(storeOf({c2paCborBox("c2pa.actions.v2", c2paActions(list))}, {})))
        << "the only generated action lies past the limit";

    // Now a generated action stands at index 0 and moves the others up by one: a0 is at index 1
    // and a118 at index 119, the last one inside the limit.
    list.insert(list.begin(), {"c2pa.created", c2paAgent("early", ""), iptc("trainedAlgorithmicMedia")});
    const auto have = readC2paProvenance(storeOf({c2paCborBox("c2pa.actions.v2", c2paActions(list))}, {}));
    ASSERT_TRUE(have);
    const Settings settings = settingsOf(*have);
    // 120 action settings plus the source type and the signature make 122. The store has no claim,
    // so no claim generator setting is counted.
    ASSERT_EQ(settings.size(), kMaxC2paActions + 2);
    // Index 119 holds the last action that was read. Finding a118 there shows that the list was
    // cut at the limit rather than thinned out elsewhere.
    EXPECT_EQ(settings[kMaxC2paActions - 1], (std::pair<std::string, std::string>{"C2PA action", "a118"}));
}

}  // namespace
}  // namespace viewer
