/*
 * Builds the PNG and WebP files the decoding tests feed to the decoders, and reads the committed
 * ones. PNG rows are produced on demand and deflated one by one. WebP files are put together from
 * the inside out: bits become a one-colour lossless bitstream, that becomes a chunk, and chunks
 * become a file, with an extra frame layer for animations. Inputs are mostly taken as given, so a
 * test can describe a broken file as easily as a valid one.
 */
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
    // Throws at once, so a missing fixture is not mistaken for an empty picture.
    if (!in) throw std::logic_error("missing fixture " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

namespace {

// Writes the low `bytes` bytes, lowest first, and drops the rest: 16383 in 3 bytes becomes FF 3F
// 00.
void putLe(Bytes& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Deflates the filtered rows one at a time, so a huge image never exists
// uncompressed. `row(y)` returns the row without its filter byte.
Bytes png(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth, std::uint8_t colourType,
          const std::function<Bytes(std::uint32_t)>& row) {
    Bytes out = fixtures::concat({fixtures::pngSignature(), fixtures::pngIhdr(width, height, bitDepth, colourType)});

    // Zeroed fields make zlib use its default allocator and start with no input.
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw std::logic_error("deflateInit");
    Bytes idat;
    Bytes buffer(1 << 16);
    // A completely filled buffer means deflate may hold more output, so it is called again; space
    // left over means the input is used up. The test for Z_STREAM_END ends the loop when the last
    // output fills the buffer exactly.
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
        // zlib keeps a pointer into this row, so it has to live until drain has consumed it.
        Bytes filtered = row(y);
        filtered.insert(filtered.begin(), 0);  // filter type None
        z.next_in = filtered.data();
        z.avail_in = static_cast<uInt>(filtered.size());
        drain(Z_NO_FLUSH);
    }
    // No input is left here; this call writes out what deflate still holds and ends the stream.
    drain(Z_FINISH);
    deflateEnd(&z);
    fixtures::append(out, fixtures::pngChunk("IDAT", idat));
    fixtures::append(out, fixtures::pngIend());
    return out;
}

// LSB-first bit packing, as the lossless WebP bitstream reads it.
struct BitWriter {
    Bytes bytes;
    int used = 0;  // bits used in the last byte
    // A value may straddle bytes. After the signature, width - 1 = 3 in 14 bits fills one byte
    // with 03 and six bits of the next; the two low bits of the height field then take its top
    // two, giving C0 for height 4. Unused bits of the last byte stay 0.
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
    // One bit per pixel, rounded up to whole bytes: a width of 9 needs 2.
    const Bytes zeros((width + 7) / 8, 0);
    return png(width, height, 1, 0, [&](std::uint32_t) { return zeros; });
}

Bytes rgbaPng(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
    const std::size_t rowBytes = std::size_t{width} * 4;
    // The rows below are cut out by index, so a shorter buffer would be read past its end.
    if (rgba.size() != rowBytes * height) throw std::logic_error("rgbaPng: wrong pixel count");
    return png(width, height, 8, 6, [&](std::uint32_t y) {
        return Bytes(rgba.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
                     rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes));
    });
}

// The sizes are stored minus one in 14 bits, which allows 1 to 16384. The header takes 40 bits,
// the three switches 3 and the five codes 11 each: 98 bits, so 13 bytes whatever the size.
// `alphaUsed` sets only the header flag; the alpha value is written in either case.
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
        // Offsets are stored in units of two pixels, so an odd one would lose its last bit.
        putLe(anmf, frame.x / 2, 3);
        putLe(anmf, frame.y / 2, 3);
        putLe(anmf, frame.width - 1, 3);
        putLe(anmf, frame.height - 1, 3);
        putLe(anmf, frame.durationMs, 3);
        anmf.push_back(0x02);  // no blending, no disposal
        const Bytes bitstream =
            frame.bitstream.empty() ? solidVp8l(frame.width, frame.height, frame.colour, alphaFlag) : frame.bitstream;
        const Bytes vp8l = riffChunk("VP8L", bitstream);
        // The frame's bitstream is a chunk nested in the ANMF payload, behind 16 bytes of frame
        // fields (five of 3 bytes and the flags).
        anmf.insert(anmf.end(), vp8l.begin(), vp8l.end());
        chunks.push_back(riffChunk("ANMF", anmf));
    }
    return webpFile(chunks);
}

}  // namespace viewer::test
