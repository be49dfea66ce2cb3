// File names as bytes on POSIX systems: names that are not UTF-8 are read by
// their own bytes and printed with U+FFFD, and a folder or file swapped for a
// link while a walk runs does not lead the tool outside the tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/text.h"
#include "tests/info/info_fixtures.h"
#include "tests/info/run_tool.h"
#include "tests/metadata/reader_test_support.h"
#include "testing/fixture_writers.h"
#include "core/file_messages.h"
#include "core/folder_walk.h"
#include "core/path_name.h"
#include "metadata/read_image_metadata.h"

namespace viewer {
namespace {

using namespace viewer::fixtures;
namespace fs = std::filesystem;

constexpr std::u16string_view kOpenMessage = u"ファイルを開けません。場所とアクセス権を確認してください。";

std::u16string promptOf(const ImageMetadata& meta) { return meta.info ? meta.info->prompt : u"<no information>"; }

// The prompt read, or the message the read failed with.
std::u16string outcome(OpenFolders& folders, const WalkedFile& file) {
    try {
        return promptOf(readImageMetadata(openWalkedFile(folders, file, kMaxImageFileBytes)));
    } catch (const std::runtime_error& e) {
        return u"failed: " + toWide(std::string_view(e.what()));
    }
}

const std::u16string kOpenFailure = u"failed: " + std::u16string(kOpenMessage);

std::vector<std::string> linesOf(const std::string& out) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start < out.size(); start = end + 1) {
        end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(start, end - start));
    }
    return lines;
}

TEST(DisplayPath, ShowsEachBadByteAsAReplacementCharacter) {
    const struct {
        const char* what;
        std::string bytes;
        std::u16string shown;
    } cases[] = {
        {"UTF-8", "a/\xc3\xa9\xe7\x94\x9f\xf0\x9f\x98\x80.png", u"a/é生\U0001F600.png"},
        {"a Latin-1 byte", "\xe9.png", u"\uFFFD.png"},
        {"a sequence cut short", "\xe7\x94.png", u"\uFFFD\uFFFD.png"},
        {"a lone continuation byte", "x\x80y", u"x\uFFFDy"},
        {"an overlong slash", "\xc0\xaf", u"\uFFFD\uFFFD"},
        {"an encoded surrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"bad bytes between good ones", "\xff\xc3\xa9\xfe", u"\uFFFDé\uFFFD"},
        {"at the end", "ab\xc3", u"ab\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(displayPath(c.bytes), c.shown) << c.what;
}

class Names : public ::testing::Test {
protected:
    test::TempDir dir;

    // A file under the test folder by the bytes of its relative name.
    std::string put(const std::string& name, const Bytes& bytes) {
        fs::create_directories((dir.path() / name).parent_path());
        return dir.write(fs::path(name), bytes).native();
    }
    std::string folder(const std::string& name) {
        fs::create_directories(dir.path() / name);
        return (dir.path() / name).native();
    }
    test::ToolRun run(const std::vector<std::string>& args) { return test::runTarnwickInfo(args, dir.path()); }
};

// "\xe9" is é in Latin-1; read as text with a Latin-1 fallback it named the
// UTF-8 file "é.png" beside it, so both records showed that file.
TEST_F(Names, ANameThatIsNotUtf8IsReadByItsOwnBytes) {
    const std::string top = folder("names");
    const std::string latin = put("names/\xe9.png", webUiPng("latin-1 file"));
    const std::string utf8 = put("names/\xc3\xa9.png", webUiPng("utf-8 file"));
    put("names/\xea.png", webUiPng("another latin-1 file"));
    put("names/sub\xff/inner.png", webUiPng("inside a folder named in no encoding"));
    const std::string shownTop = toUtf8(displayPath(top));

    // In code-unit order of the printed names ("s" < é (U+00E9) < U+FFFD);
    // the two names printed alike in the order of their bytes.
    const test::ToolRun json = run({"--json", "-r", top});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const std::vector<std::string> lines = linesOf(json.out);
    ASSERT_EQ(lines.size(), 4u) << json.out;
    const struct {
        std::string path;
        std::string prompt;
    } want[] = {
        {shownTop + "/sub\xef\xbf\xbd/inner.png", "inside a folder named in no encoding"},
        {shownTop + "/\xc3\xa9.png", "utf-8 file"},
        {shownTop + "/\xef\xbf\xbd.png", "latin-1 file"},
        {shownTop + "/\xef\xbf\xbd.png", "another latin-1 file"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NE(lines[i].find("{\"path\":\"" + want[i].path + "\",\"error\":null,"), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find("\"prompt\":\"" + want[i].prompt + "\""), std::string::npos) << lines[i];
    }

    // Named directly, in plain blocks: each file is its own, its name printed with U+FFFD.
    const test::ToolRun plain = run({latin, utf8});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out, shownTop + "/\xef\xbf\xbd.png\n  生成元: Stable Diffusion WebUI\n  Prompt: latin-1 file\n"
                                    "  Negative: bad\n  Steps: 20\n  Seed: 1\n\n" +
                             shownTop + "/\xc3\xa9.png\n  生成元: Stable Diffusion WebUI\n  Prompt: utf-8 file\n"
                                        "  Negative: bad\n  Steps: 20\n  Seed: 1\n\n");

    // A folder named by bytes that are not UTF-8.
    const test::ToolRun named = run({"--json", folder("names/sub\xff")});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_NE(named.out.find("\"prompt\":\"inside a folder named in no encoding\""), std::string::npos) << named.out;

    // A name that is missing fails with its own path, never another file's information.
    const test::ToolRun missing = run({"--json", dir.path().native() + "/names/\xe8.png"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.out.find("/names/\xef\xbf\xbd.png\",\"error\":\"" + toUtf8(kOpenMessage) + "\""), std::string::npos)
        << missing.out;
}

// The walk over a tree where, while it runs, a folder it has listed is
// swapped for a link to a folder outside the tree.
class Swaps : public Names {
public:
    std::string top;
    void SetUp() override {
        top = folder("tree");
        put("tree/a.png", webUiPng("a"));
        put("tree/b/inner.png", webUiPng("inner"));
        put("tree/c.png", webUiPng("c"));
        put("outside/inner.png", webUiPng("outside the tree"));
        put("outside/secret.png", webUiPng("outside the tree"));
    }
    // b becomes a link to the folder outside; the real b is kept aside.
    void swapForLink() {
        fs::rename(dir.path() / "tree/b", dir.path() / "b-aside");
        fs::create_directory_symlink(dir.path() / "outside", dir.path() / "tree/b");
    }
    // b becomes another folder of the same name and contents.
    void swapForCopy() {
        fs::rename(dir.path() / "tree/b", dir.path() / "b-aside");
        put("tree/b/inner.png", webUiPng("a copy put in its place"));
    }
    std::vector<WalkedFile> walk(const std::function<void(const WalkedFile&)>& during = {}) {
        std::vector<WalkedFile> files;
        OpenFolders folders;
        const WalkVisitor visit{
            [&](WalkedFile&& file) {
                if (during) during(file);
                files.push_back(std::move(file));
            },
            [&](const PathName& folder, const char* message) { ADD_FAILURE() << folder << ": " << message; },
        };
        walkImages(top, true, folders, visit);
        return files;
    }
    static std::vector<std::string> pathsOf(const std::vector<WalkedFile>& files) {
        std::vector<std::string> paths;
        for (const WalkedFile& f : files) paths.push_back(f.path);
        return paths;
    }
};

TEST_F(Swaps, AFolderSwappedForALinkDuringTheWalkIsNotEntered) {
    // a.png is visited after tree was listed and before b is opened.
    const std::vector<WalkedFile> files = walk([&](const WalkedFile& file) {
        if (file.name == "a.png") swapForLink();
    });
    EXPECT_EQ(pathsOf(files), (std::vector<std::string>{top + "/a.png", top + "/c.png"}));
}

TEST_F(Swaps, AFolderSwappedAfterTheWalkIsNotReadInstead) {
    const struct {
        const char* what;
        void (Swaps::*swap)();
    } cases[] = {
        {"for a link to a folder outside the tree", &Swaps::swapForLink},
        {"for another folder of the same name", &Swaps::swapForCopy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<WalkedFile> files = walk();
        ASSERT_EQ(pathsOf(files), (std::vector<std::string>{top + "/a.png", top + "/b/inner.png", top + "/c.png"}));
        OpenFolders reader;
        EXPECT_EQ(outcome(reader, files[1]), u"inner") << "read before the swap";
        (this->*c.swap)();
        // A reader that opens b afresh finds something else there and reads
        // nothing; one that kept b open from before reads the folder listed,
        // wherever it was moved. Neither reads what was put in its place.
        OpenFolders fresh;
        EXPECT_EQ(outcome(fresh, files[1]), kOpenFailure);
        EXPECT_EQ(outcome(reader, files[1]), u"inner");
        for (OpenFolders* r : {&reader, &fresh}) {
            EXPECT_EQ(outcome(*r, files[2]), u"c") << "the files beside it are still read";
        }
        fs::remove_all(dir.path() / "tree/b");
        fs::rename(dir.path() / "b-aside", dir.path() / "tree/b");
    }
}

TEST_F(Swaps, AFileSwappedForALinkIsNotFollowedButAListedLinkIs) {
    fs::create_symlink(dir.path() / "outside/secret.png", dir.path() / "tree/d-link.png");
    const std::vector<WalkedFile> files = walk();
    ASSERT_EQ(pathsOf(files), (std::vector<std::string>{top + "/a.png", top + "/b/inner.png", top + "/c.png", top + "/d-link.png"}));
    fs::remove(dir.path() / "tree/a.png");
    fs::create_symlink(dir.path() / "outside/secret.png", dir.path() / "tree/a.png");
    OpenFolders reader;
    EXPECT_EQ(outcome(reader, files[0]), kOpenFailure) << "a.png was listed as a file, not a link";
    EXPECT_EQ(outcome(reader, files[3]), u"outside the tree") << "a link to a file is read";
}

}  // namespace
}  // namespace viewer
