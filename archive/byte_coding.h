// Varint-prefixed byte strings, the archive's compact stored forms. The
// reader refuses anything that does not hold together, so a damaged index
// gives a message, never a read past its bytes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace viewer {

inline constexpr const char* kDamagedRecordMessage = "索引の記録が壊れています。--index で作り直してください。";

inline void putVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>(0x80 | (value & 0x7F)));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

inline void putText(std::string& out, std::string_view text) {
    putVarint(out, text.size());
    out += text;
}

struct ByteReader {
    std::string_view bytes;

    std::uint64_t varint() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (bytes.empty()) throw std::runtime_error(kDamagedRecordMessage);
            const auto b = static_cast<unsigned char>(bytes.front());
            bytes.remove_prefix(1);
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (b < 0x80) return value;
        }
        throw std::runtime_error(kDamagedRecordMessage);
    }

    std::string_view textView() {
        const std::uint64_t n = varint();
        if (n > bytes.size()) throw std::runtime_error(kDamagedRecordMessage);
        const std::string_view out = bytes.substr(0, n);
        bytes.remove_prefix(n);
        return out;
    }
    std::string text() { return std::string(textView()); }

    // A count of items that each take at least `minBytes`: never more than the bytes left could hold.
    std::size_t count(std::size_t minBytes) {
        const std::uint64_t n = varint();
        if (n > bytes.size() / minBytes) throw std::runtime_error(kDamagedRecordMessage);
        return n;
    }

    void end() const {
        if (!bytes.empty()) throw std::runtime_error(kDamagedRecordMessage);
    }
};

}  // namespace viewer
