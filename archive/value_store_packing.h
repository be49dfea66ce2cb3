// The packed forms of the value tables' blobs: ascending ids as varint gaps,
// and an image's numbers as (key id, value) pairs, integral values as
// zigzag varints and the others as their eight IEEE bytes. Decoding raises
// std::runtime_error (kDamagedRecordMessage) on bytes of no such form.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

struct PackedNumber {
    std::int64_t key = 0;
    double value = 0;
};

// `ids` strictly ascending and not negative.
std::string packAscendingIds(std::span<const std::int64_t> ids);
// Appends to `out`.
void unpackAscendingIds(std::string_view packed, std::vector<std::int64_t>& out);

std::string packNumbers(std::span<const PackedNumber> numbers);
std::vector<PackedNumber> unpackNumbers(std::string_view packed);

}  // namespace viewer
