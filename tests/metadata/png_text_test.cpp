/*
 * Checks how text chunks are read from a PNG: which entries come out and in what order, which
 * message refuses a broken file, and where the limits on count, size and work lie. Fixture helpers
 * build each PNG in memory, and readPngTextChunks either returns its entries or throws, so a
 * refused file yields no partial list. Tables of cases cover structure, while separate tests put
 * input exactly at a limit and then one past it. The last test installs a work meter on the thread
 * and stops a read by throwing from it.
 */
#include "metadata/containers/png_text.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/units.h"
#include "core/work_meter.h"
#include "reader_test_support.h"
#include "testing/fixture_writers.h"

namespace viewer {
namespace {

using namespace fixtures;
using test::messageOf;

// The tests compare whole messages, so rewording one in the reader means changing it here too.
constexpr const char* kNotPng = "PNGファイルとして読み取れません。";
constexpr const char* kTruncated = "PNGファイルの情報が途中で切れています。";
constexpr const char* kTextLimit = "生成情報が読み取り上限を超えています。";
constexpr const char* kBadKeyword = "PNGの情報名が不正です。";
constexpr const char* kBadCompression = "PNGの情報の圧縮方式に対応していません。";
constexpr const char* kBadITxt = "PNGのテキスト情報が不正です。";
// Damaged streams and output over the limit share this message, so a case expecting it can't tell
// which of the two was hit.
constexpr const char* kInflate = "圧縮された生成情報が壊れているか、4MBの上限を超えています。";
constexpr const char* kTotalLimit = "生成情報の合計が読み取り上限を超えています。";

// Serves as a byte count for chunk data and inflated output, and as a count of UTF-16 code units
// for the sum of texts.
constexpr std::size_t k4MiB = 4 * kMiB;

struct Want {
    std::u16string name;
    std::u16string text;
};

// Copies just the name and text of each entry, in the reader's order, so duplicates and ordering
// count in the comparison.
std::vector<Want> entriesOf(const Bytes& png) {
    std::vector<Want> out;
    for (const TextEntry& e : readPngTextChunks(png)) out.push_back({e.name, e.text});
    return out;
}

// Has to stay in the same namespace as Want: comparing two vectors finds it by argument-dependent
// lookup.
bool operator==(const Want& a, const Want& b) { return a.name == b.name && a.text == b.text; }

// GoogleTest finds this by the same lookup; without it, a failing case would print the struct as
// raw bytes.
void PrintTo(const Want& w, std::ostream* os) {
    *os << "{" << ::testing::PrintToString(w.name) << ", " << ::testing::PrintToString(w.text) << "}";
}

// n must not exceed the size, or the unsigned subtraction wraps to a huge length.
Bytes withoutLast(Bytes bytes, std::size_t n) {
    bytes.resize(bytes.size() - n);
    return bytes;
}

// A chunk header claiming `length` bytes with nothing behind it.
Bytes chunkHeader(std::uint32_t length, std::string_view type) {
    // PNG stores lengths big-endian. The result is 8 bytes, and the caller decides how much data,
    // if any, follows.
    Bytes out;
    appendU32(out, length, Order::Big);
    append(out, bytesOf(type));
    return out;
}

// Takes the payload as it is, with no keyword or terminator added, so cases can give a text chunk
// a malformed body.
Bytes rawChunk(std::string_view type, const Bytes& data) { return pngChunk(type, data); }

TEST(ReadPngTextChunks, ReadsEveryTextChunkInFileOrder) {
    struct Case {
        const char* what;
        Bytes png;
        std::vector<Want> want;
    };
    // A chunk ends with its CRC, so flipping the last byte leaves length, type and text intact.
    Bytes wrongCrc = tEXt("k", "v");
    wrongCrc.back() ^= 0xFF;
    // The longest keyword accepted; the next test refuses one of 80 bytes.
    const std::string keyword79(79, 'k');
    // The bytes E7 8C AB decode as UTF-8 to U+732B. A lone E9 starts a three-byte sequence that
    // never follows, so the whole text is taken as Latin-1 and E9 becomes U+00E9.
    const Case cases[] = {
        {"the bare signature", pngSignature(), {}},
        {"no text chunks", pngWithChunks({}), {}},
        {"tEXt", pngWithChunks({tEXt("parameters", "a cat")}), {{u"parameters", u"a cat"}}},
        {"79-byte keyword", pngWithChunks({tEXt(keyword79, "x")}),
         {{std::u16string(keyword79.begin(), keyword79.end()), u"x"}}},
        {"keyword and terminator only: empty text", pngWithChunks({tEXt("Comment", "")}), {{u"Comment", u""}}},
        {"UTF-8 Japanese in tEXt", pngWithChunks({tEXt("parameters", "\xE7\x8C\xAB")}), {{u"parameters", u"\u732B"}}},
        {"a lone E9 byte is Latin-1", pngWithChunks({tEXt("parameters", "caf\xE9")}), {{u"parameters", u"caf\u00E9"}}},
        {"keyword with a space and UTF-8", pngWithChunks({tEXt("my \xE3\x81\x82", "v")}), {{u"my \u3042", u"v"}}},
        {"zTXt", pngWithChunks({zTXt("parameters", "compressed text")}), {{u"parameters", u"compressed text"}}},
        {"iTXt uncompressed with language and translated keyword",
         pngWithChunks({iTXt("Description", "\xE7\x8C\xAB", false, "ja", "\xE8\xAA\xAC\xE6\x98\x8E")}),
         {{u"Description", u"\u732B"}}},
        {"iTXt compressed", pngWithChunks({iTXt("parameters", "deflated", true, "en", "")}),
         {{u"parameters", u"deflated"}}},
        {"duplicate keywords stay, before and after IDAT",
         concat({pngSignature(), pngIhdr(), tEXt("k", "1"), pngIdat(), tEXt("k", "2"), zTXt("k", "3"), pngIend()}),
         {{u"k", u"1"}, {u"k", u"2"}, {u"k", u"3"}}},
        {"garbage after IEND is ignored", concat({pngWithChunks({tEXt("k", "v")}), {1, 2, 3}}), {{u"k", u"v"}}},
        {"a text chunk after IEND is not read", concat({pngWithChunks({}), tEXt("k", "v")}), {}},
        {"ends at a chunk boundary without IEND", concat({pngSignature(), pngIhdr(), tEXt("k", "v")}), {{u"k", u"v"}}},
        {"wrong CRC is not checked", concat({pngSignature(), wrongCrc, pngIend()}), {{u"k", u"v"}}},
        {"chunk types compare case-sensitively", pngWithChunks({rawChunk("TEXT", bytesOf("bad\0keyword"))}), {}},
    };
    for (const Case& c : cases) {
        // Nothing catches a refusal here: an exception would fail the test and skip the remaining
        // cases.
        EXPECT_EQ(entriesOf(c.png), c.want) << c.what;
    }
}

TEST(ReadPngTextChunks, RefusesBrokenStructureWithItsMessage) {
    struct Case {
        const char* what;
        Bytes png;
        const char* want;
    };
    Bytes badSignature = pngWithChunks({});
    // The signature ends in 0x0A, so only its eighth byte differs.
    badSignature[7] = 0x0B;
    Bytes badStream = zTXt("k", "some text that deflates");
    // Length and type take bytes 0 to 7, then come the keyword, its NUL and the method byte, so
    // the zlib stream starts at 11. Byte 20 lies past its two header bytes, in the deflate data.
    // The CRC no longer matches, but the reader doesn't check it.
    badStream[20] ^= 0x55;
    Bytes badAdler = zlibCompress(bytesOf("text"));
    // The last four bytes of a zlib stream are its Adler-32, so the data still inflates and only
    // the checksum disagrees.
    badAdler.back() ^= 1;
    const Bytes fullStream = zlibCompress(bytesOf("a text long enough to be cut"));
    // Removes the four checksum bytes and the last two bytes of deflate data.
    const Bytes cutStream(fullStream.begin(), fullStream.end() - 6);
    // In 32 bits, 0xFFFFFFFF + 12 wraps to 11, which would seem to fit in the 16 bytes after the
    // signature. In iTXt bodies the keyword's NUL is followed by the compression flag, the method,
    // the language tag and the translated keyword, each of the last two ending in NUL, then the
    // text. The explicit string_view lengths keep those NULs.
    const Case cases[] = {
        {"empty", {}, kNotPng},
        {"seven signature bytes", withoutLast(pngSignature(), 1), kNotPng},
        {"last signature byte wrong", badSignature, kNotPng},
        {"three bytes after the signature", concat({pngSignature(), {0, 0, 0}}), kTruncated},
        {"last chunk cut by 4 bytes after good text chunks",
         withoutLast(concat({pngSignature(), pngIhdr(), tEXt("k", "v"), pngIdat()}), 4), kTruncated},
        {"three bytes of garbage after the last chunk, no IEND",
         concat({pngSignature(), pngIhdr(), tEXt("k", "v"), {1, 2, 3}}), kTruncated},
        {"length beyond the file", concat({pngSignature(), chunkHeader(100, "tEXt"), repeated(10, 'a')}), kTruncated},
        {"length that overflows when 12 is added", concat({pngSignature(), chunkHeader(0xFFFFFFFF, "IDAT"), Bytes(8)}),
         kTruncated},
        {"tEXt of length 0", pngWithChunks({rawChunk("tEXt", {})}), kBadKeyword},
        {"no keyword terminator", pngWithChunks({rawChunk("tEXt", bytesOf("keyword"))}), kBadKeyword},
        {"empty keyword", pngWithChunks({tEXt("", "text")}), kBadKeyword},
        {"80-byte keyword", pngWithChunks({tEXt(std::string(80, 'k'), "x")}), kBadKeyword},
        {"zTXt without a method byte", pngWithChunks({rawChunk("zTXt", bytesOf(std::string_view("k\0", 2)))}),
         kBadCompression},
        {"zTXt method 1", pngWithChunks({rawChunk("zTXt", concat({bytesOf("k"), {0, 1}, zlibCompress({'a'})}))}),
         kBadCompression},
        {"zTXt damaged stream", pngWithChunks({badStream}), kInflate},
        {"zTXt truncated stream", pngWithChunks({zTXtStream("k", cutStream)}), kInflate},
        {"zTXt wrong Adler-32", pngWithChunks({zTXtStream("k", badAdler)}), kInflate},
        {"zTXt empty stream", pngWithChunks({zTXtStream("k", {})}), kInflate},
        {"iTXt with one byte after the keyword", pngWithChunks({rawChunk("iTXt", bytesOf(std::string_view("k\0\0", 3)))}),
         kBadITxt},
        {"iTXt flag 2", pngWithChunks({rawChunk("iTXt", bytesOf(std::string_view("k\0\2\0\0\0t", 7)))}), kBadITxt},
        {"iTXt method 1 though uncompressed",
         pngWithChunks({rawChunk("iTXt", bytesOf(std::string_view("k\0\0\1\0\0t", 7)))}), kBadITxt},
        {"iTXt language tag without terminator", pngWithChunks({rawChunk("iTXt", bytesOf(std::string_view("k\0\0\0ja", 6)))}),
         kBadITxt},
        {"iTXt translated keyword without terminator",
         pngWithChunks({rawChunk("iTXt", bytesOf(std::string_view("k\0\0\0ja\0word", 11)))}), kBadITxt},
        {"iTXt compressed, damaged stream",
         pngWithChunks({rawChunk("iTXt", concat({bytesOf(std::string_view("k\0\1\0\0\0", 6)), {1, 2, 3, 4}}))}), kInflate},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf([&] { readPngTextChunks(c.png); }), c.want) << c.what;
    }
}

TEST(ReadPngTextChunks, ReadsTheLastOfThe128EntriesAndRefusesA129thWhateverItsSize) {
    // IEND is left off so that a 129th chunk can still go in before it.
    Bytes png = concat({pngSignature(), pngIhdr()});
    for (int i = 0; i < 128; ++i) append(png, tEXt(std::string("k").append(std::to_string(i)), "v"));
    const auto entries = readPngTextChunks(concat({png, pngIend()}));
    ASSERT_EQ(entries.size(), 128u);
    EXPECT_EQ(entries.back().name, u"k127");

    // The limit is checked before the chunk's content: even an empty, keyword-less
    // 129th chunk gets the limit message.
    EXPECT_EQ(messageOf([&] { readPngTextChunks(concat({png, tEXt("k", ""), pngIend()})); }), kTextLimit);
    EXPECT_EQ(messageOf([&] { readPngTextChunks(concat({png, rawChunk("zTXt", {}), pngIend()})); }), kTextLimit);
}

TEST(ReadPngTextChunks, TextChunkDataIsLimitedTo4MiB) {
    // Keyword "k", its terminator and text: exactly 4 MiB of data is read.
    const std::string atLimit(k4MiB - 2, 'a');
    const auto entries = readPngTextChunks(pngWithChunks({tEXt("k", atLimit)}));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text.size(), k4MiB - 2);

    // One more byte makes 4 MiB + 1 of chunk data, while the text stays within the limit on the
    // sum, so only the chunk limit can refuse it.
    EXPECT_EQ(messageOf([&] { readPngTextChunks(pngWithChunks({tEXt("k", atLimit + "a")})); }), kTextLimit);
}

TEST(ReadPngTextChunks, DecompressedTextIsLimitedTo4MiB) {
    // A run of one letter deflates to a small chunk, so the chunk data limit plays no part. The
    // text also meets the limit on the sum exactly, which shows that both limits are inclusive.
    const Bytes atLimit(k4MiB, 'a');
    const auto entries = readPngTextChunks(pngWithChunks({zTXtStream("k", zlibCompress(atLimit))}));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, std::u16string(k4MiB, u'a'));

    Bytes overLimit = atLimit;
    overLimit.push_back('a');
    // One byte over breaks the limit on the sum as well; the inflate message shows that the stream
    // is refused before its text is counted.
    EXPECT_EQ(messageOf([&] { readPngTextChunks(pngWithChunks({zTXtStream("k", zlibCompress(overLimit))})); }),
              kInflate);
    EXPECT_EQ(messageOf([&] { readPngTextChunks(pngWithChunks({iTXt("k", std::string(k4MiB + 1, 'a'), true)})); }),
              kInflate);
}

TEST(ReadPngTextChunks, SumOfDecodedTextsIsLimitedTo4MiCodeUnits) {
    // Three bytes of UTF-8 are one code unit: the sum counts decoded units, not bytes.
    const std::string half(k4MiB / 2, 'a');
    std::string japanese;
    for (int i = 0; i < 1000; ++i) japanese += "\xE3\x81\x82";
    // The units are (2,097,152 - 1000) + 2,097,152 + 1000 = 4,194,304, exactly the limit. Counted
    // in bytes, the Japanese text would add 3000 and push the sum over, and so would counting the
    // keywords.
    const auto entries = readPngTextChunks(
        pngWithChunks({tEXt("a", half.substr(1000)), tEXt("b", half), tEXt("c", japanese), tEXt("keyword not counted", "")}));
    ASSERT_EQ(entries.size(), 4u);

    EXPECT_EQ(messageOf([&] { readPngTextChunks(pngWithChunks({tEXt("a", half), tEXt("b", half), tEXt("c", "x")})); }),
              kTotalLimit);
    // Compressed texts count after inflation.
    EXPECT_EQ(messageOf([&] { readPngTextChunks(pngWithChunks({tEXt("a", half), zTXt("b", half + "x")})); }),
              kTotalLimit);
}

TEST(InflateText, DecodesTheInflatedBytesAsUtf8OrLatin1) {
    EXPECT_EQ(inflateText(zlibCompress(bytesOf("\xE3\x81\x82"))), u"\u3042");
    EXPECT_EQ(inflateText(zlibCompress(bytesOf("\xE9t\xE9"))), u"\u00E9t\u00E9");
    // A valid stream holding no data gives empty text, unlike a chunk with no stream bytes at all,
    // which is refused.
    EXPECT_EQ(inflateText(zlibCompress({})), u"");
    EXPECT_EQ(messageOf([] { inflateText(bytesOf("not zlib")); }), kInflate);
}

// A reading thread's meter (core/work_meter.h) sees a text's bytes as they
// are made, so a read past its share stops within one inflate step, not
// after the whole 4 MiB; and what a read charges covers the text it keeps.
TEST(ReadPngTextChunks, ChargesTextsToTheThreadsWorkAsTheyAreMade) {
    // Not derived from std::exception, so a handler for that type would not take it for a broken
    // file; the test needs it to come out unchanged.
    struct Stopped {};
    struct Meter final : WorkMeter {
        std::size_t limit = 0;
        std::size_t charged = 0;
        void charge(std::size_t bytes) override {
            // Checked before adding, so a refused charge isn't counted and charged never passes
            // limit.
            if (charged + bytes > limit) throw Stopped{};
            charged += bytes;
        }
    };
    constexpr std::size_t kLimit = 2 * 1024 * 1024;
    // An inflate step of 256 KiB, charged with the UTF-16 it becomes.
    constexpr std::size_t kStep = 3 * 256 * 1024;
    // With keyword and terminator the tEXt data is exactly 4 MiB: allowed by the chunk limit, but
    // twice kLimit, so its first charge is refused and charged stays 0.
    const std::string big(k4MiB - 2, 'a');
    const struct {
        const char* what;
        Bytes png;
        std::size_t stoppedBefore;  // the most charged before the read was stopped
    } cases[] = {
        {"zTXt", pngWithChunks({zTXt("k", big)}), kLimit},
        {"compressed iTXt", pngWithChunks({iTXt("k", big, true)}), kLimit},
        // Its data is charged before it is read, and its text before it is decoded.
        {"tEXt", pngWithChunks({tEXt("k", big)}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Meter meter;
        meter.limit = kLimit;
        {
            // The inner block ends this meter's scope before the second one is installed.
            const ScopedWorkMeter metered(&meter);
            EXPECT_THROW(readPngTextChunks(c.png), Stopped);
        }
        EXPECT_LE(meter.charged, c.stoppedBefore);
        // For the compressed cases at least 2,097,152 - 786,432 = 1,310,720 bytes must have been
        // charged. For tEXt the bound is 0 and this holds trivially.
        EXPECT_GE(meter.charged + kStep, c.stoppedBefore) << "stopped long before its share was spent";

        Meter unbounded;
        unbounded.limit = std::numeric_limits<std::size_t>::max();
        const ScopedWorkMeter metered(&unbounded);
        const auto entries = readPngTextChunks(c.png);
        ASSERT_EQ(entries.size(), 1u);
        // Each kept unit takes two bytes, so the charge must reach at least 2 * (4 MiB - 2) =
        // 8,388,604.
        EXPECT_GE(unbounded.charged, entries[0].text.size() * sizeof(char16_t)) << "the kept text was not all charged";
    }
    // No meter: nothing is stopped.
    EXPECT_EQ(readPngTextChunks(cases[0].png).size(), 1u);
}

}  // namespace
}  // namespace viewer
