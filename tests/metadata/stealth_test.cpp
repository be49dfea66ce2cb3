// The bits hidden in a PNG's pixels: the collector on its own, fed rows as
// the decoder hands them over, and the whole path through libspng on PNGs
// built here, hostile ones included.
#include "metadata/containers/stealth_bits.h"
#include "metadata/generators/stealth_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "core/text.h"
#include "core/units.h"
#include "metadata/containers/png_chunks.h"
#include "metadata/containers/png_unfilter.h"
#include "testing/child_memory.h"
#include "testing/stealth_fixtures.h"

namespace viewer {
namespace {

using namespace fixtures;

const std::string kInfotext = "a fox in snow\nNegative prompt: blurry\nSteps: 20, Sampler: Euler a, Seed: 7, Size: 64x96";

std::string textOf(const std::optional<std::u16string>& text) { return text ? toUtf8(*text) : "<none>"; }

TEST(StealthText, ReadsEachFormInPicturesOfEachShape) {
    struct Case {
        const char* what;
        std::uint32_t width, height;
        int channels;
        StealthForm form;
        const char* signature;
        bool gzip;
    };
    const Case cases[] = {
        {"alpha, plain, one column", 4, 1200, 4, StealthForm::Alpha, "stealth_pnginfo", false},
        {"alpha, gzip", 64, 96, 4, StealthForm::Alpha, "stealth_pngcomp", true},
        {"alpha, plain, many columns", 64, 96, 4, StealthForm::Alpha, "stealth_pnginfo", false},
        // Shorter than the signature: it runs on into the next columns.
        {"alpha, 7 rows", 400, 7, 4, StealthForm::Alpha, "stealth_pnginfo", false},
        {"RGB bits of an RGB picture", 64, 96, 3, StealthForm::Rgb, "stealth_rgbinfo", false},
        {"RGB bits of an RGB picture, gzip", 64, 96, 3, StealthForm::Rgb, "stealth_rgbcomp", true},
        {"RGB bits of an RGBA picture", 64, 96, 4, StealthForm::Rgb, "stealth_rgbinfo", false},
        {"RGB, 5 rows", 400, 5, 3, StealthForm::Rgb, "stealth_rgbcomp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes text = bytesOf(kInfotext);
        const Bytes png = stealthPng(c.width, c.height, c.channels, c.form,
                                     stealthStream(c.signature, c.gzip ? gzipCompress(text) : text));
        EXPECT_EQ(textOf(readStealthText(png)), kInfotext);
    }
}

TEST(StealthText, NothingWithoutAValidSignatureAndCount) {
    const Bytes text = bytesOf(kInfotext);
    struct Case {
        const char* what;
        Bytes png;
    };
    const std::uint32_t w = 64, h = 96;
    const Case cases[] = {
        {"no hidden bits", rgbPng(stealthPicture(w, h, 4), w, h, 4)},
        {"RGB signature in the alpha bits", stealthPng(w, h, 4, StealthForm::Alpha, stealthStream("stealth_rgbinfo", text))},
        {"alpha signature in RGB bits", stealthPng(w, h, 3, StealthForm::Rgb, stealthStream("stealth_pnginfo", text))},
        {"signature of another case", stealthPng(w, h, 4, StealthForm::Alpha, stealthStream("Stealth_pnginfo", text))},
        {"count of zero bits", stealthPng(w, h, 4, StealthForm::Alpha, stealthStream("stealth_pnginfo", {}, 0))},
        {"count not whole bytes", stealthPng(w, h, 4, StealthForm::Alpha, stealthStream("stealth_pnginfo", text, 13))},
        {"count beyond the picture", stealthPng(w, h, 4, StealthForm::Alpha, stealthStream("stealth_pnginfo", text, 6000 * 8))},
        {"huge count", stealthPng(w, h, 4, StealthForm::Alpha, stealthStream("stealth_pnginfo", text, 0xFFFFFFF8u))},
        {"gzip form holding plain text", stealthPng(w, h, 4, StealthForm::Alpha, stealthStream("stealth_pngcomp", text))},
        {"cut gzip stream",
         stealthPng(w, h, 4, StealthForm::Alpha, stealthStream("stealth_pngcomp", [&] {
                        Bytes z = gzipCompress(text);
                        z.resize(z.size() / 2);
                        return z;
                    }()))},
        // 150 bits, two fewer than the signature and count take.
        {"too small for the header", rgbPng(stealthPicture(10, 15, 4), 10, 15, 4)},
    };
    for (const Case& c : cases) EXPECT_EQ(textOf(readStealthText(c.png)), "<none>") << c.what;
}

TEST(StealthText, OnlyEightBitRgbPicturesWithoutInterlacing) {
    const Bytes stream = stealthStream("stealth_pnginfo", bytesOf(kInfotext));
    const Bytes good = stealthPng(64, 96, 4, StealthForm::Alpha, stream);
    ASSERT_EQ(textOf(readStealthText(good)), kInfotext);
    // The same bytes with IHDR saying otherwise (CRCs are not checked).
    struct Case {
        const char* what;
        std::size_t offset;  // into the file: IHDR data starts at 16
        std::uint8_t value;
    };
    const Case cases[] = {
        {"16 bits per sample", 24, 16},
        {"greyscale with alpha", 25, 4},
        {"palette", 25, 3},
        {"interlaced", 28, 1},
    };
    for (const Case& c : cases) {
        Bytes png = good;
        png[c.offset] = c.value;
        EXPECT_EQ(textOf(readStealthText(png)), "<none>") << c.what;
    }
}

TEST(StealthText, TextChunksAndAWrongCrcDoNotDisturbThePixels) {
    // Chunks the decoder never sees: a text with a keyword libspng would
    // refuse, and an unknown ancillary chunk; and an IDAT whose CRC is wrong.
    Bytes png = stealthPng(64, 96, 4, StealthForm::Alpha, stealthStream("stealth_pnginfo", bytesOf(kInfotext)),
                           {tEXt(" bad keyword ", "x"), pngChunk("zzZz", repeated(100, 7))});
    const auto idat = std::search(png.begin(), png.end(), std::begin("IDAT"), std::begin("IDAT") + 4);
    ASSERT_NE(idat, png.end());
    const std::uint32_t length = (std::uint32_t{idat[-4]} << 24) | (std::uint32_t{idat[-3]} << 16) |
                                 (std::uint32_t{idat[-2]} << 8) | idat[-1];
    idat[4 + length] ^= 0xFF;
    EXPECT_EQ(textOf(readStealthText(png)), kInfotext);
}

TEST(StealthText, DamagedFilesGiveNothing) {
    const Bytes png = stealthPng(64, 96, 4, StealthForm::Alpha, stealthStream("stealth_pnginfo", bytesOf(kInfotext)));
    for (std::size_t keep : {std::size_t{0}, std::size_t{8}, std::size_t{20}, std::size_t{40}, png.size() / 2, png.size() - 13}) {
        const Bytes cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_EQ(textOf(readStealthText(cut)), "<none>") << "cut to " << keep;
    }
    // Each side within 32768, the RGBA pixels within 256 MiB: refused from IHDR alone.
    const Bytes tooWide = concat({pngSignature(), pngIhdr(32769, 1, 8, 6), pngIdat(), pngIend()});
    const Bytes tooMany = concat({pngSignature(), pngIhdr(16384, 4097, 8, 6), pngIdat(), pngIend()});
    EXPECT_EQ(textOf(readStealthText(tooWide)), "<none>");
    EXPECT_EQ(textOf(readStealthText(tooMany)), "<none>");
}

// ---- the collector, fed rows directly ----

// Rows of a width x height picture whose bits are `stream`'s, made on demand.
struct VirtualPicture {
    std::uint32_t width, height;
    int channels;
    StealthForm form;
    Bytes stream;

    void row(std::uint32_t y, Bytes& out) const {
        out.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(channels), 0xFE);
        const std::uint64_t b = form == StealthForm::Alpha ? 1 : 3;
        const std::uint64_t bits = stream.size() * 8ull;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint64_t first = (std::uint64_t{x} * height + y) * b;
            if (first >= bits) break;
            for (std::uint64_t k = 0; k < b && first + k < bits; ++k) {
                const int bit = (stream[(first + k) / 8] >> (7 - (first + k) % 8)) & 1;
                const std::size_t channel = form == StealthForm::Alpha ? 3 : static_cast<std::size_t>(k);
                out[static_cast<std::size_t>(x) * static_cast<std::size_t>(channels) + channel] =
                    static_cast<std::uint8_t>(0xFE | bit);
            }
        }
    }
};

struct Fed {
    std::uint32_t rows = 0;  // rows taken before the collector had enough
    std::optional<StealthPayload> payload;
};

Fed feed(const VirtualPicture& picture) {
    StealthCollector collector(picture.width, picture.height, picture.channels);
    Fed fed;
    Bytes row;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        picture.row(y, row);
        ++fed.rows;
        if (!collector.addRow(y, row.data())) break;
    }
    fed.payload = collector.payload();
    return fed;
}

TEST(StealthCollector, GivesUpInTheFirstColumnsRowsWithoutASignature) {
    // 1024 x 1536: the RGB signature is in rows 0 to 39, the alpha one in rows
    // 0 to 119, one byte per 8 rows (alpha) or per 3 rows (RGB): a first byte
    // that is not the signature's settles it.
    const Fed rgba = feed({1024, 1536, 4, StealthForm::Alpha, {}});
    EXPECT_EQ(rgba.rows, 8u);
    EXPECT_FALSE(rgba.payload);
    const Fed rgb = feed({1024, 1536, 3, StealthForm::Rgb, {}});
    EXPECT_EQ(rgb.rows, 3u);
    EXPECT_FALSE(rgb.payload);
    // "stealth_" is common to both forms' signatures: its bytes go on being
    // read until a byte tells them apart or differs.
    const Fed prefix = feed({1024, 1536, 4, StealthForm::Alpha, bytesOf("stealth_x")});
    EXPECT_EQ(prefix.rows, 72u);
    EXPECT_FALSE(prefix.payload);
}

TEST(StealthCollector, StopsOnceThePayloadIsComplete) {
    // 19 header bytes and 10 payload bytes: 232 bits, all in column 0 of a tall picture.
    const Bytes payload = bytesOf("0123456789");
    const Fed alpha = feed({16, 1536, 4, StealthForm::Alpha, stealthStream("stealth_pnginfo", payload)});
    EXPECT_EQ(alpha.rows, 232u);
    ASSERT_TRUE(alpha.payload);
    EXPECT_EQ(alpha.payload->bytes, payload);
    // An RGBA picture holding RGB bits: its alpha bits (all 0 here) give a
    // first byte that rules the alpha form out after 8 rows, and the RGB form
    // is trusted once complete at row 77.
    const Fed rgb = feed({16, 1536, 4, StealthForm::Rgb, stealthStream("stealth_rgbinfo", payload)});
    EXPECT_EQ(rgb.rows, 78u);
    ASSERT_TRUE(rgb.payload);
    EXPECT_EQ(rgb.payload->bytes, payload);
    // Over several columns every row is needed.
    const Fed wide = feed({16, 200, 4, StealthForm::Alpha, stealthStream("stealth_pnginfo", payload)});
    EXPECT_EQ(wide.rows, 200u);
    ASSERT_TRUE(wide.payload);
    EXPECT_EQ(wide.payload->bytes, payload);
}

TEST(StealthCollector, PayloadCeilingIsFourMiBExactly) {
    // RGB bits of 4096 x 4096 pixels hold 48 Mi bits, room for a payload
    // beyond the ceiling, so the count alone decides.
    const std::size_t ceiling = 4 * kMiB;
    Bytes payload(ceiling, 'a');
    const Fed atCeiling = feed({4096, 4096, 3, StealthForm::Rgb, stealthStream("stealth_rgbinfo", payload)});
    ASSERT_TRUE(atCeiling.payload);
    EXPECT_EQ(atCeiling.payload->bytes.size(), ceiling);
    EXPECT_EQ(atCeiling.payload->bytes, payload);
    payload.push_back('a');
    const Fed over = feed({4096, 4096, 3, StealthForm::Rgb, stealthStream("stealth_rgbinfo", payload)});
    EXPECT_FALSE(over.payload);
    // Refused as soon as the count is read: row 51 holds its last bit.
    EXPECT_EQ(over.rows, 51u);
}

TEST(StealthText, InflatedTextCeilingIsFourMiBExactly) {
    const std::size_t ceiling = 4 * kMiB;
    for (std::size_t size : {ceiling, ceiling + 1}) {
        const Bytes z = gzipCompress(Bytes(size, 'a'));
        const Bytes png = stealthPng(512, 512, 4, StealthForm::Alpha, stealthStream("stealth_pngcomp", z));
        const auto text = readStealthText(png);
        if (size == ceiling) {
            ASSERT_TRUE(text);
            EXPECT_EQ(text->size(), ceiling);
        } else {
            EXPECT_FALSE(text);
        }
    }
}


// ---- the image data inflated whole ----

std::uint8_t paethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// The filtered rows of `pixels`, row y with filter type filterOf(y), as a PNG
// encoder writes them.
Bytes filteredRows(const Bytes& pixels, std::uint32_t width, std::uint32_t height, int channels,
                   const std::function<std::uint8_t(std::uint32_t)>& filterOf) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    const std::size_t bpp = static_cast<std::size_t>(channels);
    Bytes out;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = &pixels[y * rowBytes];
        const std::uint8_t* above = y > 0 ? &pixels[(y - 1) * rowBytes] : nullptr;
        const std::uint8_t filter = filterOf(y);
        out.push_back(filter);
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = above ? above[i] : 0;
            const int c = above && i >= bpp ? above[i - bpp] : 0;
            int predicted = 0;
            switch (filter) {
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            case 3: predicted = (a + b) / 2; break;
            case 4: predicted = paethPredictor(a, b, c); break;
            default: break;
            }
            out.push_back(static_cast<std::uint8_t>(row[i] - predicted));
        }
    }
    return out;
}

TEST(PngUnfilter, UndoesEachFilterOverALeadingPartAndWidensIt) {
    // 40 rows of 64 RGB pixels of noise (ties between the Paeth predictors
    // included), each filter type on every row after the first; undone in
    // full, over the first 7 bytes (two pixels and a bit), and over those 7
    // bytes first and then widened to the whole row, row by row from the top.
    constexpr std::uint32_t kWidth = 64, kHeight = 40;
    constexpr std::size_t kRow = kWidth * 3;
    Bytes pixels(kRow * kHeight);
    std::uint32_t state = 12345;
    for (std::uint8_t& b : pixels) {
        state = state * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>((state >> 16) & 0x0F);  // few values: many ties
    }
    struct Pass {
        std::size_t from, to;
    };
    const std::vector<std::vector<Pass>> ways = {{{0, kRow}}, {{0, 7}}, {{0, 7}, {7, kRow}}, {{0, 3}, {3, 100}}};
    for (std::uint8_t filter = 0; filter < kPngFilterTypes; ++filter) {
        for (const std::vector<Pass>& way : ways) {
            SCOPED_TRACE(std::to_string(filter) + " to " + std::to_string(way.back().to) + " in " + std::to_string(way.size()));
            Bytes rows = filteredRows(pixels, kWidth, kHeight, 3, [&](std::uint32_t y) { return y == 0 ? std::uint8_t{1} : filter; });
            for (const Pass& pass : way) {
                std::span<const std::uint8_t> previous;
                for (std::uint32_t y = 0; y < kHeight; ++y) {
                    const std::span<std::uint8_t> row(&rows[y * (kRow + 1) + 1], pass.to);
                    ASSERT_TRUE(unfilterPngRow(rows[y * (kRow + 1)], row, previous, 3, pass.from));
                    previous = row;
                }
            }
            const std::size_t done = way.back().to;
            for (std::uint32_t y = 0; y < kHeight; ++y) {
                const std::uint8_t* row = &rows[y * (kRow + 1) + 1];
                ASSERT_EQ(Bytes(row, row + done), Bytes(pixels.begin() + y * kRow, pixels.begin() + y * kRow + done)) << "row " << y;
            }
        }
    }
    Bytes row = {1, 2, 3};
    EXPECT_FALSE(unfilterPngRow(5, row, {}, 3));
    EXPECT_EQ(row, (Bytes{1, 2, 3}));
}

struct WholeCase {
    const char* what;
    Bytes png;
    std::optional<Bytes> want;  // the payload, none for none
};

TEST(StealthText, InflatedWholeOrRowByRowTheResultIsTheSame) {
    // 48 x 200: a payload of 1,000 bytes fills the alpha bits of 41 columns,
    // so it reaches the last row and the rest is inflated whole.
    constexpr std::uint32_t kWidth = 48, kHeight = 200;
    Bytes payload(1000);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>("fox in snow "[i % 12]);
    const auto pixelsIn = [&](std::uint32_t width, std::uint32_t height, int channels, StealthForm form, const Bytes& stream) {
        Bytes pixels = stealthPicture(width, height, channels);
        // Some noise, so that every filter has work to do.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(pixels[i] ^ ((i * 2654435761u) >> 13));
        hideBits(pixels, width, height, channels, form, stream);
        return pixels;
    };
    const auto pixelsOf = [&](int channels, StealthForm form, const Bytes& text) {
        return pixelsIn(kWidth, kHeight, channels, form,
                        stealthStream(form == StealthForm::Alpha ? "stealth_pnginfo" : "stealth_rgbinfo", text));
    };
    const auto cycling = [](std::uint32_t y) { return static_cast<std::uint8_t>(y % 5); };
    const auto pngOf = [&](std::uint32_t width, std::uint32_t height, const Bytes& rows, int channels,
                           std::size_t idatSize = 4096, std::initializer_list<Bytes> between = {}) {
        Bytes out = concat({pngSignature(), pngIhdr(width, height, 8, channels == 4 ? 6 : 2)});
        const Bytes stream = zlibCompress(rows, 6);
        const std::size_t half = stream.size() / 2;
        append(out, idatChunks(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(half)), idatSize));
        for (const Bytes& chunk : between) append(out, chunk);
        append(out, idatChunks(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(half), stream.end()), idatSize));
        append(out, pngIend());
        return out;
    };
    const auto png = [&](const Bytes& rows, int channels, std::size_t idatSize = 4096, std::initializer_list<Bytes> between = {}) {
        return pngOf(kWidth, kHeight, rows, channels, idatSize, between);
    };
    const Bytes rgba = filteredRows(pixelsOf(4, StealthForm::Alpha, payload), kWidth, kHeight, 4, cycling);
    const Bytes rgb = filteredRows(pixelsOf(3, StealthForm::Rgb, payload), kWidth, kHeight, 3, cycling);
    const Bytes shortText = bytesOf("one column");
    const Bytes oneColumn = filteredRows(pixelsOf(4, StealthForm::Alpha, shortText), kWidth, kHeight, 4, cycling);

    // 152 header bits and 40 payload bits: rows 0 to 191 of the first column.
    const Bytes fiveBytes = bytesOf("colum");
    const Bytes shortRows = filteredRows(pixelsOf(4, StealthForm::Alpha, fiveBytes), kWidth, kHeight, 4, cycling);
    Bytes badAfterLast = shortRows;
    badAfterLast[192 * (kWidth * 4 + 1)] = 7;  // read with row 191, the payload's last
    Bytes badLater = shortRows;
    badLater[193 * (kWidth * 4 + 1)] = 7;  // never reached
    Bytes badFilter = rgba;
    badFilter[150 * (kWidth * 4 + 1)] = 5;  // row 150, well after the header rows
    Bytes lastFilter = rgba;
    lastFilter[(kHeight - 1) * (kWidth * 4 + 1)] = 9;  // the last row's
    Bytes runsOn = rgba;
    append(runsOn, Bytes(kWidth * 4 + 1, 0));  // a row more than the picture has
    Bytes cut = zlibCompress(rgba, 6);
    cut.resize(cut.size() * 3 / 4);
    Bytes wrongAdler = zlibCompress(rgba, 6);
    wrongAdler.back() ^= 0x55;

    // The header in the first column decides alone how many columns the rest
    // needs: the pictures below differ from it beyond that column, where a
    // reader that took the count too early or too narrow would go wrong.
    Bytes badHeaderRow = rgba;
    badHeaderRow[30 * (kWidth * 4 + 1)] = 6;  // row 30, among the header rows, after libspng's first rows
    const Bytes rgbInRgba = filteredRows(pixelsOf(4, StealthForm::Rgb, payload), kWidth, kHeight, 4, cycling);
    // "stealth_" fits both alpha signatures for 64 rows: whole inflate is
    // tried, and the ninth byte rules the form out.
    const Bytes notQuite = filteredRows(pixelsIn(kWidth, kHeight, 4, StealthForm::Alpha, bytesOf("stealth_xnfo____________")),
                                        kWidth, kHeight, 4, cycling);
    // 40 x 60: the 152 header bits of the alpha form span three columns, and
    // 200 payload bytes 30 columns.
    constexpr std::uint32_t kShortWidth = 40, kShortHeight = 60;
    const Bytes twoHundred(payload.begin(), payload.begin() + 200);
    const Bytes shortPicture = filteredRows(
        pixelsIn(kShortWidth, kShortHeight, 4, StealthForm::Alpha, stealthStream("stealth_pnginfo", twoHundred)),
        kShortWidth, kShortHeight, 4, cycling);
    // A count of 8 bits past what the picture holds: refused once read, in the third column.
    const Bytes overfull = filteredRows(
        pixelsIn(kShortWidth, kShortHeight, 4, StealthForm::Alpha,
                 stealthStream("stealth_pnginfo", twoHundred, kShortWidth * kShortHeight - 152 + 8)),
        kShortWidth, kShortHeight, 4, cycling);

    // Each IDAT chunk of 7 bytes after an empty ancillary chunk: more runs of
    // critical chunks than a layout notes, so the decoder walks on past them.
    const Bytes interleaved = [&] {
        Bytes out = concat({pngSignature(), pngIhdr(kWidth, kHeight, 8, 6)});
        const Bytes stream = zlibCompress(rgba, 6);
        for (std::size_t at = 0; at < stream.size(); at += 7) {
            const auto from = stream.begin() + static_cast<std::ptrdiff_t>(at);
            append(out, pngChunk("IDAT", Bytes(from, from + static_cast<std::ptrdiff_t>(std::min<std::size_t>(7, stream.size() - at)))));
            append(out, pngChunk("ruSt", {}));
        }
        append(out, pngIend());
        return out;
    }();
    ASSERT_GT(interleaved.size() / (19 + 12), PngLayout::kMaxCriticalRuns * 2);

    // Empty IDAT chunks before, among and after the picture's.
    const Bytes withEmpty = [&] {
        Bytes out = concat({pngSignature(), pngIhdr(kWidth, kHeight, 8, 6)});
        const Bytes empty = pngChunk("IDAT", {});
        append(out, empty);
        const Bytes stream = zlibCompress(rgba, 6);
        for (std::size_t at = 0; at < stream.size(); at += 1000) {
            const auto from = stream.begin() + static_cast<std::ptrdiff_t>(at);
            append(out, pngChunk("IDAT", Bytes(from, from + static_cast<std::ptrdiff_t>(std::min<std::size_t>(1000, stream.size() - at)))));
            for (int i = 0; i < 3; ++i) append(out, empty);
        }
        append(out, pngIend());
        return out;
    }();

    const WholeCase cases[] = {
        {"empty IDAT chunks among the picture's", withEmpty, payload},
        {"each IDAT after an ancillary chunk, past the runs a layout notes", interleaved, payload},
        {"a filter type above 4 in a header row", png(badHeaderRow, 4), std::nullopt},
        {"RGB bits in an RGBA picture", png(rgbInRgba, 4), payload},
        {"a signature that fits for 64 rows, then not", png(notQuite, 4), std::nullopt},
        {"a header over three columns of a short picture", pngOf(kShortWidth, kShortHeight, shortPicture, 4), twoHundred},
        {"a count beyond the short picture's bits", pngOf(kShortWidth, kShortHeight, overfull, 4), std::nullopt},
        {"RGBA, every filter type", png(rgba, 4), payload},
        {"RGB bits, every filter type", png(rgb, 3), payload},
        {"a payload of two columns", png(oneColumn, 4), shortText},
        {"IDAT chunks of 7 bytes", png(rgba, 4, 7), payload},
        {"a payload that ends before the last row", png(shortRows, 4), fiveBytes},
        {"a filter type above 4 just after the payload's last row", png(badAfterLast, 4), std::nullopt},
        {"a filter type above 4 two rows after it", png(badLater, 4), fiveBytes},
        {"an ancillary chunk between the IDATs", png(rgba, 4, 4096, {tEXt("Comment", "between")}), payload},
        {"a filter type above 4 in a row the payload needs", png(badFilter, 4), std::nullopt},
        {"a filter type above 4 in the last row", png(lastFilter, 4), std::nullopt},
        {"a stream that runs on past the picture", png(runsOn, 4), payload},
        {"a stream cut short", concat({pngSignature(), pngIhdr(kWidth, kHeight, 8, 6), idatChunks(cut, 4096), pngIend()}),
         std::nullopt},
        {"a wrong Adler-32, which neither checks",
         concat({pngSignature(), pngIhdr(kWidth, kHeight, 8, 6), idatChunks(wrongAdler, 4096), pngIend()}), payload},
    };
    for (const WholeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<StealthPayload> whole = readStealthPayload(c.png, StealthInflate::WholeWhereItFits);
        const std::optional<StealthPayload> rows = readStealthPayload(c.png, StealthInflate::RowByRow);
        ASSERT_EQ(rows.has_value(), c.want.has_value());
        if (c.want) EXPECT_EQ(rows->bytes, *c.want);
        ASSERT_EQ(whole.has_value(), rows.has_value());
        if (whole) {
            EXPECT_EQ(whole->bytes, rows->bytes);
            EXPECT_EQ(whole->compressed, rows->compressed);
        }
    }

    // The sound picture's image data is read in one read, however many chunks hold it.
    const Bytes split = png(rgba, 4, 7);
    const MemoryByteSource memory(split);
    const CountingByteSource counted(memory);
    ASSERT_TRUE(readStealthPayload(counted));
    const std::uint64_t idatRun = split.size() - 8 - 25 - 12;  // all but signature, IHDR and IEND
    bool oneRead = false;
    for (const ByteRange& r : counted.reads()) oneRead = oneRead || r.end - r.begin == idatRun;
    EXPECT_TRUE(oneRead);
}

#ifdef __linux__
// A gzip payload of 64 MiB of zeros (about 64 KiB compressed) and a count of
// 4 Gi bits: both refused, the first once 4 MiB are inflated, the second
// before anything is sized by it.
TEST(StealthHostile, BombsAndHugeCountsAreRefusedWithinBoundedMemory) {
    const std::size_t inflated = 64 * kMiB;
    const Bytes bomb = stealthPng(1024, 1024, 4, StealthForm::Alpha, stealthStream("stealth_pngcomp", gzipCompress(Bytes(inflated, 0))));
    const Bytes hugeCount = stealthPng(1024, 1024, 4, StealthForm::Alpha,
                                       stealthStream("stealth_pnginfo", bytesOf("x"), 0xFFFFFFF8u));
    const test::ChildOutcome control = test::runInChild("VmHWM:", [&] {
        std::vector<std::uint8_t> touched(16 * kMiB, 1);
        return std::to_string(touched[8 * kMiB]);
    });
    ASSERT_GE(control.growthKib, 16 * 1024) << "the measurement misses a 16 MiB allocation";
    struct Case {
        const char* what;
        const Bytes& png;
        long maxKib;
    };
    // The payload's bits (64 KiB), the rows kept for the count, one row, the
    // inflate window and libspng's state; nothing sized by the bomb or the count.
    // Both start with a signature, so the picture's image data is also
    // inflated whole, once: its rows and the stream read from the file, both
    // sized by the picture.
    const auto wholeKib = [](const Bytes& png) { return static_cast<long>(((1024 * 4 + 1) * 1024 + png.size()) / 1024); };
    const Case cases[] = {{"gzip bomb", bomb, 4 * 1024 + wholeKib(bomb)}, {"huge count", hugeCount, 4 * 1024 + wholeKib(hugeCount)}};
    for (const Case& c : cases) {
        const test::ChildOutcome outcome = test::runInChild("VmHWM:", [&] { return textOf(readStealthText(c.png)); });
        ASSERT_GE(outcome.growthKib, 0) << c.what << ": the measuring child failed";
        EXPECT_EQ(outcome.message, "<none>") << c.what;
        EXPECT_LT(outcome.growthKib, c.maxKib) << c.what << ": peak RSS rose by " << outcome.growthKib << " KiB";
        RecordProperty(std::string(c.what) == "gzip bomb" ? "bomb_peak_growth_kib" : "count_peak_growth_kib",
                       std::to_string(outcome.growthKib));
    }
}
#endif

// ---- what the text holds ----

TEST(StealthGenerationInfo, InfotextOrNovelAiTexts) {
    auto info = readStealthGenerationInfo(toWide(kInfotext));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->generator, u"Stable Diffusion WebUI");
    EXPECT_EQ(info->prompt, u"a fox in snow");
    info = readStealthGenerationInfo(
        u"{\"Description\": \"a fox\", \"Software\": \"NovelAI\", \"Source\": \"NovelAI Diffusion V4.5 4BDE2A90\", "
        u"\"Comment\": \"{\\\"prompt\\\": \\\"1girl\\\", \\\"uc\\\": \\\"lowres\\\", \\\"steps\\\": 28}\"}");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->generator, u"NovelAI");
    EXPECT_EQ(info->prompt, u"1girl");
    EXPECT_EQ(info->negativePrompt, u"lowres");
    ASSERT_EQ(info->settings.size(), 2u);
    EXPECT_EQ(info->settings[0].key, u"Steps");
    EXPECT_EQ(info->settings[1].value, u"NovelAI Diffusion V4.5 4BDE2A90");
    // JSON that is not NovelAI's, and text that is neither.
    EXPECT_FALSE(readStealthGenerationInfo(u"{\"prompt\": \"a\"}"));
    EXPECT_FALSE(readStealthGenerationInfo(u"just some words"));
}

}  // namespace
}  // namespace viewer
