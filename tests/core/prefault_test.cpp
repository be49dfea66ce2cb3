// Prefaulting is advice about pages: whatever a buffer held before, it holds
// after, for any size and any start within a page.
#include "core/prefault.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace viewer {
namespace {

TEST(Prefault, LeavesTheBytesAsTheyWere) {
    struct Case {
        std::size_t size;
        std::size_t offset;  // from the start of the allocation
    };
    const Case cases[] = {
        {0, 0}, {1, 0}, {4095, 1}, {kPrefaultMinBytes - 1, 3}, {kPrefaultMinBytes, 0},
        {kPrefaultMinBytes + 4097, 5}, {3 * 1024 * 1024 + 7, 4093},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " at " + std::to_string(c.offset));
        std::vector<std::uint8_t> buffer(c.size + c.offset + 16, 0xA5);
        for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 131 + 7);
        const std::vector<std::uint8_t> before = buffer;
        prefaultForWriting(std::span(buffer.data() + c.offset, c.size));
        EXPECT_EQ(buffer, before);
    }
}

}  // namespace
}  // namespace viewer
