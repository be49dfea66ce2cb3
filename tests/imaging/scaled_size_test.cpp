/*
 * Runs scaledSize over a table of stored sizes and maximums and compares both returned sides,
 * covering sizes left alone, rounding of the shorter side, its floor of 1 and products too large
 * for 32 bits.
 */
#include "imaging/scaled_size.h"

#include <gtest/gtest.h>

namespace viewer {
namespace {

struct ScaledCase {
    const char* what;
    // Unless maxDimension is 0, it bounds the longer side and the other follows in proportion:
    // 1000 x 500 at 320 gives 500 * 320 / 1000 = 160.
    std::uint32_t width, height, maxDimension;
    std::uint32_t wantWidth, wantHeight;
};

TEST(ScaledSize, FollowsTheRoundingRule) {
    const ScaledCase cases[] = {
        {"landscape halves exactly", 1000, 500, 320, 320, 160},
        {"a thin side rounds to 1, never 0", 3, 1000, 320, 1, 320},
        {"a side that rounds to 0 is raised to 1", 1, 1000, 320, 1, 320},
        {"smaller than the maximum stays", 200, 100, 320, 200, 100},
        {"longer side equal to the maximum stays", 320, 17, 320, 320, 17},
        {"0 means full size", 32768, 2048, 0, 32768, 2048},
        {"half rounds up: 5 x 3 to 2 gives 2 x 1.2 -> 2 x 1", 5, 3, 2, 2, 1},
        {"half rounds up: 4 x 1 to 2 gives 2 x 0.5 -> 2 x 1", 4, 1, 2, 2, 1},
        {"half rounds up: 4 x 3 to 2 gives 2 x 1.5 -> 2 x 2", 4, 3, 2, 2, 2},
        {"just under half rounds down: 1001 x 3 to 500 gives 1.4985 -> 1", 1001, 3, 500, 500, 1},
        {"portrait", 500, 1000, 320, 160, 320},
        {"square", 16384, 16384, 320, 320, 320},
        {"maximum 1", 7, 5, 1, 1, 1},
        {"largest sides need 64-bit products", 4'294'967'295u, 4'294'967'294u, 4'294'967'294u, 4'294'967'294u,
         4'294'967'293u},
    };
    for (const ScaledCase& c : cases) {
        const ImageSize have = scaledSize(c.width, c.height, c.maxDimension);
        // EXPECT lets the remaining rows run after a mismatch, and the row's text names the one
        // that failed.
        EXPECT_EQ(have.width, c.wantWidth) << c.what;
        EXPECT_EQ(have.height, c.wantHeight) << c.what;
    }
}

}  // namespace
}  // namespace viewer
