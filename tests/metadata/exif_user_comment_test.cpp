/*
 * Checks the path from Exif bytes to a readable user comment. findTiffUserComment follows IFD0 to
 * the Exif IFD and yields the raw value, readWebpUserComment gets to the same value through the
 * chunks of a WebP file, and decodeUserComment picks an encoding by the value's prefix. Each stage
 * is tested with well-formed data and with data damaged at exact offsets, and broken input must
 * give an empty optional. Many cases come in pairs on either side of a limit, so fixture sizes and
 * offsets have to change together.
 */
#include "metadata/containers/exif_user_comment.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/units.h"
#include "testing/fixture_writers.h"

namespace viewer {
namespace {

using namespace fixtures;

constexpr std::size_t k4MiB = 4 * kMiB;

std::optional<std::u16string> decoded(const Bytes& bytes) { return decodeUserComment(bytes); }

TEST(DecodeUserComment, ReadsTheTextNamedByItsPrefix) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::optional<std::u16string> want;
    };
    // After the UNICODE prefix, a second byte of 0 selects little-endian: "c" stored as 63 00
    // does, as 00 63 does not. The byte-order mark follows the same rule: FF FE 61 00 has FE as
    // its second byte, so it is read big-endian as U+FFFE and U+6100. A lone byte after the prefix
    // is no whole unit, which leaves nothing to decode.
    const Case cases[] = {
        {"UTF-16LE starting with a Latin letter", unicodeComment(u"cat, \u732B", Order::Little), u"cat, \u732B"},
        {"UTF-16BE starting with a Latin letter", unicodeComment(u"cat, \u732B", Order::Big), u"cat, \u732B"},
        {"UTF-16BE starting with a Japanese letter", unicodeComment(u"\u732B cat", Order::Big), u"\u732B cat"},
        // 732B little-endian is 2B 73: the second byte is not 0, so it is read big-endian.
        {"UTF-16LE starting with a Japanese letter reads as big-endian", unicodeComment(u"\u732B", Order::Little),
         u"\u2B73"},
        {"byte-order mark is not looked for", unicodeComment(u"\uFEFFa", Order::Little), u"\uFFFE\u6100"},
        {"odd last byte dropped", concat({unicodeComment(u"ab", Order::Big), {0x41}}), u"ab"},
        {"eighth prefix byte not looked at", concat({bytesOf("UNICODEX"), utf16(u"ok", Order::Big)}), u"ok"},
        {"ASCII is Latin-1, byte for byte", asciiComment("caf\xE9 \x80"), u"caf\u00E9 \u0080"},
        {"ASCII prefix: only five bytes compared", concat({bytesOf("ASCIIxyz"), bytesOf("t")}), u"t"},
        {"undefined code is read as ASCII", concat({Bytes(8, 0), bytesOf("Steps: 20")}), u"Steps: 20"},
        {"trailing spaces and zeros removed, inner ones kept", concat({asciiComment(std::string_view("a \0b", 4)), bytesOf(std::string_view(" \0 \0", 4))}),
         std::u16string(u"a \0b", 4)},
        {"UNICODE trailing U+0000 and U+0020 removed", unicodeComment(std::u16string(u"x \0 ", 4), Order::Big), u"x"},
        {"only spaces and zeros", concat({asciiComment(std::string_view(" \0 ", 3))}), std::nullopt},
        {"UNICODE only zeros", concat({bytesOf(std::string_view("UNICODE\0", 8)), Bytes(6, 0)}), std::nullopt},
        {"JIS prefix is not read", concat({bytesOf(std::string_view("JIS\0\0\0\0\0", 8)), bytesOf("text")}), std::nullopt},
        {"lower-case prefix is not read", concat({bytesOf(std::string_view("ascii\0\0\0", 8)), bytesOf("t")}), std::nullopt},
        {"prefix alone", bytesOf(std::string_view("ASCII\0\0\0", 8)), std::nullopt},
        {"UNICODE and one byte (9 bytes)", concat({bytesOf(std::string_view("UNICODE\0", 8)), {0x41}}), std::nullopt},
        {"shorter than a prefix", bytesOf("UNI"), std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decoded(c.bytes), c.want) << c.what;
    }
}

// Copies the found range, so results compare by content and do not depend on how long tiff lives.
// No comment found stays distinct from an empty one.
std::optional<Bytes> commentIn(const Bytes& tiff) {
    const auto span = findTiffUserComment(tiff);
    if (!span) return std::nullopt;
    return Bytes(span->begin(), span->end());
}

// Header and an IFD0 whose only entry is an Exif IFD pointer to `exifOffset`.
Bytes tiffHeaderPointingTo(Order order, std::uint32_t exifOffset) {
    // The header takes bytes 0 to 7, the entry count 8 and 9, the single entry 10 to 21 and the
    // next-IFD offset 22 to 25. Callers pass 26 as exifOffset to put the Exif IFD straight after
    // it.
    Bytes out = bytesOf(order == Order::Little ? "II" : "MM");
    appendU16(out, 42, order);
    appendU32(out, 8, order);
    appendU16(out, 1, order);
    // Tag 34665 is the Exif IFD pointer. Type 4 with count 1 is one 32-bit number, which fits in
    // the entry itself, so exifOffset is written there directly.
    appendU16(out, 34665, order);
    appendU16(out, 4, order);
    appendU32(out, 1, order);
    appendU32(out, exifOffset, order);
    appendU32(out, 0, order);
    return out;  // 26 bytes
}

// Type 7 has one byte per element, so count is also the length in bytes. A value longer than 4
// bytes does not fit in the entry, and the last field is then its offset.
void appendEntry(Bytes& out, Order order, std::uint16_t tag, std::uint32_t count, std::uint32_t value) {
    appendU16(out, tag, order);
    appendU16(out, 7, order);
    appendU32(out, count, order);
    appendU32(out, value, order);
}

TEST(FindTiffUserComment, FollowsIfd0ToTheExifIfdInEitherByteOrder) {
    const Bytes comment = asciiComment("Steps: 20");
    EXPECT_EQ(commentIn(tiffWithUserComment(Order::Big, comment)), comment);
    EXPECT_EQ(commentIn(tiffWithUserComment(Order::Little, comment)), comment);

    // Only the first byte of the mark counts; 42 is not checked.
    Bytes oddMark = tiffWithUserComment(Order::Little, comment);
    // Little-endian 42 is stored as 2A 00, so clearing byte 2 below turns it into 0.
    oddMark[1] = 'X';
    oddMark[2] = 0;
    EXPECT_EQ(commentIn(oddMark), comment);
}

TEST(FindTiffUserComment, GivesNothingForStructureItCannotFollow) {
    const Bytes comment = asciiComment("Steps: 20");
    struct Case {
        const char* what;
        Bytes tiff;
    };
    // Exif IFD at 26 with one UserComment entry; the data after it starts at 40.
    auto withEntry = [&](std::uint32_t count, std::uint32_t valueOffset, std::size_t tail) {
        // The Exif IFD takes 2 bytes for its count and 12 for the entry, so 26 + 14 = 40 is where
        // the tail begins. No next-IFD offset is written; adding one would move the value and
        // break the offsets used below.
        Bytes t = tiffHeaderPointingTo(Order::Big, 26);
        appendU16(t, 1, Order::Big);
        appendEntry(t, Order::Big, kUserCommentTag, count, valueOffset);
        append(t, repeated(tail, 'a'));
        return t;
    };
    Bytes badMark = tiffWithUserComment(Order::Big, comment);
    badMark[0] = 'X';
    Bytes ifd0Beyond = tiffWithUserComment(Order::Big, comment);
    // Byte 7 is the lowest byte of the big-endian IFD0 offset, which changes from 8 to 240.
    ifd0Beyond[7] = 0xF0;
    // The last case has 48 bytes of data. In 32 bits, 40 + 0xFFFFFFFF wraps to 39, which would
    // look like an end inside the data, so the bounds check must not rely on that sum.
    const Case cases[] = {
        {"fewer than 8 bytes", bytesOf("MM\0*\0\0\0")},
        {"unknown byte-order mark", badMark},
        {"IFD0 offset outside the data", ifd0Beyond},
        {"no Exif IFD pointer", tiffFile(Order::Big, {{0x0131, 2, 4, bytesOf("gen")}}, {})},
        {"no UserComment in the Exif IFD", tiffFile(Order::Big, {}, {{0x9000, 7, 4, bytesOf("0231")}})},
        {"Exif IFD count cut off", concat({tiffHeaderPointingTo(Order::Big, 26), {0}})},
        {"Exif IFD pointer at the very end", tiffHeaderPointingTo(Order::Big, 26)},
        {"entry reaching past the end", [&] {
             // With no tail the data ends at 40, so removing one byte leaves 11 of the entry's 12
             // bytes.
             Bytes t = withEntry(20, 40, 0);
             t.pop_back();
             return t;
         }()},
        {"value of 4 bytes sits in the entry", withEntry(4, 40, 4)},
        {"value runs one byte past the end", withEntry(20, 40, 19)},
        {"value offset beyond the data", withEntry(5, 0xFFFFFFF0u, 8)},
        {"count that would overflow offset + count", withEntry(0xFFFFFFFFu, 40, 8)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(commentIn(c.tiff), std::nullopt) << c.what;
    }
    // Counterpart of the case above with 19 bytes: 40 + 20 = 60 is exactly the size of the data,
    // so the value is accepted. Likewise 5 is the first count beyond the 4 bytes that fit in an
    // entry.
    EXPECT_EQ(commentIn(withEntry(20, 40, 20)), repeated(20, 'a')) << "value exactly at the end";
    EXPECT_EQ(commentIn(withEntry(5, 40, 5)), repeated(5, 'a')) << "shortest value stored outside the entry";
}

TEST(FindTiffUserComment, SearchesAtMost512EntriesOfAnIfd) {
    // An Exif IFD whose count says 600, with the UserComment as entry `index`.
    auto withCommentAt = [](std::size_t index) {
        // The value lies after the 2-byte count and 600 entries of 12 bytes, at 26 + 2 + 7200 =
        // 7228. All entries carry the same count and offset, so only the tag tells the wanted one
        // apart. The count of 9 is the 8-byte prefix plus "x".
        const std::uint32_t exifOffset = 26;
        const std::uint32_t valueOffset = exifOffset + 2 + 600 * 12;
        Bytes t = tiffHeaderPointingTo(Order::Little, exifOffset);
        appendU16(t, 600, Order::Little);
        for (std::size_t i = 0; i < 600; ++i) {
            appendEntry(t, Order::Little, i == index ? kUserCommentTag : 0x9000, 9, valueOffset);
        }
        append(t, asciiComment("x"));
        return t;
    };
    EXPECT_EQ(commentIn(withCommentAt(511)), asciiComment("x")) << "entry 512 is searched";
    EXPECT_EQ(commentIn(withCommentAt(512)), std::nullopt) << "entry 513 is not";
}

TEST(FindTiffUserComment, IgnoresACommentOver4MiB) {
    // The limit itself is still accepted. The value has no code prefix, which shows that finding a
    // comment does not depend on being able to decode it.
    EXPECT_TRUE(commentIn(tiffWithUserComment(Order::Big, Bytes(k4MiB, 'a'))));
    EXPECT_EQ(commentIn(tiffWithUserComment(Order::Big, Bytes(k4MiB + 1, 'a'))), std::nullopt);
}

// Chains finding and decoding, so an empty result can come from either stage.
std::optional<std::u16string> webpText(const Bytes& webp) {
    const auto raw = readWebpUserComment(webp);
    if (!raw) return std::nullopt;
    return decodeUserComment(*raw);
}

TEST(ReadWebpUserComment, FindsTheFirstExifChunk) {
    const Bytes tiff = tiffWithUserComment(Order::Big, unicodeComment(u"a cat\nSteps: 20", Order::Big));
    const Bytes tiffLe = tiffWithUserComment(Order::Little, unicodeComment(u"a cat\nSteps: 20", Order::Little));
    const Bytes vp8x = riffChunk("VP8X", Bytes(10, 0));
    const Bytes odd = riffChunk("ICCP", Bytes(3, 7));  // 3 bytes and a pad byte
    // The walk expects a pad byte after 3 bytes of data and skips one. Here that byte is the "E"
    // of the next chunk's identifier, so everything after it is read one byte off and the EXIF
    // chunk is missed.
    Bytes unpadded = concat({bytesOf("ICCP"), {3, 0, 0, 0}, Bytes(3, 7)});
    struct Case {
        const char* what;
        Bytes webp;
        std::optional<std::u16string> want;
    };
    // The garbage chunk has no valid byte-order mark, yet the intact one behind it is not tried:
    // the first match ends the search. The 5-byte chunk is one byte short of a whole Exif header.
    const Case cases[] = {
        {"EXIF with the Exif header", webpFile({vp8x, riffChunk("EXIF", concat({exifHeader(), tiff}))}), u"a cat\nSteps: 20"},
        {"EXIF without the Exif header", webpFile({vp8x, riffChunk("EXIF", tiff)}), u"a cat\nSteps: 20"},
        {"little-endian EXIF", webpFile({riffChunk("EXIF", tiffLe)}), u"a cat\nSteps: 20"},
        {"after an odd-sized chunk, pad byte skipped", webpFile({odd, riffChunk("EXIF", tiff)}), u"a cat\nSteps: 20"},
        {"odd-sized chunk without its pad byte loses the walk", webpFile({unpadded, riffChunk("EXIF", tiff)}), std::nullopt},
        {"only the first EXIF chunk counts", webpFile({riffChunk("EXIF", bytesOf("garbage!")), riffChunk("EXIF", tiff)}),
         std::nullopt},
        {"chunk identifiers compare exactly", webpFile({riffChunk("exif", tiff)}), std::nullopt},
        {"no EXIF chunk", webpFile({vp8x, riffChunk("VP8L", Bytes(20, 1))}), std::nullopt},
        {"nothing after the header", webpFile({}), std::nullopt},
        {"EXIF chunk of 5 bytes", webpFile({riffChunk("EXIF", bytesOf(kExifHeader.substr(0, 5)))}), std::nullopt},
        {"Exif header and nothing else", webpFile({riffChunk("EXIF", exifHeader())}), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(webpText(c.webp), c.want) << c.what;
    }
}

TEST(ReadWebpUserComment, StopsAtAChunkClaimingMoreThanTheFile) {
    const Bytes exif = riffChunk("EXIF", tiffWithUserComment(Order::Big, asciiComment("x")));
    // First chunk claims 1000 bytes; an intact EXIF chunk follows within them.
    Bytes lying = concat({bytesOf("VP8 "), {0xE8, 0x03, 0, 0}, exif});
    // E8 03 is 1000 in little-endian. The claim is neither trimmed to the bytes left nor searched
    // for further chunks.
    EXPECT_EQ(readWebpUserComment(webpFile({lying})), std::nullopt);
    // The RIFF size is not used: a wrong one does not hide the EXIF chunk.
    Bytes wrongRiffSize = webpFile({exif});
    // Byte 4 is the lowest byte of the little-endian RIFF size field.
    wrongRiffSize[4] = 4;
    EXPECT_EQ(webpText(wrongRiffSize), u"x");
}

}  // namespace
}  // namespace viewer
