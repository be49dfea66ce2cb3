// The in-place loader of readImageMetadata: the same bytes, limit and
// messages as readFileBytes on both sides of the size where it starts to map
// the file, and a mapped file cut short while it is read.
#include "metadata/file_view.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/units.h"
#include "metadata/file_bytes.h"
#include "metadata/image_metadata.h"

#include "reader_test_support.h"
#include "tests/support/fixture_writers.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace viewer {
namespace {

using test::messageOf;
using test::pathText;
using test::TempDir;

constexpr const char* kCannotOpen = "ファイルを開けません。場所とアクセス権を確認してください。";
constexpr const char* kTooLarge = "ファイルが読み取り上限を超えています。画像は128MBまでです。";

fixtures::Bytes patterned(std::size_t size) {
    fixtures::Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 9));
    return bytes;
}

TEST(FileView, GivesTheWholeFileUpToTheLimitInclusive) {
    TempDir dir;
    // Read into a buffer below the size it maps from, mapped from there on.
    for (const std::size_t mapFrom : {kMapFromBytes, 4 * kMiB}) {
        for (const std::size_t size : {std::size_t{0}, std::size_t{1}, mapFrom - 1, mapFrom, mapFrom + 3 * kMiB + 7}) {
            const fixtures::Bytes content = patterned(size);
            const auto path = pathText(dir.write(std::to_string(size) + ".bin", content));
            const FileView view = openFileView(path, size, mapFrom);
            EXPECT_TRUE(view.intact()) << size;
            EXPECT_TRUE(std::equal(view.bytes().begin(), view.bytes().end(), content.begin(), content.end())) << size;
            EXPECT_EQ(readFileBytes(path, size), content) << size;
            if (size > 0) {
                EXPECT_EQ(messageOf([&] { openFileView(path, size - 1, mapFrom); }), kTooLarge) << size;
            }
        }
    }
}

TEST(FileView, WhatIsNotAnOpenableFileCannotBeOpened) {
    TempDir dir;
    std::vector<std::pair<const char*, std::u16string>> cases = {
        {"missing file", pathText(dir.path() / "missing.png")},
        {"a folder", pathText(dir.path())},
    };
#ifndef _WIN32
    // A named pipe would block an open for reading until a writer came.
    const auto fifo = dir.path() / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.emplace_back("a named pipe without a writer", pathText(fifo));
#endif
    for (const auto& [what, path] : cases) {
        EXPECT_EQ(messageOf([&] { openFileView(path, kMaxImageFileBytes); }), kCannotOpen) << what;
    }
}

TEST(FileView, StaysValidAfterTheFileIsRemovedOrReplaced) {
    TempDir dir;
    const fixtures::Bytes content = patterned(2 * kMiB);
    const auto file = dir.write("replaced.png", content);
    const FileView view = openFileView(pathText(file), kMaxImageFileBytes);
#ifdef _WIN32
    // Windows refuses to delete a mapped file; moving it away is allowed.
    std::filesystem::rename(file, dir.path() / "moved.png");
#else
    std::filesystem::remove(file);
#endif
    dir.write("replaced.png", patterned(10));
    EXPECT_TRUE(std::equal(view.bytes().begin(), view.bytes().end(), content.begin(), content.end()));
    EXPECT_TRUE(view.intact());
}

#ifndef _WIN32
// Another program truncating the file while it is mapped: the pages past the
// new end read as zeros instead of ending the process, and the view reports
// that it is no longer the file's content.
TEST(FileView, AFileCutShortWhileMappedReadsAsZerosAndIsNotIntact) {
    TempDir dir;
    const fixtures::Bytes content = patterned(2 * kMiB);
    const auto file = dir.write("cut.png", content);
    const FileView view = openFileView(pathText(file), kMaxImageFileBytes);
    ASSERT_EQ(view.bytes().size(), content.size());
    EXPECT_EQ(view.bytes()[100], content[100]);
    ASSERT_EQ(::truncate(file.c_str(), 8192), 0);

    EXPECT_EQ(view.bytes()[4096], content[4096]) << "the part that is still there";
    std::size_t nonZero = 0;
    for (std::size_t i = 16384; i < content.size(); i += 4096) nonZero += view.bytes()[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    EXPECT_FALSE(view.intact());

    // The guard belongs to that view only: the next one starts intact.
    const auto other = dir.write("whole.png", content);
    const FileView next = openFileView(pathText(other), kMaxImageFileBytes);
    EXPECT_EQ(next.bytes()[content.size() - 1], content.back());
    EXPECT_TRUE(next.intact());
}
#endif

}  // namespace
}  // namespace viewer
