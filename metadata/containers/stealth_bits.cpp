#include "metadata/containers/stealth_bits.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace viewer {

namespace {

constexpr std::size_t kSignatureBits = kStealthSignatureBytes * 8;

struct Signature {
    std::string_view text;
    bool compressed;
};
constexpr std::array<Signature, 2> kAlphaSignatures = {{{"stealth_pnginfo", false}, {"stealth_pngcomp", true}}};
constexpr std::array<Signature, 2> kRgbSignatures = {{{"stealth_rgbinfo", false}, {"stealth_rgbcomp", true}}};

// Rows that must be in before the first `bits` bits are known: one pixel of the first column per
// row, rounded up. The 152 header bits need 152 rows for alpha and 51 for RGB. In a lower picture
// the bits run on into the next columns, so the full height is the cap.
constexpr std::uint32_t rowsFor(std::size_t bits, int bitsPerPixel, std::uint32_t height) {
    const std::size_t pixels = (bits + static_cast<std::size_t>(bitsPerPixel) - 1) / static_cast<std::size_t>(bitsPerPixel);
    return static_cast<std::uint32_t>(std::min<std::size_t>(pixels, height));
}

// Bit 0 is the top bit of byte 0. Bits are only ever switched on, so the buffer must start zeroed.
inline void setBit(std::vector<std::uint8_t>& bits, std::uint64_t index) {
    bits[index >> 3] |= static_cast<std::uint8_t>(0x80u >> (index & 7));
}

// ORs the low bit of `value` in at `index`: no branch, since the low bits of
// pixels are as good as random and a branch on each mispredicts half the time.
inline void orLowBit(std::vector<std::uint8_t>& bits, std::uint64_t index, std::uint8_t value) {
    bits[index >> 3] |= static_cast<std::uint8_t>((value & 1u) << (7 - (index & 7)));
}

inline bool getBit(const std::vector<std::uint8_t>& bits, std::uint64_t index) {
    return (bits[index >> 3] >> (7 - (index & 7))) & 1u;
}

}  // namespace

StealthCollector::StealthCollector(std::uint32_t width, std::uint32_t height, int channels)
    : width_(width), height_(height), channels_(channels) {
    // With no modes, addRow returns false at once and payload gives none.
    if (width == 0 || height == 0 || (channels != 3 && channels != 4)) return;
    // Alpha is tried first: the RGB form is what writers fall back to without it.
    if (channels == 4) modes_.push_back(Mode{1, 3});
    // RGB goes in after alpha: addRow and payload take the order of the modes as their rank.
    modes_.push_back(Mode{3, 0});
    for (Mode& m : modes_) {
        // A picture with fewer bits than the signature and count hides nothing.
        if (std::uint64_t{width} * height * static_cast<std::uint64_t>(m.bitsPerPixel) < kStealthHeaderBits) {
            m.alive = false;
            continue;
        }
        m.signatureRows = rowsFor(kSignatureBits, m.bitsPerPixel, height);
        m.headerRows = rowsFor(kStealthHeaderBits, m.bitsPerPixel, height);
        // Room for every column, since how many the payload reaches is unknown until the count is
        // read.
        const std::uint64_t bits = std::uint64_t{m.headerRows} * width * static_cast<std::uint64_t>(m.bitsPerPixel);
        m.early.assign(static_cast<std::size_t>((bits + 7) / 8), 0);
    }
}

void StealthCollector::addEarlyRow(Mode& m, std::uint32_t y, const std::uint8_t* row, std::uint32_t columns) const {
    const std::uint64_t base = std::uint64_t{y} * width_ * static_cast<std::uint64_t>(m.bitsPerPixel);
    std::uint64_t index = base;
    const std::uint32_t read = std::min(columns, width_);
    for (std::uint32_t x = 0; x < read; ++x) {
        const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels_) +
                                    static_cast<std::size_t>(m.firstChannel);
        for (int k = 0; k < m.bitsPerPixel; ++k, ++index) {
            orLowBit(m.early, index, pixel[k]);
        }
    }
}

// Bit `index` of the hidden stream, from the rows kept whole.
bool StealthCollector::earlyBit(const Mode& m, std::uint64_t index) const {
    // With RGB and a height of 100, index 301 is pixel 100, hence x 1, y 0, and the second
    // channel, G. The row asked for must have been added already, as a missing one reads as zeros.
    const std::uint64_t b = static_cast<std::uint64_t>(m.bitsPerPixel);
    const std::uint64_t pixel = index / b;
    const std::uint64_t x = pixel / height_;
    const std::uint64_t y = pixel % height_;
    return getBit(m.early, (y * width_ + x) * b + index % b);
}

// Needs all signature rows in `early`. A match also tells whether the payload is compressed; a
// mismatch ends the mode and frees its rows.
void StealthCollector::checkSignature(Mode& m) const {
    std::array<char, kStealthSignatureBytes> text{};
    for (std::size_t i = 0; i < kSignatureBits; ++i) {
        if (earlyBit(m, i)) text[i / 8] = static_cast<char>(text[i / 8] | (0x80 >> (i % 8)));
    }
    const std::string_view found(text.data(), text.size());
    const auto& signatures = m.bitsPerPixel == 1 ? kAlphaSignatures : kRgbSignatures;
    for (const Signature& s : signatures) {
        if (found == s.text) {
            m.compressed = s.compressed;
            return;
        }
    }
    m.alive = false;
    m.early = {};
}

// The signature's first bits lie in the first column, one row per bit (three
// for RGB): a picture without hidden bits shows it after a byte's rows, long
// before the whole signature is in, and its early rows stop being kept.
void StealthCollector::checkSignaturePrefix(Mode& m, std::uint32_t y) const {
    // For RGB, rows 0 and 1 give 3 and 6 bits and return here; row 2 gives 9, a remainder of 1,
    // which is below 3, so the first byte has just been completed and is compared.
    const std::uint64_t knownBits = (std::uint64_t{y} + 1) * static_cast<std::uint64_t>(m.bitsPerPixel);
    if (knownBits % 8 >= static_cast<std::uint64_t>(m.bitsPerPixel)) return;  // no byte completed by this row
    const std::size_t knownBytes = static_cast<std::size_t>(std::min<std::uint64_t>(knownBits / 8, kStealthSignatureBytes));
    std::array<char, kStealthSignatureBytes> text{};
    for (std::size_t i = 0; i < knownBytes * 8; ++i) {
        if (earlyBit(m, i)) text[i / 8] = static_cast<char>(text[i / 8] | (0x80 >> (i % 8)));
    }
    const std::string_view found(text.data(), knownBytes);
    const auto& signatures = m.bitsPerPixel == 1 ? kAlphaSignatures : kRgbSignatures;
    for (const Signature& s : signatures) {
        if (s.text.starts_with(found)) return;
    }
    m.alive = false;
    m.early = {};
}

// Runs once the header rows are in. It reads the count, works out which columns and rows the
// stream covers, and moves the kept bits into stream order.
void StealthCollector::readCount(Mode& m) const {
    std::uint32_t count = 0;
    for (std::size_t i = kSignatureBits; i < kStealthHeaderBits; ++i) count = (count << 1) | (earlyBit(m, i) ? 1u : 0u);
    const std::uint64_t b = static_cast<std::uint64_t>(m.bitsPerPixel);
    const std::uint64_t available = std::uint64_t{width_} * height_ * b;
    const std::uint64_t total = kStealthHeaderBits + std::uint64_t{count};
    // Whole bytes only, within the text ceiling and within the picture: a
    // count read from the pixels must not size anything beyond that.
    if (count == 0 || count % 8 != 0 || count / 8 > kMaxStealthPayloadBytes || total > available) {
        m.alive = false;
        m.early = {};
        return;
    }
    m.totalBits = total;
    const std::uint64_t columnBits = std::uint64_t{height_} * b;
    // Rounded up: an alpha picture 100 rows high with a count of 80 has 232 bits in all and
    // reaches 3 columns. Several columns need every row, because all but the last are full to the
    // bottom; a single one is done at its last bit.
    m.columns = static_cast<std::uint32_t>((total + columnBits - 1) / columnBits);
    m.lastRow = m.columns == 1 ? static_cast<std::uint32_t>((total - 1) / b) : height_ - 1;
    m.stream.assign(static_cast<std::size_t>((total + 7) / 8), 0);
    // The header rows will not be fed again, so their share of each payload column is copied over
    // before `early` is freed.
    for (std::uint32_t y = 0; y < m.headerRows; ++y) {
        for (std::uint32_t x = 0; x < m.columns; ++x) {
            const std::uint64_t first = (std::uint64_t{x} * height_ + y) * b;
            const std::uint64_t from = (std::uint64_t{y} * width_ + x) * b;
            for (std::uint64_t k = 0; k < b && first + k < total; ++k) {
                if (getBit(m.early, from + k)) setBit(m.stream, first + k);
            }
        }
    }
    m.early = {};
    // Happens when the picture is no higher than the header rows, as no further row will come to
    // complete it.
    if (m.lastRow < m.headerRows) m.complete = true;
}

void StealthCollector::addStreamRow(Mode& m, std::uint32_t y, const std::uint8_t* row, std::uint32_t columns) const {
    const std::uint64_t b = static_cast<std::uint64_t>(m.bitsPerPixel);
    const std::uint32_t read = std::min(columns, m.columns);
    for (std::uint32_t x = 0; x < read; ++x) {
        const std::uint64_t first = (std::uint64_t{x} * height_ + y) * b;
        if (first >= m.totalBits) break;  // later columns start later still
        const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels_) +
                                    static_cast<std::size_t>(m.firstChannel);
        for (std::uint64_t k = 0; k < b && first + k < m.totalBits; ++k) {
            orLowBit(m.stream, first + k, pixel[k]);
        }
    }
    if (y >= m.lastRow) m.complete = true;
}

bool StealthCollector::addRow(std::uint32_t y, const std::uint8_t* row, std::uint32_t columns) {
    if (y >= height_) return false;
    for (std::size_t i = 0; i < modes_.size(); ++i) {
        Mode& m = modes_[i];
        if (!m.alive || m.complete) continue;
        if (y < m.headerRows) {
            addEarlyRow(m, y, row, columns);
        } else {
            addStreamRow(m, y, row, columns);
        }
        if (y + 1 < m.signatureRows) {
            checkSignaturePrefix(m, y);
        } else if (y + 1 == m.signatureRows) {
            checkSignature(m);
            // An alpha signature settles it: RGB bits of the same picture are noise.
            if (m.alive && i == 0 && modes_.size() == 2) {
                modes_[1].alive = false;
                modes_[1].early = {};
                modes_[1].stream = {};
            }
        }
        if (m.alive && y + 1 == m.headerRows) readCount(m);
    }
    // Rows are still wanted while some form is undecided; an earlier form
    // (alpha) that is still undecided also outranks a later one that is complete.
    for (const Mode& m : modes_) {
        if (m.alive && !m.complete) return true;
        if (m.alive && m.complete) return false;
    }
    return false;
}

std::uint32_t StealthCollector::headerColumns() const {
    std::uint32_t columns = 0;
    const std::uint64_t height = height_;
    for (const Mode& m : modes_) {
        if (!m.alive) continue;
        const std::uint64_t columnBits = height * static_cast<std::uint64_t>(m.bitsPerPixel);
        const auto spanned = static_cast<std::uint32_t>((kStealthHeaderBits + columnBits - 1) / columnBits);
        columns = std::max(columns, std::min(spanned, width_));
    }
    return columns;
}

std::optional<std::uint32_t> StealthCollector::columnsNeeded() const {
    std::uint32_t columns = 0;
    for (const Mode& m : modes_) {
        if (!m.alive) continue;
        if (m.totalBits == 0) return std::nullopt;  // its count is not read yet
        columns = std::max(columns, m.columns);
    }
    return columns;  // a payload's columns include its header's
}

// The first mode alive decides, so an unfinished alpha form gives none even if the RGB form is
// complete.
std::optional<StealthPayload> StealthCollector::payload() {
    for (Mode& m : modes_) {
        if (!m.alive) continue;
        if (!m.complete) return std::nullopt;
        const std::size_t headerBytes = kStealthHeaderBits / 8;
        StealthPayload out;
        out.compressed = m.compressed;
        // The signature and count fill 19 whole bytes, so the payload starts on a byte boundary
        // and needs no shifting.
        out.bytes.assign(m.stream.begin() + static_cast<std::ptrdiff_t>(headerBytes), m.stream.end());
        return out;
    }
    return std::nullopt;
}

}  // namespace viewer
