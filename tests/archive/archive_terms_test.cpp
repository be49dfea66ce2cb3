// Every term the index is asked for finds exactly the images the exact rule
// finds, for texts the full-text tables hold awkwardly: a NUL, bytes of no
// UTF-8 sequence, a Windows name's lone surrogate, U+FFFE, a setting value
// longer than FTS5 keeps of a token.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "archive/archive_db.h"
#include "archive/archive_paths.h"
#include "archive/archive_search.h"
#include "archive/fts_texts.h"
#include "archive/match.h"
#include "archive/stored_record.h"
#include "tests/archive/archive_fixture.h"
#include "testing/test_support.h"

namespace viewer {
namespace {

using namespace std::string_literals;

const std::string kLong(40000, 'a');

struct Stored {
    std::string prompt;
    std::vector<std::pair<std::string, std::string>> settings;
    std::string name;
};

const Stored kImages[] = {
    {"abc\0defgh nul"s, {}, "nul.png"},
    {"ab\xff\xfe" "cd invalid", {}, "bytes\xff.png"},
    {"x\xED\xA0\x80yz surrogate", {}, "half\xED\xB0\x80.png"},
    {"p\xEF\xBF\xBEqr nonchar", {}, "u.png"},
    {"real \xEF\xBF\xBD here", {}, "replacement.png"},
    {"long one", {{"Key", kLong + "1"}}, "long1.png"},
    {"long two", {{"Key", kLong + "2"}}, "long2.png"},
    {"cut mark \xEE\x82\x80", {{"Key", "v\xEE\x82\x80"}}, "mark.png"},
    {"continuations", {}, "run\xC3\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80.png"},  // a lead byte and ten continuations
};

Query anyTerm(const std::string& text) { return Query{{QueryClause{{QueryTerm{TermField::Any, false, text, {}}}}}}; }
Query settingTerm(const std::string& key, const std::string& value) {
    return Query{{QueryClause{{QueryTerm{TermField::Setting, false, value, key}}}}};
}

// The character starts of a text as the matcher sees UTF-8 (a byte of no sequence is one).
std::vector<std::size_t> starts(const std::string& text) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) out.push_back(i);
    }
    out.push_back(text.size());
    return out;
}

TEST(ArchiveTerms, EveryTermFindsExactlyWhatTheExactRuleFinds) {
    test::TempDir dir;
    ArchiveDb archive = openArchiveForIndex(test::archivePath(dir.path() / "archive.sqlite"), nullptr);
    std::vector<SearchFields> all;
    std::vector<PreparedImage> images;
    for (const Stored& stored : kImages) {
        SearchFields fields;
        fields.hasInfo = true;
        fields.path = test::archivePath(dir.path() / "pics") + kPathSeparator + stored.name;
        fields.prompt = stored.prompt;
        fields.settings = stored.settings;
        PreparedImage image;
        image.path = fields.path;
        image.size = 1;
        image.mtime = static_cast<std::int64_t>(images.size());
        image.fields = encodeSearchFields(fields);
        image.texts = packStoredTexts(std::nullopt, "x");
        image.fts = ftsTextsOf(fields);
        images.push_back(std::move(image));
        all.push_back(std::move(fields));
    }
    WriteCounts counts;
    writeImages(archive, images, {}, counts);

    std::vector<Query> queries;
    // Every piece of one to five characters of every text, and the texts whole.
    for (const Stored& stored : kImages) {
        for (const std::string& text : {stored.prompt, stored.name}) {
            const std::vector<std::size_t> at = starts(text);
            for (std::size_t a = 0; a + 1 < at.size(); ++a) {
                for (std::size_t n = 1; n <= 5 && a + n < at.size(); ++n) {
                    const std::string piece = text.substr(at[a], at[a + n] - at[a]);
                    // No one types a NUL: a query never holds one.
                    if (piece.find('\0') == std::string::npos) queries.push_back(anyTerm(piece));
                }
            }
            if (text.find('\0') == std::string::npos) queries.push_back(anyTerm(text));
        }
        for (const auto& [key, value] : stored.settings) queries.push_back(settingTerm(key, value));
    }
    // What no text holds, though SQLite would read some of them as held.
    for (const std::string& absent : {"\xEF\xBF\xBD"s, "b\xEF\xBF\xBD"s, "\xEF\xBF\xBD\xEF\xBF\xBD"s, "x\xEF\xBF\xBDy"s, "\xC2\x80"s}) {
        queries.push_back(anyTerm(absent));
    }
    queries.push_back(settingTerm("key", kLong + "3"));
    queries.push_back(settingTerm("key", kLong));
    queries.push_back(settingTerm("key", "v"));

    std::size_t found = 0;
    for (const Query& query : queries) {
        const QueryTerm& term = query.allOf[0].anyOf[0];
        SCOPED_TRACE(testing::PrintToString(term.text.substr(0, 40)));
        std::set<std::string> expected;
        for (const SearchFields& fields : all) {
            if (queryMatches(query, fields)) expected.insert(fields.path);
        }
        std::set<std::string> actual;
        for (const SearchHit& hit : searchArchive(archive, query, {}).hits) actual.insert(hit.path);
        EXPECT_EQ(actual, expected);
        found += !expected.empty();
    }
    EXPECT_GT(found, queries.size() / 2);  // the model found most terms: the comparison compared answers
}

// The full-text texts of this derivation version, pinned: deletes derive them
// again from the stored fields, which is sound only while the same version
// derives the same texts. A change of ftsTextsOf must raise
// kFtsDerivationVersion (an index of the older one is then made again) and
// record the new digest here.
TEST(ArchiveTerms, TheDerivationOfThisVersionIsPinned) {
    const std::pair<std::int64_t, std::uint64_t> kPinned[] = {{2, 4759352604024065618ull}};
    std::uint64_t digest = 14695981039346656037ull;  // FNV-1a
    auto add = [&](std::string_view bytes) {
        for (const char c : bytes) digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        digest = (digest ^ 0xFF) * 1099511628211ull;
    };
    for (const Stored& stored : kImages) {
        SearchFields fields;
        fields.hasInfo = true;
        fields.path = "/pics/" + stored.name;
        fields.prompt = stored.prompt;
        fields.negative = "Lowres, BAD hands";
        fields.generator = "Stable Diffusion WebUI";
        fields.sourceTexts = {"Hires Prompt", "猫耳 夜桜"};
        fields.settings = stored.settings;
        fields.settings.emplace_back("Steps", "28");
        const FtsTexts texts = ftsTextsOf(fields);
        add(texts.gram3);
        add(texts.gram12);
        add(texts.setting);
    }
    bool pinned = false;
    for (const auto& [version, expected] : kPinned) {
        if (version != kFtsDerivationVersion) continue;
        pinned = true;
        EXPECT_EQ(digest, expected) << "ftsTextsOf changed: raise kFtsDerivationVersion and pin " << digest;
    }
    EXPECT_TRUE(pinned) << "no digest pinned for version " << kFtsDerivationVersion << ": pin " << digest;
}

#ifndef _WIN32
// A name that is not UTF-8 is printed by --search --json and --csv as
// tarnwick-info --json prints it: U+FFFD for each byte of no sequence, not read
// as Latin-1 (the CSV cell is UTF-8 for a spreadsheet, so "\xe9" read as
// Latin-1 would show a name the file does not have).
TEST(ArchiveTerms, ANameThatIsNotUtf8IsPrintedAsTarnwickInfoPrintsIt) {
    test::TempDir dir;
    const std::string root = dir.path().string() + "/t";
    test::writeFile(root + "/\xff latin1 \xe9.png", test::webuiPng("silver", "", "Steps: 20"));
    const std::string db = dir.path().string() + "/archive.sqlite";
    ASSERT_EQ(test::runArchive({"--index", "--db", db, root}).code, 0);
    const std::string shown = root + "/\xEF\xBF\xBD latin1 \xEF\xBF\xBD.png";
    const struct {
        const char* option;
        std::string expected;
    } cases[] = {
        {"--json", "\"path\":\"" + shown + "\""},
        {"--csv", "\r\n" + shown + ","},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const test::CliRun run = test::runArchive({"--search", "--db", db, c.option, "silver"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
    }
}
#endif

}  // namespace
}  // namespace viewer
