// Saving a text: the bytes on disk, and every refusal before anything is written.
#include "app/text_file.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace viewer {
namespace {

// Binary mode keeps \r\n as two bytes; text mode would turn it into \n and hide a changed line
// end. A file that cannot be opened gives an empty string.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TextFile : public testing::Test {
protected:
    void SetUp() override {
        // The sub folder exists so that "img/sub/../Photo.png" names a real route to the image.
        std::filesystem::create_directories(dir.path() / "img" / "sub");
        image = dir.write("img/Photo.png", {0x89, 'P', 'N', 'G'});
    }
    // Joins without normalizing, so odd case, dot segments and mixed slashes reach writeTextFile
    // as the test spelled them.
    std::u16string at(const char* relative) const { return (dir.path() / relative).u16string(); }

    test::TempDir dir;
    std::filesystem::path image;
};

TEST_F(TextFile, WritesUtf8WithoutBomAndKeepsLineEnds) {
    const std::u16string target = at("out.txt");
    writeTextFile(target, image.u16string(), u"プロンプト\r\nline2\nlast \U0001F600");
    // The emoji is a surrogate pair in UTF-16 and must become one sequence of four bytes, not two
    // of three. The comparison covers the whole file, so a leading BOM would fail it too.
    EXPECT_EQ(readAll(target), "プロンプト\r\nline2\nlast \xF0\x9F\x98\x80");

    // An existing longer file is replaced, not overwritten in part.
    writeTextFile(target, image.u16string(), u"x");
    EXPECT_EQ(readAll(target), "x");
}

TEST_F(TextFile, RefusesTheImageItselfHoweverItIsWritten) {
    const std::string same = "原画像と同じファイルには保存できません。別の保存先を選んでください。";
    const std::u16string imagePath = image.u16string();
    // None of these ends in .txt, yet the message about the image is expected, so that check must
    // come before the one on the extension. Windows ignores case in names, which makes
    // IMG/photo.PNG the same file.
    const std::u16string forms[] = {
        imagePath,
        at("IMG/photo.PNG"),
        at("img/sub/../Photo.png"),
        at("img\\.\\Photo.png"),
    };
    for (const std::u16string& target : forms) {
        EXPECT_EQ(test::messageOf([&] { writeTextFile(target, imagePath, u"text"); }), same);
    }
    EXPECT_EQ(readAll(image), "\x89PNG") << "the image is untouched";
}

TEST_F(TextFile, OnlyTxtInAnyCase) {
    const std::string notTxt = "保存先は .txt ファイルを指定してください。";
    // Only the last extension counts, so notes.txt.bak is refused and photo.prompt.txt below is
    // accepted. A bare ".txt" has no name before the dot and is refused as well.
    for (const char* name : {"notes.md", "notes", "notes.txt.bak", "notes.tx", ".txt"}) {
        EXPECT_EQ(test::messageOf([&] { writeTextFile(at(name), image.u16string(), u"t"); }), notTxt) << name;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / name)) << name;
    }
    for (const char* name : {"NOTES.TXT", "a.Txt", "photo.prompt.txt"}) {
        writeTextFile(at(name), image.u16string(), u"ok");
        EXPECT_EQ(readAll(dir.path() / name), "ok") << name;
    }
}

TEST_F(TextFile, InvalidTextAndUnwritableTargets) {
    const std::u16string lone = std::u16string(u"a") + char16_t(0xD800) + u"b";
    EXPECT_EQ(test::messageOf([&] { writeTextFile(at("bad.txt"), image.u16string(), lone); }),
              "保存する文字列に不正な文字があります。");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad.txt")) << "nothing is created for an invalid text";

    // Missing parent folders are not created; the save is refused with the same message as for a
    // locked file.
    EXPECT_EQ(test::messageOf([&] { writeTextFile(at("missing/dir/x.txt"), image.u16string(), u"t"); }),
              "保存先を作成できません。同名ファイルまたはアクセス権を確認してください。");

    // A file held open without sharing cannot be created again.
    const std::u16string held = at("held.txt");
    // Share mode 0 blocks a second open for as long as this handle lives, so it is closed only
    // after the attempt, and before the folder is removed.
    const HANDLE open = CreateFileW(reinterpret_cast<const wchar_t*>(held.c_str()), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    EXPECT_EQ(test::messageOf([&] { writeTextFile(held, image.u16string(), u"t"); }),
              "保存先を作成できません。同名ファイルまたはアクセス権を確認してください。");
    CloseHandle(open);
}

}  // namespace
}  // namespace viewer
