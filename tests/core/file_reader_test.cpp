// The one file reader: bytes at offsets as the file holds them, the open, size
// and read messages, and files that change between the open and a read.
#include "core/file_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace viewer {
namespace {

using test::messageOf;
using test::TempDir;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kCannotOpen = "ファイルを開けません。場所とアクセス権を確認してください。";
constexpr const char* kTooLarge = "ファイルが読み取り上限を超えています。画像は128MBまでです。";
constexpr const char* kReadFailed = "ファイルの読み取りに失敗しました。";

// No two neighbouring pages alike, so a read from the wrong offset shows.
Bytes patterned(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 9) ^ (i >> 17));
    return bytes;
}

Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

Bytes readAt(const ByteSource& source, std::uint64_t offset, std::size_t count) {
    Bytes into(count, 0xA5);
    source.readAt(offset, into);
    return into;
}

void append(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

constexpr std::size_t kFileBytes = 3 * kMiB + 7;

// Reads that start and end on both sides of page (4 KiB), buffer (64 KiB) and
// MiB boundaries, the first and the last byte, and nothing at the very end.
const struct {
    std::uint64_t offset;
    std::size_t count;
} kReads[] = {
    {0, 0},          {0, 1},           {0, 8},           {4095, 2},         {4096, 4096},
    {65535, 65538},  {kMiB - 3, 6},    {kMiB, kMiB + 1}, {12345, 2 * kMiB}, {kFileBytes - 1, 1},
    {kFileBytes, 0}, {0, kFileBytes},
};

TEST(FileReader, ReadsTheBytesAtEachOffsetAsTheFileAndMemoryHoldThem) {
    TempDir dir;
    const Bytes content = patterned(kFileBytes);
    const FileReader file = openFileReader(dir.write("big.bin", content).u16string(), kFileBytes);
    const MemoryByteSource memory(content);
    ASSERT_EQ(file.size(), kFileBytes);
    for (const ByteSource* source : {static_cast<const ByteSource*>(&file), static_cast<const ByteSource*>(&memory)}) {
        for (const auto& r : kReads) {
            EXPECT_EQ(readAt(*source, r.offset, r.count), slice(content, r.offset, r.count)) << r.offset << "+" << r.count;
        }
        EXPECT_EQ(readAllBytes(*source), content);
        EXPECT_EQ(readBytesAt(*source, 4095, 3), slice(content, 4095, 3));
    }
}

TEST(FileReader, AReadPastTheSizeIsAFailedReadNeverAShortOne) {
    TempDir dir;
    const Bytes content = patterned(100);
    const FileReader file = openFileReader(dir.write("hundred.bin", content).u16string(), 100);
    const MemoryByteSource memory(content);
    for (const ByteSource* source : {static_cast<const ByteSource*>(&file), static_cast<const ByteSource*>(&memory)}) {
        EXPECT_EQ(readAt(*source, 99, 1), Bytes{content[99]});
        EXPECT_EQ(messageOf([&] { readAt(*source, 99, 2); }), kReadFailed);
        EXPECT_EQ(messageOf([&] { readAt(*source, 100, 1); }), kReadFailed);
        EXPECT_EQ(messageOf([&] { readAt(*source, 101, 0); }), kReadFailed);
        // An offset near the top of the range must not wrap around to the start.
        EXPECT_EQ(messageOf([&] { readAt(*source, ~std::uint64_t{0}, 2); }), kReadFailed);
        EXPECT_EQ(messageOf([&] { readBytesAt(*source, 50, 51); }), kReadFailed);
    }
}

TEST(FileReader, TheLimitIsInclusive) {
    TempDir dir;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{kMiB + 1}}) {
        const Bytes content = patterned(size);
        const auto path = dir.write(std::to_string(size) + ".bin", content).u16string();
        EXPECT_EQ(readFileBytes(path, size), content) << size;
        EXPECT_EQ(openFileReader(path, size).size(), size) << size;
        if (size > 0) {
            EXPECT_EQ(messageOf([&] { openFileReader(path, size - 1); }), kTooLarge) << size;
            EXPECT_EQ(messageOf([&] { readFileBytes(path, size - 1); }), kTooLarge) << size;
        }
    }
}

TEST(FileReader, OpensNonAsciiPaths) {
    TempDir dir;
    const auto path = dir.write(std::filesystem::path(u"\u751F\u6210\u753B\u50CF \u00E9.png"), {0x89, 0x50}).u16string();
    EXPECT_EQ(readFileBytes(path, 100), (Bytes{0x89, 0x50}));
}

TEST(FileReader, WhatIsNotAFileCannotBeOpened) {
    TempDir dir;
    // A Windows file name may hold an unpaired surrogate, so such a path goes
    // to the file system as it is; on a UTF-8 file system it names no file.
    // Either way a missing file gets the open message, not a conversion error.
    std::u16string loneSurrogate = (dir.path() / "a").u16string();
    loneSurrogate += u"\xD800.png";
    std::filesystem::create_directory(dir.path() / "folder.png");
    std::vector<std::pair<const char*, std::u16string>> cases = {
        {"missing file", (dir.path() / "missing.png").u16string()},
        {"missing folder", (dir.path() / "no-folder" / "x.png").u16string()},
        {"missing file named with an unpaired surrogate", loneSurrogate},
        {"a folder named as a file", (dir.path() / "folder.png").u16string()},
    };
#ifndef _WIN32
    // A named pipe would block an open for reading until a writer came.
    const auto fifo = dir.path() / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.emplace_back("a named pipe without a writer", fifo.u16string());
#endif
    for (const auto& [what, path] : cases) {
        EXPECT_EQ(messageOf([&] { openFileReader(path, kMaxImageFileBytes); }), kCannotOpen) << what;
        EXPECT_EQ(messageOf([&] { readFileBytes(path, kMaxImageFileBytes); }), kCannotOpen) << what;
    }
}

// Another program truncating the file after its size was taken: the bytes
// that are still there read as before, a read that reaches past the new end
// is the read-failure message, never the zeros a mapping would show.
TEST(FileReader, AFileCutShortBetweenTheSizeAndTheReadIsAFailedRead) {
    TempDir dir;
    const Bytes content = patterned(2 * kMiB + 1000);
    const auto path = dir.write("cut.png", content);
    const FileReader file = openFileReader(path.u16string(), kMaxImageFileBytes);
    // Cut inside the last page, where a mapping would have read zeros.
    const std::size_t cut = content.size() - 500;
    std::filesystem::resize_file(path, cut);

    EXPECT_EQ(file.size(), content.size()) << "the size is the one taken at the open";
    EXPECT_EQ(readAt(file, 4096, 100), slice(content, 4096, 100));
    EXPECT_EQ(readAt(file, cut - 10, 10), slice(content, cut - 10, 10));
    EXPECT_EQ(messageOf([&] { readAt(file, cut - 10, 11); }), kReadFailed);
    EXPECT_EQ(messageOf([&] { readAt(file, content.size() - 8, 8); }), kReadFailed);
    EXPECT_EQ(messageOf([&] { readAllBytes(file); }), kReadFailed);
}

TEST(FileReader, AFileThatGrowsIsReadToTheSizeTakenAtTheOpen) {
    TempDir dir;
    const Bytes content = patterned(70000);
    const auto path = dir.write("growing.png", content);
    const FileReader file = openFileReader(path.u16string(), 70000);
    append(path, patterned(5000));
    ASSERT_EQ(std::filesystem::file_size(path), 75000u);

    EXPECT_EQ(file.size(), 70000u);
    EXPECT_EQ(readAllBytes(file), content);
    EXPECT_EQ(messageOf([&] { readAt(file, 69999, 2); }), kReadFailed);
    // A new reader sees the new size, and the limit applies to it.
    EXPECT_EQ(messageOf([&] { openFileReader(path.u16string(), 70000); }), kTooLarge);
}

TEST(FileReader, KeepsReadingTheFileItOpenedWhenItIsReplacedAndAfterAMove) {
    TempDir dir;
    const Bytes content = patterned(200000);
    const auto path = dir.write("replaced.png", content);
    FileReader opened = openFileReader(path.u16string(), kMaxImageFileBytes);
    // Windows allows removing an open file only as a rename, as this reader
    // shares deletion.
    std::filesystem::rename(path, dir.path() / "moved.png");
    dir.write("replaced.png", patterned(10));
    const FileReader file = std::move(opened);
    EXPECT_EQ(readAllBytes(file), content);
}

#ifndef _WIN32
bool isOpenDescriptor(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(FileReader, AnAdoptedDescriptorIsReadAndClosedOnEveryPath) {
    TempDir dir;
    const Bytes content = patterned(5000);
    const auto file = dir.write("adopted.png", content);

    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        const FileReader reader = adoptFileDescriptor(fd, 5000);
        EXPECT_EQ(readAt(reader, 4990, 10), slice(content, 4990, 10));
        EXPECT_TRUE(isOpenDescriptor(fd));
    }
    EXPECT_FALSE(isOpenDescriptor(fd)) << "closed with the reader";

    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(messageOf([&] { adoptFileDescriptor(fd, 4999); }), kTooLarge);
    EXPECT_FALSE(isOpenDescriptor(fd)) << "closed when the size is refused";

    fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(messageOf([&] { adoptFileDescriptor(fd, kMaxImageFileBytes); }), kCannotOpen);
    EXPECT_FALSE(isOpenDescriptor(fd)) << "closed when it is a folder";

    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_EQ(messageOf([&] { adoptFileDescriptor(ends[0], kMaxImageFileBytes); }), kCannotOpen) << "a pipe";
    EXPECT_FALSE(isOpenDescriptor(ends[0]));
    ::close(ends[1]);

    EXPECT_EQ(messageOf([&] { adoptFileDescriptor(-1, kMaxImageFileBytes); }), kCannotOpen);
}
#endif

}  // namespace
}  // namespace viewer
