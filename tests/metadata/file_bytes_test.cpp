#include "metadata/file_bytes.h"

#include <gtest/gtest.h>

#include "metadata/image_metadata.h"

#include "reader_test_support.h"
#include "tests/support/fixture_writers.h"

namespace viewer {
namespace {

using test::messageOf;
using test::pathText;
using test::TempDir;

constexpr const char* kCannotOpen = "ファイルを開けません。場所とアクセス権を確認してください。";
constexpr const char* kTooLarge = "ファイルが読み取り上限を超えています。画像は128MBまでです。";

TEST(ReadFileBytes, ReadsTheWholeFileUpToTheLimitInclusive) {
    TempDir dir;
    const fixtures::Bytes ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF};
    const auto path = pathText(dir.write("ten.bin", ten));
    EXPECT_EQ(readFileBytes(path, 10), ten);
    EXPECT_EQ(readFileBytes(path, 1000), ten);
    EXPECT_EQ(messageOf([&] { readFileBytes(path, 9); }), kTooLarge);

    EXPECT_EQ(readFileBytes(pathText(dir.write("empty.bin", {})), 0), fixtures::Bytes{});
}

TEST(ReadFileBytes, OpensNonAsciiPaths) {
    TempDir dir;
    const auto path = pathText(dir.write(std::filesystem::path(u"\u751F\u6210\u753B\u50CF \u00E9.png"), {0x89, 0x50}));
    EXPECT_EQ(readFileBytes(path, 100), (fixtures::Bytes{0x89, 0x50}));
}

TEST(ReadFileBytes, WhatIsNotAnOpenableFileCannotBeOpened) {
    TempDir dir;
    // A Windows file name may hold an unpaired surrogate, so such a path goes
    // to the file system as it is; on a UTF-8 file system it names no file.
    // Either way a missing file gets the open message, not a conversion error.
    std::u16string loneSurrogate = pathText(dir.path() / "a");
    loneSurrogate += u"\xD800.png";
    const struct {
        const char* what;
        std::u16string path;
    } cases[] = {
        {"missing file", pathText(dir.path() / "missing.png")},
        {"missing folder", pathText(dir.path() / "no-folder" / "x.png")},
        {"missing file named with an unpaired surrogate", loneSurrogate},
        {"a folder", pathText(dir.path())},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf([&] { readFileBytes(c.path, kMaxImageFileBytes); }), kCannotOpen) << c.what;
    }
}

}  // namespace
}  // namespace viewer
