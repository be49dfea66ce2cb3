#include "tests/imaging/image_fixtures.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <zlib.h>

namespace viewer::test {

Bytes readFixture(const std::string& name) {
    const auto path = std::filesystem::path(TARNWICK_SOURCE_DIR) / "tests" / "imaging" / "fixtures" / name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::logic_error("missing fixture " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

namespace {

void putU32Be(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putLe(Bytes& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void pngChunk(Bytes& out, const char* type, const Bytes& data) {
    putU32Be(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    putU32Be(out, static_cast<std::uint32_t>(crc));
}

// Deflates the filtered rows one at a time, so a huge image never exists
// uncompressed. `row(y)` returns the row without its filter byte.
Bytes png(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth, std::uint8_t colourType,
          const std::function<Bytes(std::uint32_t)>& row) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    putU32Be(ihdr, width);
    putU32Be(ihdr, height);
    ihdr.insert(ihdr.end(), {bitDepth, colourType, 0, 0, 0});
    pngChunk(out, "IHDR", ihdr);

    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw std::logic_error("deflateInit");
    Bytes idat;
    Bytes buffer(1 << 16);
    const auto drain = [&](int flush) {
        int status;
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            status = deflate(&z, flush);
            idat.insert(idat.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0 && status != Z_STREAM_END);
    };
    for (std::uint32_t y = 0; y < height; ++y) {
        Bytes filtered = row(y);
        filtered.insert(filtered.begin(), 0);  // filter type None
        z.next_in = filtered.data();
        z.avail_in = static_cast<uInt>(filtered.size());
        drain(Z_NO_FLUSH);
    }
    drain(Z_FINISH);
    deflateEnd(&z);
    pngChunk(out, "IDAT", idat);
    pngChunk(out, "IEND", {});
    return out;
}

// LSB-first bit packing, as the lossless WebP bitstream reads it.
struct BitWriter {
    Bytes bytes;
    int used = 0;  // bits used in the last byte
    void put(std::uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            if (used == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= static_cast<std::uint8_t>(1 << used);
            used = (used + 1) % 8;
        }
    }
};

// A "simple" prefix code with one 8-bit symbol: decoding it reads no bits.
void singleSymbolCode(BitWriter& w, std::uint8_t symbol) {
    w.put(1, 1);  // simple code
    w.put(0, 1);  // one symbol
    w.put(1, 1);  // the symbol takes 8 bits
    w.put(symbol, 8);
}

}  // namespace

Bytes blankPng(std::uint32_t width, std::uint32_t height) {
    const Bytes zeros((width + 7) / 8, 0);
    return png(width, height, 1, 0, [&](std::uint32_t) { return zeros; });
}

Bytes rgbaPng(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
    const std::size_t rowBytes = std::size_t{width} * 4;
    if (rgba.size() != rowBytes * height) throw std::logic_error("rgbaPng: wrong pixel count");
    return png(width, height, 8, 6, [&](std::uint32_t y) {
        return Bytes(rgba.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
                     rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes));
    });
}

Bytes solidVp8l(std::uint32_t width, std::uint32_t height, Argb colour, bool alphaUsed) {
    BitWriter w;
    w.put(0x2F, 8);  // signature
    w.put(width - 1, 14);
    w.put(height - 1, 14);
    w.put(alphaUsed ? 1 : 0, 1);
    w.put(0, 3);  // version
    w.put(0, 1);  // no transform
    w.put(0, 1);  // no colour cache
    w.put(0, 1);  // no meta prefix codes
    singleSymbolCode(w, colour.g);  // green, also the literal/length code
    singleSymbolCode(w, colour.r);
    singleSymbolCode(w, colour.b);
    singleSymbolCode(w, colour.a);
    singleSymbolCode(w, 0);  // distance
    return w.bytes;
}

Bytes riffChunk(const char (&fourcc)[5], const Bytes& payload) {
    Bytes out(fourcc, fourcc + 4);
    putLe(out, static_cast<std::uint32_t>(payload.size()), 4);
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() % 2) out.push_back(0);
    return out;
}

Bytes webpFile(const std::vector<Bytes>& chunks) {
    Bytes body = {'W', 'E', 'B', 'P'};
    for (const Bytes& chunk : chunks) body.insert(body.end(), chunk.begin(), chunk.end());
    Bytes out = {'R', 'I', 'F', 'F'};
    putLe(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes solidWebp(std::uint32_t width, std::uint32_t height, Argb colour, bool alphaUsed) {
    return webpFile({riffChunk("VP8L", solidVp8l(width, height, colour, alphaUsed))});
}

Bytes animatedWebp(std::uint32_t canvasWidth, std::uint32_t canvasHeight, const std::vector<AnimFrame>& frames,
                   bool alphaFlag) {
    constexpr std::uint8_t kAnimationFlag = 0x02;
    constexpr std::uint8_t kAlphaFlag = 0x10;
    Bytes vp8x = {static_cast<std::uint8_t>(kAnimationFlag | (alphaFlag ? kAlphaFlag : 0)), 0, 0, 0};
    putLe(vp8x, canvasWidth - 1, 3);
    putLe(vp8x, canvasHeight - 1, 3);
    Bytes anim;
    putLe(anim, 0, 4);  // background colour
    putLe(anim, 0, 2);  // loop count: forever

    std::vector<Bytes> chunks = {riffChunk("VP8X", vp8x), riffChunk("ANIM", anim)};
    for (const AnimFrame& frame : frames) {
        Bytes anmf;
        putLe(anmf, frame.x / 2, 3);
        putLe(anmf, frame.y / 2, 3);
        putLe(anmf, frame.width - 1, 3);
        putLe(anmf, frame.height - 1, 3);
        putLe(anmf, frame.durationMs, 3);
        anmf.push_back(0x02);  // no blending, no disposal
        const Bytes bitstream =
            frame.bitstream.empty() ? solidVp8l(frame.width, frame.height, frame.colour, alphaFlag) : frame.bitstream;
        const Bytes vp8l = riffChunk("VP8L", bitstream);
        anmf.insert(anmf.end(), vp8l.begin(), vp8l.end());
        chunks.push_back(riffChunk("ANMF", anmf));
    }
    return webpFile(chunks);
}

}  // namespace viewer::test
