#include "metadata/file_bytes.h"

#include <gtest/gtest.h>

#include "fixture_writers.h"
#include "reader_test_support.h"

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

TEST(ReadFileBytes, MissingFileCannotBeOpened) {
    TempDir dir;
    EXPECT_EQ(messageOf([&] { readFileBytes(pathText(dir.path() / "missing.png"), 100); }), kCannotOpen);
    EXPECT_EQ(messageOf([&] { readFileBytes(pathText(dir.path() / "no-folder" / "x.png"), 100); }), kCannotOpen);
}

}  // namespace
}  // namespace viewer
