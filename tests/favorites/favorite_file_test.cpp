/*
 * These tests pin down the text form of a favorite in both directions. A record becomes one line
 * of JSON, then UTF-8 bytes, and a document parsed together with its path becomes a record again.
 * The path matters because the favorite's name is not stored in the JSON but taken from the file
 * name. Refusals are checked by comparing what messageOf returns for a call with the expected
 * message, so the tests also fix which check comes first when a document has several faults. The
 * last test goes through real files in a temporary folder, up to the size limit.
 */
#include "favorites/favorite_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/text.h"
#include "core/units.h"
#include "tests/favorites/folder_contents.h"

namespace viewer {
namespace {

using test::messageOf;

// Must stay equal to the UTF-16 literals in stampedFavorite: the expected texts are built from
// this one, the record from those.
constexpr char kStamp[] = "2024-05-01T03:04:05Z";

// Overrides the origin type and label and both times from newFavorite, so that the expected bytes
// depend neither on those defaults nor on the clock. The kind is left alone, and the first test
// relies on it being "prompt".
Favorite stampedFavorite() {
    Favorite f = newFavorite();
    f.name = u"memo";
    f.originType.clear();
    f.originLabel.clear();
    f.created = u"2024-05-01T03:04:05Z";
    f.updated = u"2024-05-01T03:04:05Z";
    return f;
}

// Two steps can throw here, building the JSON and converting it to UTF-8. A test that expects a
// refusal does not tell which of them made it.
std::string fileBytes(const Favorite& f) { return toUtf8(favoriteToJson(f)); }

TEST(FavoriteToJson, EmptyPromptFavoriteIsOneLineOfFixedMembers) {
    // The record is named "memo", yet no name appears in the text. The last piece is an ordinary
    // literal because its \n must be a real line feed; in a raw string it would stay a backslash
    // and an n.
    const std::string want = std::string(R"({"version":1,"kind":"prompt","prompt":"","negative":"","origin":{"type":"","label":"","image":""},"created":")") +
                             kStamp + R"(","updated":")" + kStamp + "\"}\n";
    EXPECT_EQ(fileBytes(stampedFavorite()), want);
}

TEST(FavoriteToJson, WritesOnlyTheMembersOfItsKind) {
    Favorite f = stampedFavorite();
    // The members of the other kind are filled on purpose: left empty, a writer that wrongly
    // copied them would be harder to notice. Category, path and loadError below are set for the
    // same reason and must not reach the file either.
    f.prompt = u"unused prompt";
    f.negative = u"unused negative";
    f.text = u"whole";
    f.kind = u"full";
    f.originType = u"full";
    f.originLabel = u"生成情報全文";
    f.originImage = u"C:\\images\\a.png";
    f.category = u"people";
    f.path = u"C:\\fav\\people\\memo.json";
    f.loadError = u"never written";
    // Inside the raw string the doubled backslashes are literal: they are the JSON escape of the
    // single ones in originImage.
    const std::string want =
        std::string(R"({"version":1,"kind":"full","text":"whole","origin":{"type":"full","label":"生成情報全文","image":"C:\\images\\a.png"},"created":")") +
        kStamp + R"(","updated":")" + kStamp + "\"}\n";
    EXPECT_EQ(fileBytes(f), want);

    // Any kind but exactly "prompt" is written with "text" (validation refuses it before a save).
    f.kind = u"Prompt";
    EXPECT_NE(fileBytes(f).find(R"("kind":"Prompt","text":"whole")"), std::string::npos);
}

TEST(EscapeJsonString, EscapesExactlyTheControlCharactersQuoteAndBackslash) {
    struct Case {
        std::u16string text;
        std::u16string want;
    };
    const Case cases[] = {
        {u"", u"\"\""},
        {u"a\tb\rc\nd\"e\\f", u"\"a\\tb\\rc\\nd\\\"e\\\\f\""},
        {u"\u001B", u"\"\\u001b\""},
        {u"\b\f", u"\"\\u0008\\u000c\""},
        {u"\u001F", u"\"\\u001f\""},
        {std::u16string(1, u'\0'), u"\"\\u0000\""},
        {u"/ \u007F é 日本", u"\"/ \u007F é 日本\""},
        {u"\U0001F431", u"\"\U0001F431\""},
        {std::u16string(1, u'\xD800'), std::u16string(u"\"") + u'\xD800' + u"\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeJsonString(c.text), c.want);
    }
}

TEST(FavoriteToJson, NonAsciiIsWrittenAsUtf8AndALoneSurrogateIsRefused) {
    Favorite f = stampedFavorite();
    f.prompt = u"é日本\U0001F431";
    // The bytes are é (C3 A9), 日 (E6 97 A5), 本 (E6 9C AC) and U+1F431 (F0 9F 90 B1). The last is a
    // surrogate pair in UTF-16 and must become one four-byte sequence, not two of three bytes.
    EXPECT_NE(fileBytes(f).find("\"prompt\":\"\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x90\xB1\""), std::string::npos);

    f.prompt = u"cat ";
    f.prompt += u'\xD83D';  // high surrogate at the end
    EXPECT_EQ(messageOf([&] { fileBytes(f); }), kInvalidTextForSaveMessage);
    // The prompt is made valid again so that the low surrogate in the label is the only reason
    // left to refuse. This shows that the rule covers the origin members as well as the prompt.
    f.prompt = u"ok";
    f.originLabel = std::u16string(1, u'\xDC00');
    EXPECT_EQ(messageOf([&] { fileBytes(f); }), kInvalidTextForSaveMessage);
}

TEST(NormalizeLineEnds, RemovesOnlyTheCarriageReturnOfAPair) {
    EXPECT_EQ(normalizeLineEnds(u"a\r\nb\rc"), u"a\nb\rc");
    // The first \r is followed by another \r and stays, the second belongs to a pair and goes, and
    // the final one has nothing after it and stays. The result again holds a \r\n pair, so a
    // second pass would change the text further.
    EXPECT_EQ(normalizeLineEnds(u"\r\r\n\n\r"), u"\r\n\n\r");
    EXPECT_EQ(normalizeLineEnds(u""), u"");
    // Escaped the way the file holds it.
    EXPECT_EQ(escapeJsonString(normalizeLineEnds(u"a\r\nb\rc")), u"\"a\\nb\\rc\"");
}

TEST(UtcTimestamp, HasTheFixedTwentyCharacterForm) {
    using namespace std::chrono;
    const sys_seconds time = sys_days{2024y / 5 / 1} + 3h + 4min + 5s;
    EXPECT_EQ(utcTimestamp(time), u"2024-05-01T03:04:05Z");
    // Fractions of a second are cut off, not rounded: 5.999 s still prints as 05.
    EXPECT_EQ(utcTimestamp(time + 999ms), u"2024-05-01T03:04:05Z");
    EXPECT_EQ(utcTimestamp(sys_days{1999y / 12 / 31} + 23h + 59min + 59s), u"1999-12-31T23:59:59Z");

    // The current time has no fixed value to compare with, so only the length and the separators
    // are checked. The length is an ASSERT because the indexes below run up to 19.
    const std::u16string now = utcTimestampNow();
    ASSERT_EQ(now.size(), 20u);
    for (std::size_t i : {4u, 7u}) EXPECT_EQ(now[i], u'-');
    EXPECT_EQ(now[10], u'T');
    EXPECT_EQ(now[13], u':');
    EXPECT_EQ(now[16], u':');
    EXPECT_EQ(now[19], u'Z');
}

// A minimal readable document with one member replaced or added.
std::u16string promptDocument(const std::u16string& middle) {
    // The middle part lands between two complete members, so it must be empty or end with its own
    // comma. "c" and "u" as times are accepted by the reader, which therefore does not insist on
    // the timestamp form.
    return u"{\"version\":1,\"kind\":\"prompt\",\"prompt\":\"p\",\"negative\":\"n\"," + middle +
           u"\"origin\":{\"type\":\"manual\",\"label\":\"手入力\",\"image\":\"\"},\"created\":\"c\",\"updated\":\"u\"}";
}

TEST(ParseFavoriteFile, ReadsWhatTheWriterWrote) {
    Favorite f = newFavorite();
    f.name = u"x.y";
    // Mixes characters that are escaped (tab, quote, backslash, U+001B) with ones written raw
    // (slash, accented and Japanese letters, a surrogate pair), so that writer and reader must
    // agree on both.
    f.prompt = u"tab\tquote\"back\\slash/ é日本\U0001F431 \u001B";
    f.negative = u"lone\rcr";
    f.originImage = u"C:\\a.png";
    f.created = u"2024-05-01T03:04:05Z";
    f.updated = u"2024-06-01T00:00:00Z";
    const Favorite read = parseFavoriteFile(favoriteToJson(f), u"C:\\fav\\people\\x.y.json");
    EXPECT_EQ(read.path, u"C:\\fav\\people\\x.y.json");
    // Only the final .json is removed; the inner dot belongs to the name.
    EXPECT_EQ(read.name, u"x.y");
    // The path has a "people" folder, but the parser leaves the category empty: a caller that
    // needs it must set it.
    EXPECT_EQ(read.category, u"");
    EXPECT_EQ(read.kind, f.kind);
    EXPECT_EQ(read.prompt, f.prompt);
    EXPECT_EQ(read.negative, f.negative);
    EXPECT_EQ(read.originType, f.originType);
    EXPECT_EQ(read.originLabel, f.originLabel);
    EXPECT_EQ(read.originImage, f.originImage);
    EXPECT_EQ(read.created, f.created);
    EXPECT_EQ(read.updated, f.updated);
    EXPECT_TRUE(read.loadError.empty());
    EXPECT_FALSE(read.isOldTemplate);
}

TEST(ParseFavoriteFile, TakesTheNameFromEitherSeparator) {
    const std::u16string document = promptDocument(u"");
    EXPECT_EQ(parseFavoriteFile(document, u"dir/memo.json").name, u"memo");
    // The extension is matched without regard to case here, and only the last one is dropped.
    EXPECT_EQ(parseFavoriteFile(document, u"C:\\fav\\a.b.c.JSON").name, u"a.b.c");
    EXPECT_EQ(messageOf([&] { parseFavoriteFile(document, u"C:\\fav\\" + std::u16string(101, u'n') + u".json"); }),
              kInvalidNameMessage);
    // 100 units is the longest accepted name; the 101 above is the first one refused. "con" below
    // is refused as a reserved Windows device name, although its characters are ordinary.
    EXPECT_EQ(parseFavoriteFile(document, u"C:\\fav\\" + std::u16string(100, u'n') + u".json").name.size(), 100u);
    EXPECT_EQ(messageOf([&] { parseFavoriteFile(document, u"C:\\fav\\con.json"); }), kInvalidNameMessage);
}

struct ReadCase {
    const char* label;
    std::u16string text;
    const char* message;  // nullptr: readable
};

TEST(ParseFavoriteFile, RefusesEachBrokenShapeWithItsMessage) {
    // These fragments carry no outer commas, so each row that uses them supplies its own
    // separators.
    const std::u16string origin = u"\"origin\":{\"type\":\"t\",\"label\":\"l\",\"image\":\"\"}";
    const std::u16string stamps = u"\"created\":\"c\",\"updated\":\"u\"";
    // The expected messages fix the order of the checks. Bad syntax or a wrong version comes
    // first, and the version must be written exactly as 1, so 1.0 and 1e0 fail despite being equal
    // in value. Next come the kind and its body members, then the origin, and the validation of
    // kind and lengths comes last. That is why "Prompt" without text reports a missing member,
    // while "Prompt" with text gets as far as the invalid kind message. The two length rows are
    // one unit over their limits, 513 and 4 Mi + 1.
    const ReadCase cases[] = {
        {"minimal prompt", promptDocument(u""), nullptr},
        {"trailing whitespace", promptDocument(u"") + u" \t\r\n", nullptr},
        {"empty text", u"", kUnreadableFavoriteMessage},
        {"not JSON", u"version: 1", kUnreadableFavoriteMessage},
        {"array", u"[1]", kUnreadableFavoriteMessage},
        {"second value", promptDocument(u"") + u"{}", kUnreadableFavoriteMessage},
        {"byte-order mark", u"\uFEFF" + promptDocument(u""), kUnreadableFavoriteMessage},
        {"no version", u"{\"kind\":\"full\",\"text\":\"t\"," + origin + u"," + stamps + u"}", kUnreadableFavoriteMessage},
        {"version 1.0", u"{\"version\":1.0,\"kind\":\"full\",\"text\":\"t\"," + origin + u"," + stamps + u"}", kUnreadableFavoriteMessage},
        {"version 01", u"{\"version\":01,\"kind\":\"full\",\"text\":\"t\"," + origin + u"," + stamps + u"}", kUnreadableFavoriteMessage},
        {"version 1e0", u"{\"version\":1e0,\"kind\":\"full\",\"text\":\"t\"," + origin + u"," + stamps + u"}", kUnreadableFavoriteMessage},
        {"version string", u"{\"version\":\"1\",\"kind\":\"full\",\"text\":\"t\"," + origin + u"," + stamps + u"}", kUnreadableFavoriteMessage},
        {"version 2", u"{\"version\":2,\"kind\":\"full\",\"text\":\"t\"," + origin + u"," + stamps + u"}", kUnreadableFavoriteMessage},
        {"first version counts (1 then 2)", u"{\"version\":1,\"version\":2,\"kind\":\"full\",\"text\":\"t\"," + origin + u"," + stamps + u"}", nullptr},
        {"first version counts (2 then 1)", u"{\"version\":2,\"version\":1,\"kind\":\"full\",\"text\":\"t\"," + origin + u"," + stamps + u"}", kUnreadableFavoriteMessage},
        {"version checked before members", u"{\"version\":2}", kUnreadableFavoriteMessage},
        {"no kind", u"{\"version\":1,\"text\":\"t\"," + origin + u"," + stamps + u"}", kInvalidFavoriteMemberMessage},
        {"kind number", u"{\"version\":1,\"kind\":1,\"text\":\"t\"," + origin + u"," + stamps + u"}", kInvalidFavoriteMemberMessage},
        {"full without prompt and negative", u"{\"version\":1,\"kind\":\"full\",\"text\":\"t\"," + origin + u"," + stamps + u"}", nullptr},
        {"full without text", u"{\"version\":1,\"kind\":\"full\",\"prompt\":\"p\",\"negative\":\"n\"," + origin + u"," + stamps + u"}", kInvalidFavoriteMemberMessage},
        {"prompt without negative", u"{\"version\":1,\"kind\":\"prompt\",\"prompt\":\"p\"," + origin + u"," + stamps + u"}", kInvalidFavoriteMemberMessage},
        {"prompt with a null negative", u"{\"version\":1,\"kind\":\"prompt\",\"prompt\":\"p\",\"negative\":null," + origin + u"," + stamps + u"}", kInvalidFavoriteMemberMessage},
        {"members checked before origin", u"{\"version\":1,\"kind\":\"prompt\",\"prompt\":\"p\",\"origin\":\"x\"," + stamps + u"}", kInvalidFavoriteMemberMessage},
        {"origin a string", u"{\"version\":1,\"kind\":\"full\",\"text\":\"t\",\"origin\":\"manual\"," + stamps + u"}", kMissingOriginMessage},
        {"origin missing", u"{\"version\":1,\"kind\":\"full\",\"text\":\"t\"," + stamps + u"}", kMissingOriginMessage},
        {"origin without image", u"{\"version\":1,\"kind\":\"full\",\"text\":\"t\",\"origin\":{\"type\":\"t\",\"label\":\"l\"}," + stamps + u"}", kInvalidFavoriteMemberMessage},
        {"origin type a number", u"{\"version\":1,\"kind\":\"full\",\"text\":\"t\",\"origin\":{\"type\":1,\"label\":\"l\",\"image\":\"\"}," + stamps + u"}", kInvalidFavoriteMemberMessage},
        {"no created", u"{\"version\":1,\"kind\":\"full\",\"text\":\"t\"," + origin + u",\"updated\":\"u\"}", kInvalidFavoriteMemberMessage},
        {"updated a number", u"{\"version\":1,\"kind\":\"full\",\"text\":\"t\"," + origin + u",\"created\":\"c\",\"updated\":5}", kInvalidFavoriteMemberMessage},
        {"kind Prompt without text", u"{\"version\":1,\"kind\":\"Prompt\",\"prompt\":\"p\",\"negative\":\"n\"," + origin + u"," + stamps + u"}", kInvalidFavoriteMemberMessage},
        {"kind Prompt with text", u"{\"version\":1,\"kind\":\"Prompt\",\"text\":\"t\"," + origin + u"," + stamps + u"}", kInvalidKindMessage},
        {"keys are case-sensitive", u"{\"version\":1,\"Kind\":\"full\",\"text\":\"t\"," + origin + u"," + stamps + u"}", kInvalidFavoriteMemberMessage},
        {"origin label over 512", u"{\"version\":1,\"kind\":\"full\",\"text\":\"t\",\"origin\":{\"type\":\"t\",\"label\":\"" + std::u16string(513, u'l') + u"\",\"image\":\"\"}," + stamps + u"}", kOriginTooLongMessage},
        {"body over 4 Mi", u"{\"version\":1,\"kind\":\"full\",\"text\":\"" + std::u16string(4 * kMiB + 1, u't') + u"\"," + origin + u"," + stamps + u"}", kBodyTooLongMessage},
    };
    for (const ReadCase& c : cases) {
        if (c.message) {
            EXPECT_EQ(messageOf([&] { parseFavoriteFile(c.text, u"C:\\fav\\memo.json"); }), c.message) << c.label;
        } else {
            EXPECT_NO_THROW(parseFavoriteFile(c.text, u"C:\\fav\\memo.json")) << c.label;
        }
    }
}

TEST(ParseFavoriteFile, UsesTheFirstOfDuplicateMembersAndIgnoresUnknownOnes) {
    // The document has no prompt or negative member, so if the second kind won, parsing would fail
    // instead of returning the text.
    const std::u16string text =
        u"{\"extra\":[1,{\"a\":null}],\"version\":1,\"kind\":\"full\",\"kind\":\"prompt\",\"text\":\"first\",\"text\":\"second\","
        u"\"origin\":{\"type\":\"t\",\"label\":\"l\",\"image\":\"i\",\"more\":true},\"created\":\"c\",\"updated\":\"u\"}";
    const Favorite f = parseFavoriteFile(text, u"C:\\fav\\memo.json");
    EXPECT_EQ(f.kind, u"full");
    EXPECT_EQ(f.text, u"first");
    EXPECT_EQ(f.prompt, u"");
    // The next save writes only the known members.
    EXPECT_EQ(favoriteToJson(f).find(u"extra"), std::u16string::npos);
}

TEST(ReadFavoriteFile, LoadsFromDiskWithinSixtyFourMebibytes) {
    test::TempDir folder;
    // The label in the document is not ASCII, so it has to be encoded before it is written as
    // bytes.
    const std::string document = toUtf8(promptDocument(u""));
    test::writeBytes(folder.path() / "memo.json", document);
    EXPECT_EQ(readFavoriteFile(folder.file(u"memo.json")).prompt, u"p");

    EXPECT_EQ(messageOf([&] { readFavoriteFile(folder.file(u"missing.json")); }),
              "ファイルを開けません。場所とアクセス権を確認してください。");

    // Exactly at the limit: the document padded with the whitespace the reader allows after it.
    std::string padded = document;
    padded.resize(kMaxFavoriteFileBytes, ' ');
    test::writeBytes(folder.path() / "limit.json", padded);
    // The name comes from the file name, so this also shows that the padded document was parsed to
    // the end and not just let through by its size.
    EXPECT_EQ(readFavoriteFile(folder.file(u"limit.json")).name, u"limit");

    // One byte more is refused by size, before anything is parsed.
    padded += ' ';
    test::writeBytes(folder.path() / "over.json", padded);
    EXPECT_EQ(messageOf([&] { readFavoriteFile(folder.file(u"over.json")); }),
              "ファイルが読み取り上限を超えています。画像は128MBまでです。");

    // A UTF-8 byte-order mark becomes U+FEFF, which is no JSON.
    test::writeBytes(folder.path() / "bom.json", "\xEF\xBB\xBF" + document);
    EXPECT_EQ(messageOf([&] { readFavoriteFile(folder.file(u"bom.json")); }), kUnreadableFavoriteMessage);
}

}  // namespace
}  // namespace viewer
