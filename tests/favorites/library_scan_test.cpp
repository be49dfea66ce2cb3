/*
 * Builds small favorites and templates folders on disk, runs scanLibrary on them and compares the
 * returned list with what the rules allow: which names count, in which order, with which fields
 * and messages, and up to how many entries. Expected order comes from a separate walk with the
 * Win32 find functions, since the order depends on the file system. Tests that check fields
 * therefore look entries up by name instead of by index. The two link tests read folders prepared
 * outside the program and skip when those are not available.
 */
#include "favorites/library_scan.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text.h"
#include "core/units.h"
#include "favorites/favorite_file.h"
#include "favorites/win32_files.h"
#include "core/windows_path.h"
#include "link_fixture.h"
#include "tests/favorites/folder_contents.h"

namespace viewer {
namespace {

using test::fixturePath;
using test::writeBytes;
namespace fs = std::filesystem;

// Spelled out here, while the other expected messages come from named constants, so a change of
// wording in the reader has to be repeated here.
constexpr char kTooLargeMessage[] = "ファイルが読み取り上限を超えています。画像は128MBまでです。";

// The prompt is pasted in unescaped, so callers must pass text without quotes, backslashes or
// control characters, or the file stops being valid JSON.
std::string favoriteJson(const std::string& prompt) {
    return R"({"version":1,"kind":"prompt","prompt":")" + prompt +
           R"(","negative":"","origin":{"type":"manual","label":"手入力","image":""},"created":"c","updated":"u"})" "\n";
}

// File names of a folder in the order the file system lists them, which is
// the order the scan must keep.
std::vector<std::u16string> listingOrder(const std::u16string& folder) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW entry{};
    HANDLE find = FindFirstFileW(wide(folder + u"\\*"), &entry);
    // A folder that cannot be opened gives an empty list, so the caller's comparison shows the
    // problem instead of this helper.
    if (find == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already filled the first entry, so it must be handled before
    // FindNextFileW overwrites it.
    do {
        const std::u16string name = fromWide(entry.cFileName);
        // Without this filter the category loop below would take "." for a category and expect the
        // top-level favorites a second time.
        if (name != u"." && name != u"..") names.push_back(name);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
}

// Windows file names cannot contain "|", so the joined text cannot confuse category and name. A
// top-level favorite has an empty category and gives "|a".
std::vector<std::u16string> namesOf(const std::vector<Favorite>& list) {
    std::vector<std::u16string> names;
    for (const Favorite& f : list) names.push_back(f.category + u"|" + f.name);
    return names;
}

TEST(ScanLibrary, MissingFoldersGiveWhatIsThere) {
    test::TempDir folder;
    const std::u16string favorites = folder.file(u"favorites");
    const std::u16string templates = folder.file(u"templates");
    // Neither folder has been created yet, and the next call passes empty paths; both must give an
    // empty list, not an error.
    EXPECT_TRUE(scanLibrary(favorites, templates).empty());
    EXPECT_TRUE(scanLibrary(u"", u"").empty());

    writeBytes(folder.path() / "templates" / "t.txt", "template");
    std::vector<Favorite> list = scanLibrary(favorites, templates);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].isOldTemplate);

    writeBytes(folder.path() / "favorites" / "memo.json", favoriteJson("p"));
    // Now the other side is absent: a missing templates folder must not hide the favorites.
    list = scanLibrary(favorites, folder.file(u"no-templates"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, u"memo");
    EXPECT_FALSE(list[0].isOldTemplate);
}

TEST(ScanLibrary, ListsTopLevelThenEachCategoryThenTemplatesInListingOrder) {
    test::TempDir folder;
    const fs::path fav = folder.path() / "favorites";
    const fs::path tpl = folder.path() / "templates";
    // Written out of alphabetical order, so a scan that sorts by name fails wherever the file
    // system lists files differently.
    for (const char* name : {"b.json", "a.json", "c.json"}) writeBytes(fav / name, favoriteJson(name));
    writeBytes(fav / "Upper.JSON", favoriteJson("upper"));
    // A name that is all extension has no stem to show and is left out; the expected count of four
    // top-level entries relies on that.
    writeBytes(fav / ".json", favoriteJson("no stem"));
    writeBytes(fav / "notes.txt", "not a favorite");
    // The name contains ".json", but its extension is ".tmp-12-3", so a search for the text
    // instead of the extension would wrongly list it.
    writeBytes(fav / "memo.json.tmp-12-3", favoriteJson("leftover of a crash"));
    writeBytes(fav / "zeta" / "z.json", favoriteJson("z"));
    writeBytes(fav / "people" / "p2.json", favoriteJson("p2"));
    writeBytes(fav / "people" / "p1.json", favoriteJson("p1"));
    writeBytes(fav / "people" / "2024" / "deep.json", favoriteJson("too deep"));
    // A user's category may share its name with the one given to old templates. The checks at the
    // end make sure that isOldTemplate follows the source folder, not the category name.
    writeBytes(fav / fs::path(u"旧テンプレ（txt）") / "same-category.json", favoriteJson("same"));
    fs::create_directories(fav / "empty");
    writeBytes(tpl / "one.txt", "1");
    writeBytes(tpl / "TWO.TXT", "2");
    writeBytes(tpl / "skip.json", favoriteJson("not a template"));
    writeBytes(tpl / "sub" / "nested.txt", "not visited");

    const std::vector<Favorite> list = scanLibrary(folder.file(u"favorites"), folder.file(u"templates"));

    // Ten entries are expected: b, a, c and Upper at the top, z, p1 and p2, same-category, then
    // one and TWO.
    std::vector<std::u16string> want;
    // Extensions match without regard to ASCII case: "J" (74) plus 32 is "j" (106), so ".JSON"
    // equals ".json".
    auto wanted = [](const std::u16string& name, const std::u16string& extension) {
        const std::u16string ext = pathExtension(name);
        std::u16string lower = ext;
        for (char16_t& c : lower) {
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        }
        return lower == extension;
    };
    for (const std::u16string& name : listingOrder(folder.file(u"favorites"))) {
        if (wanted(name, u".json")) want.push_back(std::u16string(u"|").append(pathStem(name)));
    }
    // The same folder is walked a second time because all top-level files come before the first
    // category, even where the listing mixes files and folders.
    for (const std::u16string& category : listingOrder(folder.file(u"favorites"))) {
        if (!fs::is_directory(fav / fs::path(category))) continue;
        for (const std::u16string& name : listingOrder(folder.file(u"favorites/" + category))) {
            if (wanted(name, u".json")) want.push_back(category + u"|" + pathStem(name));
        }
    }
    for (const std::u16string& name : listingOrder(folder.file(u"templates"))) {
        if (wanted(name, u".txt")) want.push_back(std::u16string(kOldTemplateCategory) + u"|" + pathStem(name));
    }
    EXPECT_EQ(namesOf(list), want);
    // What the rules leave out, written out so the order check cannot hide it.
    EXPECT_EQ(want.size(), 4u + 1u + 2u + 1u + 2u);

    for (const Favorite& f : list) {
        if (f.name == u"Upper") {
            EXPECT_EQ(f.path, folder.file(u"favorites/Upper.JSON"));
            EXPECT_EQ(f.prompt, u"upper");
            EXPECT_TRUE(f.loadError.empty());
        }
        if (f.name == u"p1") {
            EXPECT_EQ(f.path, folder.file(u"favorites/people/p1.json"));
        }
        if (f.name == u"same-category") {
            EXPECT_EQ(f.category, kOldTemplateCategory);
            EXPECT_FALSE(f.isOldTemplate);
        }
    }
}

TEST(ScanLibrary, ListsUnreadableFilesWithTheirMessage) {
    test::TempDir folder;
    const fs::path fav = folder.path() / "favorites";
    writeBytes(fav / "people" / "broken.json", "{not json");
    // Well-formed JSON with a version other than 1 gets the same message as text that is not JSON
    // at all.
    writeBytes(fav / "old.json", R"({"version":2})");
    // The version is right but members such as "origin" are absent, which gives the separate
    // message about an invalid member.
    writeBytes(fav / "weird.json", R"({"version":1,"kind":"prompt","prompt":"p"})");
    const std::vector<Favorite> list = scanLibrary(folder.file(u"favorites"), u"");
    ASSERT_EQ(list.size(), 3u);
    for (const Favorite& f : list) {
        EXPECT_EQ(f.kind, u"prompt");
        EXPECT_EQ(f.originType, u"manual");
        EXPECT_EQ(f.originLabel, u"手入力");
        // weird.json does hold the prompt "p", so this also proves that a rejected file leaves no
        // half-loaded fields behind.
        EXPECT_TRUE(f.prompt.empty());
        EXPECT_FALSE(f.isOldTemplate);
        if (f.name == u"broken") {
            EXPECT_EQ(f.category, u"people");
            EXPECT_EQ(f.path, folder.file(u"favorites/people/broken.json"));
            EXPECT_EQ(f.loadError, toWide(std::string_view(kUnreadableFavoriteMessage)));
        } else if (f.name == u"old") {
            EXPECT_EQ(f.loadError, toWide(std::string_view(kUnreadableFavoriteMessage)));
        } else {
            EXPECT_EQ(f.name, u"weird");
            EXPECT_EQ(f.loadError, toWide(std::string_view(kInvalidFavoriteMemberMessage)));
        }
    }
}

TEST(ScanLibrary, ReadsOldTemplatesAsFullTextsWithoutChangingThem) {
    test::TempDir folder;
    const fs::path tpl = folder.path() / "templates";
    // "猫" in Shift_JIS is 94 4C: not UTF-8, so every byte is shown as Latin-1.
    writeBytes(tpl / "sjis.txt", "cat \x94\x4C");
    // Line ends must survive as CRLF, including the last one; a text-mode read would turn them
    // into a bare LF.
    writeBytes(tpl / "crlf.txt", "line 1\r\nline 2\r\n");
    writeBytes(tpl / "utf8.txt", "猫");
    const std::vector<Favorite> list = scanLibrary(u"", folder.file(u"templates"));
    ASSERT_EQ(list.size(), 3u);
    for (const Favorite& f : list) {
        EXPECT_TRUE(f.isOldTemplate);
        EXPECT_TRUE(f.loadError.empty());
        EXPECT_EQ(f.kind, u"full");
        EXPECT_EQ(f.category, u"旧テンプレ（txt）");
        EXPECT_EQ(f.originType, u"full");
        EXPECT_EQ(f.originLabel, u"旧テンプレ（txt）");
        EXPECT_TRUE(f.created.empty());
        EXPECT_TRUE(f.updated.empty());
        if (f.name == u"sjis") {
            // Byte 94 becomes U+0094, not the curly quote that Windows-1252 has there, and 4C is a
            // plain "L".
            EXPECT_EQ(f.text, u"cat \u0094\u004C");
        }
        if (f.name == u"crlf") {
            EXPECT_EQ(f.text, u"line 1\r\nline 2\r\n");
        }
        if (f.name == u"utf8") {
            EXPECT_EQ(f.text, u"猫");
        }
    }
}

TEST(ScanLibrary, OldTemplateLimitsAreSixteenMebibytesAndFourMiUnits) {
    test::TempDir folder;
    const fs::path tpl = folder.path() / "templates";
    // Exactly 4 Mi units of text, and one more.
    writeBytes(tpl / "units-limit.txt", std::string(4 * kMiB, 'a'));
    // 4 Mi is 4,194,304, so this file holds 4,194,305 units, yet is far below the byte limit.
    writeBytes(tpl / "units-over.txt", std::string(4 * kMiB + 1, 'a'));
    // At 16 MiB the size passes; the text then holds more than 4 Mi units
    // (no UTF-8 packs 16 MiB into 4 Mi units), so the text limit speaks.
    // One byte more and the size limit speaks first.
    writeBytes(tpl / "bytes-limit.txt", std::string(kMaxOldTemplateBytes, 'b'));
    writeBytes(tpl / "bytes-over.txt", std::string(kMaxOldTemplateBytes + 1, 'b'));
    // 3-byte characters: 12 MiB of bytes that decode to exactly 4 Mi units.
    std::string kana;
    // Each character is three bytes in UTF-8 but one UTF-16 unit: 12,582,912 bytes give 4,194,304
    // units. A limit that counted bytes would refuse this file.
    for (std::size_t i = 0; i < 4 * kMiB; ++i) kana += "あ";
    writeBytes(tpl / "kana-limit.txt", kana);

    const std::vector<Favorite> list = scanLibrary(u"", folder.file(u"templates"));
    ASSERT_EQ(list.size(), 5u);
    for (const Favorite& f : list) {
        EXPECT_TRUE(f.isOldTemplate) << toUtf8(f.name);
        if (f.name == u"units-limit" || f.name == u"kana-limit") {
            EXPECT_TRUE(f.loadError.empty()) << toUtf8(f.name);
            // The exact size shows that a text at the limit is kept whole, not cut.
            EXPECT_EQ(f.text.size(), 4 * kMiB);
            EXPECT_EQ(f.kind, u"full");
        } else {
            // bytes-over is stopped by its size; units-over and bytes-limit pass that check and
            // fail on the length of the decoded text.
            const char* want = f.name == u"bytes-over" ? kTooLargeMessage : kOldTemplateTooLongMessage;
            EXPECT_EQ(f.loadError, toWide(std::string_view(want))) << toUtf8(f.name);
            // An unreadable template keeps the defaults of a new record.
            EXPECT_EQ(f.kind, u"prompt");
            EXPECT_EQ(f.originLabel, u"手入力");
            EXPECT_TRUE(f.text.empty());
            EXPECT_EQ(f.category, u"旧テンプレ（txt）");
        }
    }
}

// Empty files are listed as unreadable, which is as good as any for counting
// and keeps 10,000 files cheap to make.
void makeEmptyFiles(const std::u16string& folder, const std::u16string& prefix, int count) {
    fs::create_directories(fs::path(folder));
    for (int i = 0; i < count; ++i) {
        const std::u16string path = folder + u"\\" + prefix + toWide(std::to_string(i)) + u".json";
        // CREATE_NEW fails on an existing name, so a success means one more file and the count
        // stays exact.
        HANDLE file = CreateFileW(wide(path), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // A fatal assertion leaves this helper only, not the calling test, which then goes on with
        // too few files and fails on its counts.
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
    }
}

TEST(ScanLibrary, StopsAtTenThousandEntries) {
    test::TempDir folder;
    makeEmptyFiles(folder.file(u"favorites"), u"f", 10'000);
    // Two files, so that when one place is freed later, one is taken and the other still lies
    // beyond the limit.
    makeEmptyFiles(folder.file(u"favorites/people"), u"p", 2);
    writeBytes(folder.path() / "templates" / "t.txt", "t");
    std::vector<Favorite> list = scanLibrary(folder.file(u"favorites"), folder.file(u"templates"));
    EXPECT_EQ(list.size(), 10'000u);
    for (const Favorite& f : list) EXPECT_TRUE(f.category.empty()) << "a category or template after the limit";

    // One place free: the first file of the category takes it, mid-folder.
    ASSERT_TRUE(DeleteFileW(wide(folder.file(u"favorites/f0.json"))));
    list = scanLibrary(folder.file(u"favorites"), folder.file(u"templates"));
    ASSERT_EQ(list.size(), 10'000u);
    EXPECT_EQ(list.back().category, u"people");
    // With f0.json gone, 9,999 top-level entries fill indexes 0 to 9,998, and the single category
    // entry sits at 9,999.
    EXPECT_TRUE(list[9'998].category.empty());
}

TEST(ScanLibrary, FollowsNoLinkedCategory) {
    // The skip returns from the function it stands in, so the macro has to be in the test body,
    // ahead of any use of the fixture path.
    REQUIRE_LINK_FIXTURE();
    const std::vector<Favorite> list = scanLibrary(fixturePath(u"linked-category/root"), u"");
    // The one entry is the top-level file; anything reached through the linked folder would raise
    // the count.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, u"top");
}

TEST(ScanLibrary, ListsNoLinkInPlaceOfAFavoriteFile) {
    REQUIRE_LINK_FIXTURE();
    const std::u16string root = fixturePath(u"linked-file/root");
    std::vector<std::u16string> names;
    for (const Favorite& f : scanLibrary(root, u"")) names.push_back(f.name);
    // The link to a folder named dirlink.json is never listed.
    EXPECT_EQ(std::count(names.begin(), names.end(), u"dirlink"), 0);
    // An ordinary file must be found, or the zero counts would also pass on an empty list.
    EXPECT_EQ(std::count(names.begin(), names.end(), u"plain"), 1);
    // The check for memo needs a system that reports the link as a reparse point. It comes last so
    // that the checks above still run where the test then skips.
    if (!isReparsePoint(root + u"\\memo.json")) {
        GTEST_SKIP() << "this platform shows a symbolic link to a file as a plain file (Wine 8 does), so the scan "
                        "cannot tell it from one";
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), u"memo"), 0);
}

}  // namespace
}  // namespace viewer
