#include "core/windowed_byte_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace viewer {
namespace {

std::vector<std::uint8_t> numbered(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

std::vector<std::uint8_t> readThrough(const ByteSource& source, std::uint64_t offset, std::size_t n) {
    std::vector<std::uint8_t> out(n);
    source.readAt(offset, out);
    return out;
}

TEST(WindowedByteSource, HeadersOfLargeChunksAreReadExactlyAndPackedOnesAWindowAtATime) {
    const std::vector<std::uint8_t> bytes = numbered(4 * 1024 * 1024);
    const MemoryByteSource memory(bytes);
    {
        // 8-byte headers 100 KiB apart: each read as asked, nothing between.
        const CountingByteSource counted(memory);
        const WindowedByteSource windowed(counted);
        for (std::uint64_t at = 0; at + 8 <= bytes.size(); at += 100 * 1024) {
            ASSERT_EQ(readThrough(windowed, at, 8), std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + 8));
        }
        EXPECT_EQ(counted.bytesRead(), counted.reads().size() * 8);
    }
    {
        // 8-byte headers 4 bytes apart (empty PNG chunks): the first run reads
        // as asked, then windows from 64 KiB doubling to 1 MiB.
        const CountingByteSource counted(memory);
        const WindowedByteSource windowed(counted);
        std::uint64_t at = 0;
        for (; at + 8 <= bytes.size(); at += 12) {
            ASSERT_EQ(readThrough(windowed, at, 8), std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + 8)) << at;
        }
        constexpr std::size_t kDoublings = 4;  // 64 KiB to 1 MiB
        static_assert(WindowedByteSource::kWindowBytes << kDoublings == WindowedByteSource::kMaxWindowBytes);
        EXPECT_LE(counted.reads().size(),
                  bytes.size() / WindowedByteSource::kMaxWindowBytes + kDoublings + 2 * WindowedByteSource::kPackedRunReads);
        EXPECT_LE(counted.bytesRead(), bytes.size() + WindowedByteSource::kWindowBytes);
    }
}

TEST(WindowedByteSource, ReadsAcrossAndAfterTheWindowGiveTheSourcesBytes) {
    const std::vector<std::uint8_t> bytes = numbered(300000);
    const MemoryByteSource memory(bytes);
    const WindowedByteSource windowed(memory);
    // A packed run to fill the window, then reads that straddle its end, lie
    // before it, run to the file's end and are larger than the window.
    for (std::uint64_t at = 1000; at < 1000 + 20 * 10; at += 10) readThrough(windowed, at, 6);
    const struct {
        std::uint64_t at;
        std::size_t n;
    } reads[] = {{1200, 40}, {1000 + 65536 - 3, 10}, {10, 5}, {bytes.size() - 7, 7}, {5, 70000}, {bytes.size() - 1, 1}};
    for (const auto& r : reads) {
        EXPECT_EQ(readThrough(windowed, r.at, r.n),
                  std::vector<std::uint8_t>(bytes.begin() + r.at, bytes.begin() + r.at + r.n))
            << r.at << " +" << r.n;
    }
    std::vector<std::uint8_t> past(8);
    EXPECT_THROW(windowed.readAt(bytes.size() - 4, past), std::runtime_error);
}

// A source whose bytes end before the size it reports: a file cut short
// since it was opened.
class CutShort final : public ByteSource {
public:
    CutShort(const MemoryByteSource& inner, std::uint64_t size) : inner_(inner), size_(size) {}
    std::uint64_t size() const override { return size_; }
    void readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override { inner_.readAt(offset, into); }

private:
    const MemoryByteSource& inner_;
    std::uint64_t size_;
};

TEST(WindowedByteSource, AWindowThatCannotBeFilledFailsOnlyTheBytesThatAreMissing) {
    const std::vector<std::uint8_t> bytes = numbered(2000);
    const MemoryByteSource memory(bytes);
    const CutShort cut(memory, 100000);
    const WindowedByteSource windowed(cut);
    std::uint64_t at = 0;
    for (; at < 12 * 40; at += 12) {
        ASSERT_EQ(readThrough(windowed, at, 8), std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + 8));
    }
    std::vector<std::uint8_t> missing(8);
    EXPECT_THROW(windowed.readAt(5000, missing), std::runtime_error);
}

}  // namespace
}  // namespace viewer
