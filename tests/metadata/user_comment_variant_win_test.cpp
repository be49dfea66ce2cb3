/*
 * Checks how a PROPVARIANT holding a UserComment becomes an optional UTF-16 text, with nullopt for
 * values that are not taken. Four small builders wrap a caller's buffer as a byte vector, blob,
 * wide string or narrow string without copying it, so the buffer must outlive the variant. The
 * tests cover decoding, null pointers, foreign types and the size limit.
 */
#include "metadata/containers/user_comment_variant_win.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/units.h"
#include "testing/fixture_writers.h"

namespace viewer {
namespace {

using namespace fixtures;

// Counted in elements: bytes for vectors, blobs and narrow strings, but wchar_t units for wide
// strings.
constexpr std::size_t k4MiB = 4 * kMiB;

PROPVARIANT vectorOf(Bytes& bytes) {
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_VECTOR | VT_UI1;
    v.caub.cElems = static_cast<ULONG>(bytes.size());
    v.caub.pElems = bytes.data();
    return v;
}

PROPVARIANT blobOf(Bytes& bytes) {
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_BLOB;
    v.blob.cbSize = static_cast<ULONG>(bytes.size());
    v.blob.pBlobData = bytes.data();
    return v;
}

PROPVARIANT wideOf(std::wstring& text) {
    PROPVARIANT v;
    PropVariantInit(&v);
    // Unlike the vector and blob, a string variant carries no length; its end is found by the
    // terminator that data() includes.
    v.vt = VT_LPWSTR;
    v.pwszVal = text.data();
    return v;
}

PROPVARIANT narrowOf(std::string& text) {
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_LPSTR;
    v.pszVal = text.data();
    return v;
}

// The variants point into locals here; they are never passed to PropVariantClear.
TEST(UserCommentFromVariant, TakesEachOfTheFourTypes) {
    Bytes unicode = unicodeComment(u"cat\nSteps: 20", Order::Little);
    Bytes ascii = asciiComment("caf\xE9");
    // The explicit length 8 keeps the zero padding; without it the view would stop after "JIS".
    Bytes jis = concat({bytesOf(std::string_view("JIS\0\0\0\0\0", 8)), bytesOf("x")});
    std::wstring wide = L"\u732B Steps: 1";
    // data() of an empty string points at its terminator, not null, so this must give an empty
    // text where the null variants below give nullopt.
    std::wstring emptyWide;
    std::string utf8 = "\xE7\x8C\xAB";
    // A lone 0xE9 at the end is not valid UTF-8, so the expected result comes from reading the
    // bytes as Latin-1.
    std::string latin1 = "caf\xE9";
    std::string emptyNarrow;
    struct Case {
        const char* what;
        PROPVARIANT value;
        std::optional<std::u16string> want;
    };
    // The byte count stays nonzero while the pointer is null, so the count alone must not lead to
    // a read.
    PROPVARIANT nullVector = vectorOf(unicode);
    nullVector.caub.pElems = nullptr;
    PROPVARIANT nullBlob = blobOf(unicode);
    nullBlob.blob.pBlobData = nullptr;
    PROPVARIANT nullWide = wideOf(wide);
    nullWide.pwszVal = nullptr;
    PROPVARIANT nullNarrow = narrowOf(utf8);
    nullNarrow.pszVal = nullptr;
    PROPVARIANT number;
    PropVariantInit(&number);
    number.vt = VT_UI4;
    number.ulVal = 7;
    PROPVARIANT empty;
    PropVariantInit(&empty);
    const Case cases[] = {
        {"byte vector, decoded by its prefix", vectorOf(unicode), u"cat\nSteps: 20"},
        {"blob, decoded by its prefix", blobOf(ascii), u"caf\u00E9"},
        {"byte vector in an unread code", vectorOf(jis), std::nullopt},
        {"wide string unchanged", wideOf(wide), u"\u732B Steps: 1"},
        {"empty wide string is a text", wideOf(emptyWide), u""},
        {"narrow UTF-8 string", narrowOf(utf8), u"\u732B"},
        {"narrow Latin-1 string", narrowOf(latin1), u"caf\u00E9"},
        {"empty narrow string is a text", narrowOf(emptyNarrow), u""},
        {"byte vector without data", nullVector, std::nullopt},
        {"blob without data", nullBlob, std::nullopt},
        {"null wide string", nullWide, std::nullopt},
        {"null narrow string", nullNarrow, std::nullopt},
        {"another type", number, std::nullopt},
        {"empty variant", empty, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(userCommentFromVariant(c.value), c.want) << c.what;
    }
}

TEST(UserCommentFromVariant, IgnoresValuesOver4MiB) {
    // The empty ASCII comment is the 8-byte prefix alone, and it counts towards the limit: 8 +
    // 4,194,296 = 4,194,304 bytes pass, one more is refused.
    Bytes atLimit = concat({asciiComment(""), Bytes(k4MiB - 8, 'a')});
    Bytes overLimit = concat({asciiComment(""), Bytes(k4MiB - 7, 'a')});
    EXPECT_TRUE(userCommentFromVariant(vectorOf(atLimit)));
    EXPECT_EQ(userCommentFromVariant(vectorOf(overLimit)), std::nullopt);
    EXPECT_EQ(userCommentFromVariant(blobOf(overLimit)), std::nullopt);

    // At two bytes per wchar_t on Windows, the accepted string takes up 8 MiB.
    std::wstring wideAt(k4MiB, L'a'), wideOver(k4MiB + 1, L'a');
    EXPECT_EQ(userCommentFromVariant(wideOf(wideAt))->size(), k4MiB);
    EXPECT_EQ(userCommentFromVariant(wideOf(wideOver)), std::nullopt);
    std::string narrowAt(k4MiB, 'a'), narrowOver(k4MiB + 1, 'a');
    EXPECT_EQ(userCommentFromVariant(narrowOf(narrowAt))->size(), k4MiB);
    EXPECT_EQ(userCommentFromVariant(narrowOf(narrowOver)), std::nullopt);
}

}  // namespace
}  // namespace viewer
