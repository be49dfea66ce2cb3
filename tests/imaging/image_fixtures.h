// Image files built in memory for the decoding tests: PNGs of any size through
// zlib, and WebP containers around a minimal lossless bitstream of one colour.
// The containers are those of testing/fixture_writers.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/fixture_writers.h"
#include "testing/test_support.h"

namespace viewer::test {

using Bytes = std::vector<std::uint8_t>;

// A committed file of tests/imaging/fixtures.
Bytes readFixture(const std::string& name);

// A black 1-bit greyscale PNG: rows of zeros compress to almost nothing, so
// even 32768 x 32768 costs a few hundred KiB.
Bytes blankPng(std::uint32_t width, std::uint32_t height);
// An 8-bit RGBA PNG; `rgba` holds width x height pixels, R G B A each.
Bytes rgbaPng(std::uint32_t width, std::uint32_t height, const Bytes& rgba);

// One colour, 0xAARRGGBB.
struct Argb {
    std::uint8_t a, r, g, b;
};

// A lossless (VP8L) bitstream of one colour: every prefix code has a single
// symbol, so the pixels take no bits and any size up to 16384 x 16384 is a few bytes.
Bytes solidVp8l(std::uint32_t width, std::uint32_t height, Argb colour, bool alphaUsed);
using fixtures::riffChunk;
using fixtures::webpFile;
// A simple-format still WebP of one colour.
Bytes solidWebp(std::uint32_t width, std::uint32_t height, Argb colour, bool alphaUsed);

struct AnimFrame {
    std::uint32_t x = 0, y = 0;  // even offsets on the canvas
    std::uint32_t width = 1, height = 1;
    Argb colour{255, 0, 0, 0};
    std::uint32_t durationMs = 100;
    Bytes bitstream;  // overrides the solid frame when not empty
};
// An animated WebP (VP8X + ANIM + one ANMF per frame).
Bytes animatedWebp(std::uint32_t canvasWidth, std::uint32_t canvasHeight, const std::vector<AnimFrame>& frames,
                   bool alphaFlag);

}  // namespace viewer::test
