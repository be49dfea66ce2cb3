// Damaged copies of a real image file, made in memory: cut short, bits
// flipped, and the length fields of its structure (PNG chunks, RIFF chunks,
// JPEG marker segments) changed, so a reader meets lengths that run past the
// end, lengths of zero and lengths that overflow. Deterministic for a seed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace viewer::fixtures {

struct Mutant {
    std::string kind;  // "cut at 33", "bit 5 of byte 120", "length 0 at 33", ...
    std::vector<std::uint8_t> bytes;
};

// Where a length is stored in the file: its offset, width in bytes, byte order
// and the value found there.
struct LengthField {
    std::size_t offset = 0;
    int width = 4;
    bool bigEndian = true;
    std::uint32_t value = 0;
};

inline std::uint32_t readField(const std::vector<std::uint8_t>& b, std::size_t at, int width, bool bigEndian) {
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i) {
        const std::uint32_t byte = b[at + static_cast<std::size_t>(i)];
        v |= bigEndian ? byte << (8 * (width - 1 - i)) : byte << (8 * i);
    }
    return v;
}

inline void writeField(std::vector<std::uint8_t>& b, const LengthField& f, std::uint32_t value) {
    for (int i = 0; i < f.width; ++i) {
        const int shift = f.bigEndian ? 8 * (f.width - 1 - i) : 8 * i;
        b[f.offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> shift);
    }
}

// The length fields of a PNG, RIFF (WebP) or JPEG file, in file order, as
// far as the structure can be followed.
inline std::vector<LengthField> lengthFields(const std::vector<std::uint8_t>& b) {
    std::vector<LengthField> fields;
    const std::size_t n = b.size();
    if (n >= 8 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') {
        for (std::size_t at = 8; at + 12 <= n;) {
            const std::uint32_t length = readField(b, at, 4, true);
            fields.push_back({at, 4, true, length});
            if (length > n - at - 12) break;
            at += 12 + length;
        }
    } else if (n >= 12 && b[0] == 'R' && b[1] == 'I' && b[2] == 'F' && b[3] == 'F') {
        fields.push_back({4, 4, false, readField(b, 4, 4, false)});
        for (std::size_t at = 12; at + 8 <= n;) {
            const std::uint32_t size = readField(b, at + 4, 4, false);
            fields.push_back({at + 4, 4, false, size});
            if (size > n - at - 8) break;
            at += 8 + size + (size & 1);
        }
    } else if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
        for (std::size_t at = 2; at + 4 <= n && b[at] == 0xFF;) {
            const std::uint8_t marker = b[at + 1];
            if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                at += 2;
                continue;
            }
            if (marker == 0xD9) break;
            const std::uint32_t length = readField(b, at + 2, 2, true);
            fields.push_back({at + 2, 2, true, length});
            if (marker == 0xDA) break;  // entropy-coded data follows the scan header
            at += 2 + length;
        }
    }
    return fields;
}

// About twenty damaged copies of `original`: `cuts` truncations, `flips`
// single-bit flips (most in the first 512 bytes, where the headers are) and,
// for each of the first `fieldsChanged` length fields, 0, the value + 1 and
// the largest value the field holds.
inline std::vector<Mutant> mutantsOf(const std::vector<std::uint8_t>& original, std::uint32_t seed, int cuts = 6,
                                     int flips = 5, int fieldsChanged = 4) {
    std::vector<Mutant> out;
    const std::size_t n = original.size();
    if (n == 0) return out;
    std::uint32_t state = seed * 2654435761u + 1;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };

    const std::size_t cutAt[] = {1, 8, 33, n / 2, n - 13, n - 1};
    for (int i = 0; i < cuts && i < static_cast<int>(std::size(cutAt)); ++i) {
        const std::size_t at = cutAt[i];
        if (at == 0 || at >= n) continue;
        out.push_back({"cut at " + std::to_string(at), {original.begin(), original.begin() + static_cast<std::ptrdiff_t>(at)}});
    }
    for (int i = 0; i < flips; ++i) {
        const std::size_t span = i < flips - 2 ? std::min<std::size_t>(n, 512) : n;
        const std::size_t at = next() % span;
        const int bit = static_cast<int>(next() % 8);
        Mutant m{"bit " + std::to_string(bit) + " of byte " + std::to_string(at), original};
        m.bytes[at] ^= static_cast<std::uint8_t>(1u << bit);
        out.push_back(std::move(m));
    }
    const std::vector<LengthField> fields = lengthFields(original);
    for (int i = 0; i < fieldsChanged && i < static_cast<int>(fields.size()); ++i) {
        const LengthField& f = fields[static_cast<std::size_t>(i)];
        const std::uint32_t largest = f.width == 4 ? 0xFFFFFFFFu : 0xFFFFu;
        for (std::uint32_t value : {0u, f.value + 1, largest}) {
            Mutant m{"length " + std::to_string(value) + " at " + std::to_string(f.offset), original};
            writeField(m.bytes, f, value);
            out.push_back(std::move(m));
        }
    }
    return out;
}

}  // namespace viewer::fixtures
