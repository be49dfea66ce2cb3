// The stealth collector fed rows directly, without a PNG around them: the
// first four bytes give the width (1 to 256), the height (1 to 2048) and the
// channels (3 or 4); the rest fills the rows, repeated as often as needed.
// A payload must be the bits a plain column-by-column reading of the same
// pixels gives, in one of the two forms.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "metadata/containers/stealth_bits.h"

namespace {

struct Picture {
    std::uint32_t width, height;
    int channels;
    const std::uint8_t* fill;
    std::size_t fillSize;

    std::uint8_t at(std::uint64_t x, std::uint64_t y, int channel) const {
        return fill[((y * width + x) * static_cast<std::uint64_t>(channels) + static_cast<std::uint64_t>(channel)) % fillSize];
    }

    // Byte `index` of the hidden stream read from the alpha (perPixel 1) or RGB (3) bits.
    std::uint8_t streamByte(std::size_t index, int perPixel) const {
        std::uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const std::uint64_t i = index * 8 + static_cast<std::uint64_t>(bit);
            const std::uint64_t pixel = i / static_cast<std::uint64_t>(perPixel);
            const int channel = perPixel == 1 ? 3 : static_cast<int>(i % 3);
            byte = static_cast<std::uint8_t>(byte << 1 | (at(pixel / height, pixel % height, channel) & 1));
        }
        return byte;
    }

    bool holds(const std::vector<std::uint8_t>& payload, int perPixel) const {
        const std::size_t header = viewer::kStealthHeaderBits / 8;
        if ((header + payload.size()) * 8 > std::uint64_t{width} * height * static_cast<std::uint64_t>(perPixel)) return false;
        for (std::size_t k = 0; k < payload.size(); ++k) {
            if (streamByte(header + k, perPixel) != payload[k]) return false;
        }
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    if (size < 5) return 0;
    const Picture picture{data[0] + 1u, ((std::uint32_t{data[1]} << 8 | data[2]) % 2048) + 1, (data[3] & 1) ? 4 : 3,
                          data + 4, size - 4};

    StealthCollector collector(picture.width, picture.height, picture.channels);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.channels));
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            for (int c = 0; c < picture.channels; ++c) {
                row[static_cast<std::size_t>(x) * static_cast<std::size_t>(picture.channels) + static_cast<std::size_t>(c)] =
                    picture.at(x, y, c);
            }
        }
        if (!collector.addRow(y, row.data())) break;
    }
    if (const auto payload = collector.payload()) {
        FUZZ_CHECK(!payload->bytes.empty() && payload->bytes.size() <= kMaxStealthPayloadBytes);
        FUZZ_CHECK((picture.channels == 4 && picture.holds(payload->bytes, 1)) || picture.holds(payload->bytes, 3));
    }
    return 0;
}
