// The packed blobs of the value tables: what goes in comes out, and bytes of
// no such form are refused rather than read past or taken for ids.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "archive/value_store_packing.h"

namespace viewer {
namespace {

TEST(ValueStorePacking, AscendingIdsComeBackAsTheyWent) {
    const std::vector<std::vector<std::int64_t>> cases = {
        {},
        {0},
        {0, 1, 2, 3},
        {5, 132, 133, 16'517, 16'518, 2'113'670},  // gaps at each varint length's edge
        {4095},
        {std::int64_t{1} << 40, (std::int64_t{1} << 40) + 1},
    };
    for (const auto& ids : cases) {
        SCOPED_TRACE(ids.size());
        std::vector<std::int64_t> out = {-7};  // appended to, never replaced
        unpackAscendingIds(packAscendingIds(ids), out);
        std::vector<std::int64_t> expected = {-7};
        expected.insert(expected.end(), ids.begin(), ids.end());
        EXPECT_EQ(out, expected);
    }
    EXPECT_EQ(packAscendingIds(std::vector<std::int64_t>{0, 1, 2}).size(), 3u);  // dense ids take a byte each
}

TEST(ValueStorePacking, NumbersComeBackExactly) {
    const double cases[] = {0, 1, -1, 30, 7.5, -0.35, 2930424075, 9007199254740991.0, 9007199254740992.0, -9007199254740994.0,
                            1e300, -1e-300, 0.1, std::numeric_limits<double>::denorm_min()};
    std::vector<PackedNumber> numbers;
    std::int64_t key = 1;
    for (const double value : cases) numbers.push_back({key++ * 37, value});
    numbers.push_back({0, -0.0});
    const std::vector<PackedNumber> out = unpackNumbers(packNumbers(numbers));
    ASSERT_EQ(out.size(), numbers.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i].key, numbers[i].key);
        EXPECT_EQ(out[i].value, numbers[i].value);
        EXPECT_EQ(std::signbit(out[i].value), std::signbit(numbers[i].value));
    }
    // Steps and seeds are small integers: no eight-byte doubles for them.
    EXPECT_EQ(packNumbers(std::vector<PackedNumber>{{2, 30}}).size(), 2u);
}

TEST(ValueStorePacking, BytesOfNoSuchFormAreRefused) {
    const std::string damagedIds[] = {
        std::string("\x80", 1),          // a varint cut short
        std::string("\x01\x00", 2),      // a gap of 0 repeats an id
        std::string(10, '\xFF'),         // a varint past 64 bits
        std::string("\x80\x80\x80\x80\x80\x80\x80\x80\x41", 9),  // a gap past any image id
    };
    for (const std::string& bytes : damagedIds) {
        std::vector<std::int64_t> out;
        EXPECT_THROW(unpackAscendingIds(bytes, out), std::runtime_error);
    }
    const std::string damagedNumbers[] = {
        std::string("\x03\x00\x00\x00", 4),  // a double cut short
        std::string("\x02", 1),              // an integer missing
        std::string("\x02\x80\x80\x80\x80\x80\x80\x80\x80\x01", 10),  // an integer past 2^53
    };
    for (const std::string& bytes : damagedNumbers) EXPECT_THROW(unpackNumbers(bytes), std::runtime_error);
}

}  // namespace
}  // namespace viewer
