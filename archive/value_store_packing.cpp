/*
 * Turns sorted id lists and key/number pairs into compact byte strings and back. The bytes carry
 * no count or end mark: decoding runs until the input is empty, so a blob must be handed over
 * whole with nothing after it. The decoders check ranges and throw on damage, while the packers
 * check nothing and rely on what the caller passes. A change to one direction needs the same
 * change in the other.
 */
#include "archive/value_store_packing.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "archive/byte_coding.h"

namespace viewer {
namespace {

// Integral values below 2^53 are exactly doubles; steps, seeds, widths and
// heights are, and take one to eight bytes instead of eight.
constexpr double kLargestExactInteger = 9007199254740992.0;

// Negative zero is refused because an integer cannot carry its sign; like fractions, NaN and the
// infinities, it takes the eight-byte form.
bool storedAsInteger(double value) {
    return std::isfinite(value) && std::fabs(value) < kLargestExactInteger && value == std::trunc(value) &&
           !(value == 0 && std::signbit(value));
}

// Moves the sign to the lowest bit so that small negatives stay short as varints: 0, -1, 1, -2
// become 0, 1, 2, 3.
std::uint64_t zigzag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

std::int64_t unzigzag(std::uint64_t value) {
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

}  // namespace

std::string packAscendingIds(std::span<const std::int64_t> ids) {
    std::string out;
    // Starting at -1 keeps the first gap above 0 even for id 0: ids 0, 3, 4 are written as 1, 3,
    // 1.
    std::int64_t last = -1;
    for (const std::int64_t id : ids) {
        putVarint(out, static_cast<std::uint64_t>(id - last));
        last = id;
    }
    return out;
}

void unpackAscendingIds(std::string_view packed, std::vector<std::int64_t>& out) {
    ByteReader read{packed};
    // Unsigned, so adding the first gap wraps round to the first id: a gap of 1 gives 0.
    std::uint64_t last = static_cast<std::uint64_t>(-1);
    while (!read.bytes.empty()) {
        const std::uint64_t gap = read.varint();
        // A gap of 0 would repeat an id; one past 2^62 cannot come from an image id.
        if (gap == 0 || gap > (std::uint64_t{1} << 62)) throw std::runtime_error(kDamagedRecordMessage);
        last += gap;
        // Later sums add two numbers of at most 2^62 each, so they cannot wrap past this check.
        if (last > (std::uint64_t{1} << 62)) throw std::runtime_error(kDamagedRecordMessage);
        out.push_back(static_cast<std::int64_t>(last));
    }
}

std::string packNumbers(std::span<const PackedNumber> numbers) {
    std::string out;
    for (const PackedNumber& number : numbers) {
        const bool integer = storedAsInteger(number.value);
        // The low bit tells the decoder which form follows: key 5 gives 10 before an integer, 11
        // before raw bytes.
        putVarint(out, (static_cast<std::uint64_t>(number.key) << 1) | (integer ? 0 : 1));
        if (integer) {
            putVarint(out, zigzag(static_cast<std::int64_t>(number.value)));
        } else {
            const auto bits = std::bit_cast<std::uint64_t>(number.value);
            // Lowest byte first, whatever the machine's own byte order.
            for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<char>((bits >> shift) & 0xFF));
        }
    }
    return out;
}

std::vector<PackedNumber> unpackNumbers(std::string_view packed) {
    std::vector<PackedNumber> out;
    ByteReader read{packed};
    while (!read.bytes.empty()) {
        const std::uint64_t head = read.varint();
        PackedNumber number;
        number.key = static_cast<std::int64_t>(head >> 1);
        if ((head & 1) == 0) {
            const std::int64_t value = unzigzag(read.varint());
            // The range storedAsInteger admits, within which the conversion to double is exact.
            if (value >= kLargestExactInteger || value <= -kLargestExactInteger) throw std::runtime_error(kDamagedRecordMessage);
            number.value = static_cast<double>(value);
        } else {
            if (read.bytes.size() < 8) throw std::runtime_error(kDamagedRecordMessage);
            std::uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(read.bytes[i])) << (8 * i);
            read.bytes.remove_prefix(8);
            number.value = std::bit_cast<double>(bits);
        }
        out.push_back(number);
    }
    return out;
}

}  // namespace viewer
