// The exact rule: which texts of an image each kind of term looks at, and
// how letters compare.
#include <gtest/gtest.h>

#include <string>

#include "archive/match.h"
#include "archive/query.h"
#include "archive/wtf8.h"

namespace viewer {
namespace {

SearchFields sampleImage() {
    SearchFields f;
    f.hasInfo = true;
    f.path = "/home/u/Pictures/2024/Silver_Knight 夜桜.png";
    f.prompt = "masterpiece, 1girl, Silver_Armor, cat ears, (smile:1.2), <lora:detail:0.8>, 猫耳";
    f.negative = "lowres, bad anatomy";
    f.generator = "Stable Diffusion WebUI";
    f.sourceTexts = {"__hair__ girl, {red|blue} eyes", "hires only text"};
    f.settings = {{"Steps", "28"}, {"Sampler", "DPM++ 2M"}, {"CFG scale", "7"}, {"Seed", "1234"},
                  {"Model", "animeMix_v3"}, {"seed", "999"}, {"width", "512"}, {"height", "768"}};
    return f;
}

struct MatchCase {
    const char16_t* query;
    bool matches;
};

TEST(QueryMatch, EachTermLooksWhereItShould) {
    const SearchFields image = sampleImage();
    const MatchCase cases[] = {
        // Bare terms: prompt, negative, prompt sources, generator, setting values, file name.
        {u"silver", true},              // Silver_Armor: A-Z in either case
        {u"SILVER_armor", true},
        {u"cat ears", true},            // two words, both present
        {u"\"cat ears\"", true},        // the phrase
        {u"\"ears cat\"", false},
        {u"bad anatomy", true},
        {u"{red|blue}", true},          // a template source
        {u"hires only", true},
        {u"webui", true},               // the generator
        {u"animemix", true},            // a setting value
        {u"DPM++", true},
        {u"knight", true},              // the file name
        {u"pictures", false},           // a folder of the path is not the file name
        {u"steps", false},              // keys are not values
        {u"(smile:1.2)", true},         // colons and brackets are text
        {u"<lora:detail:0.8>", true},
        {u"猫耳", true},
        {u"猫", true},                  // one character
        {u"夜桜", true},                // two, in the file name
        {u"1g", true},
        {u"z", false},
        {u"ä", false},
        // Fields look only at their own text.
        {u"prompt:silver", true},
        {u"prompt:lowres", false},
        {u"negative:lowres", true},
        {u"negative:silver", false},
        {u"generator:diffusion", true},
        {u"generator:silver", false},
        {u"prompt:hires", false},       // prompt: is the information's own prompt, not the sources
        {u"path:pictures/2024", true},
        {u"path:/home/u", true},
        {u"path:28", false},
        {u"prompt:\"cat ears\"", true},
        // Settings: key and value equal, A-Z folded; repeats all count.
        {u"seed=1234", true},
        {u"SEED=999", true},
        {u"seed=12", false},            // whole values only
        {u"see=1234", false},
        {u"steps=28", true},
        {u"sampler=\"dpm++ 2m\"", true},
        {u"Sampler=DPM++", false},
        {u"\"CFG scale\"=7", true},
        {u"\"cfg  scale\"=7", false},
        {u"-seed=1234", false},
        {u"-seed=5", true},
        // Exclusion, OR and their binding.
        {u"-lowres", false},
        {u"-watermark", true},
        {u"silver -watermark", true},
        {u"silver -lowres", false},
        {u"nothing OR silver", true},
        {u"nothing OR absent", false},
        {u"silver nothing OR absent", false},   // x AND (a OR b)
        {u"absent silver OR nothing", false},
        {u"-lowres OR silver", true},           // (not lowres) OR silver
        {u"-lowres OR absent", false},
        {u"-prompt:silver OR negative:lowres", true},
        // Query syntax of the store is only text here.
        {u"\"silver*\"", false},
        {u"NEAR(silver", false},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(toWtf8(c.query));
        EXPECT_EQ(queryMatches(parseQuery(c.query), image), c.matches);
    }
}

TEST(QueryMatch, ValueTermsLookAtTheImagesValues) {
    const SearchFields image = sampleImage();
    const MatchCase cases[] = {
        {u"model:anime", true},
        {u"model:ANIMEMIX_V3", true},
        {u"model:dpm", false},              // a sampler is not a model
        {u"sampler:\"dpm++ 2\"", true},
        {u"sampler:euler", false},
        {u"lora:detail", true},              // from <lora:detail:0.8>
        {u"lora:0.8", false},                // the weight is not the name
        {u"tag:\"cat ears\"", true},
        {u"tag:smile", true},                // (smile:1.2) read as the tag smile
        {u"tag:1.2", false},
        {u"tag:lora", false},                // LoRA references are not tags
        {u"tag:lowres", false},              // the negative's tags are not the prompt's
        {u"tag:猫", true},
        {u"size:512x768", true},             // width x height when there is no Size setting
        {u"size:768x512", false},
        {u"has:info", true},
        {u"has:negative", true},
        {u"has:lora", true},
        {u"has:error", false},
        {u"-has:info", false},
        {u"-has:error", true},
        // Numbers: the key equal, the value in range; every repeat counts.
        {u"steps=28..", true},
        {u"steps=29..", false},
        {u"steps=..28", true},
        {u"steps=20..27", false},
        {u"steps>28", false},
        {u"steps>=28", true},
        {u"steps<28.5", true},
        {u"\"CFG scale\"=6.5..7", true},
        {u"\"cfg scale\"<7", false},
        {u"seed=1000..1500", true},          // 1234
        {u"seed=..999", true},               // the second seed
        {u"seed=1000..1200", false},
        {u"sampler=0..", false},             // a value that is not a number never matches
        {u"-steps=30..", true},
        {u"cfg=1..10", false},               // the key must be equal, not contained
        {u"model:anime steps=20..30 -has:error", true},
        {u"lora:nothing OR tag:masterpiece", true},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(toWtf8(c.query));
        EXPECT_EQ(queryMatches(parseQuery(c.query), image), c.matches);
    }
    // Without information an image has no values; unreadable, it has has:error.
    const SearchFields broken = searchFieldsOf("/pics/broken.png", std::nullopt);
    const ImageValues brokenValues = imageValuesOf(broken, "", true);
    EXPECT_TRUE(queryMatches(parseQuery(u"has:error -has:info"), viewOf(broken), brokenValues));
    EXPECT_FALSE(queryMatches(parseQuery(u"steps=..100"), viewOf(broken), brokenValues));
}

TEST(QueryMatch, OnlyAsciiLettersFold) {
    SearchFields f;
    f.path = "/x/a.png";
    f.prompt = "Ärger ÉCOLE Ｓｉｌｖｅｒ İstanbul";
    const MatchCase cases[] = {
        {u"ärger", false}, {u"Ärger", true}, {u"école", false}, {u"ÉCOLE", true}, {u"École", true},
        {u"ｓｉｌｖｅｒ", false}, {u"Ｓｉｌｖｅｒ", true}, {u"istanbul", false}, {u"İSTANBUL", true},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(toWtf8(c.query));
        EXPECT_EQ(queryMatches(parseQuery(c.query), f), c.matches);
    }
}

TEST(QueryMatch, UnreadableImageIsFoundByNameOnly) {
    SearchFields f = searchFieldsOf("/pics/broken_cat.png", std::nullopt);
    EXPECT_TRUE(queryMatches(parseQuery(u"broken"), f));
    EXPECT_TRUE(queryMatches(parseQuery(u"path:pics"), f));
    EXPECT_FALSE(queryMatches(parseQuery(u"pics"), f));
    EXPECT_TRUE(queryMatches(parseQuery(u"-prompt:cat"), f));
}

TEST(SearchFieldsCoding, RoundTripsAndRefusesDamage) {
    const SearchFields image = sampleImage();
    const std::string bytes = encodeSearchFields(image);
    const SearchFields back = decodeSearchFields(bytes);
    EXPECT_EQ(back.path, image.path);
    EXPECT_EQ(back.prompt, image.prompt);
    EXPECT_EQ(back.sourceTexts, image.sourceTexts);
    EXPECT_EQ(back.settings, image.settings);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        EXPECT_THROW(decodeSearchFields(std::string_view(bytes).substr(0, cut)), std::runtime_error) << cut;
    }
    EXPECT_THROW(decodeSearchFields(bytes + "x"), std::runtime_error);
    EXPECT_THROW(decodeSearchFields(std::string(12, '\xff')), std::runtime_error);
}

TEST(Wtf8, KeepsEveryUtf16Text) {
    const std::u16string texts[] = {
        u"plain", u"猫耳", u"😀 emoji", {char16_t(0xD83D)}, {char16_t(0xDE00), u'x'}, {u'a', char16_t(0xDBFF), char16_t(0xD800)},
    };
    for (const std::u16string& text : texts) EXPECT_EQ(fromWtf8(toWtf8(text)), text);
    EXPECT_EQ(toWtf8(u"😀"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(codePointCount(toWtf8(u"猫耳😀a")), 4u);
}

}  // namespace
}  // namespace viewer
