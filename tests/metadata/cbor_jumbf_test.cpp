// The CBOR reader and the JUMBF box walk on hand-made bytes: what they accept,
// and the hostile forms (lengths that lie, nesting, indefinite lengths) they refuse.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "metadata/containers/cbor_reader.h"
#include "metadata/containers/jumbf_boxes.h"
#include "testing/c2pa_fixtures.h"

namespace viewer {
namespace {

using fixtures::Bytes;
using fixtures::cborArray;
using fixtures::cborHead;
using fixtures::cborMap;
using fixtures::cborText;
using fixtures::concat;

// One-item arrays around an integer: 0x81 ... 0x81 0x07.
Bytes nestedArrays(int depth) {
    // Each 0x81 is the head of an array with one item, so a depth of 3 gives 81 81 81 07. The
    // integer at the end makes the item complete, which leaves the depth as the only reason to
    // refuse it.
    Bytes item(static_cast<std::size_t>(depth), 0x81);
    item.push_back(0x07);
    return item;
}

TEST(CborReader, ReadsOneItemAndRefusesWhatIsNotWellFormed) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<CborType> want;  // nullopt: refused
        // The raw argument of the head, whose meaning depends on the type: the value of an
        // unsigned, the byte length of a text, the item count of an array, the pair count of a
        // map. For a negative number it is n in -1 - n, so 0x38 0x63 gives 99 and stands for -100.
        std::uint64_t argument = 0;
    };
    // Lengths and counts of 2^64 - 1 catch bounds checks done by addition or doubling, which would
    // wrap round to a small number. The run of 100,000 arrays shows that nesting stops at the
    // limit instead of using up the stack, and the run of tags shows that tags count towards the
    // same limit.
    const Case cases[] = {
        {"small unsigned in the initial byte", {0x17}, CborType::Unsigned, 23},
        {"one-byte argument", {0x18, 0xFF}, CborType::Unsigned, 255},
        {"eight-byte argument", {0x1B, 0x01, 0, 0, 0, 0, 0, 0, 0x02}, CborType::Unsigned, 0x0100000000000002},
        {"negative", {0x38, 0x63}, CborType::Negative, 99},
        {"text", cborText("c2pa.created"), CborType::Text, 12},
        {"bytes", fixtures::cborBytes({1, 2, 3}), CborType::Bytes, 3},
        {"map with an array value", cborMap({{"a", cborArray({cborText("x"), fixtures::cborUnsigned(1)})}}),
         CborType::Map, 1},
        {"a tag is stepped over to its item", fixtures::cborDate("2026-06-05T00:00:00Z"), CborType::Text, 20},
        {"false, true, null, undefined", {0xF4}, CborType::Simple, 20},
        {"two-byte simple value of 32 or more", {0xF8, 0x20}, CborType::Simple, 32},
        {"half, single and double floats are opaque", {0xF9, 0x3C, 0x00}, CborType::Float},
        {"double float", {0xFB, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, CborType::Float},
        {"nesting at the limit", nestedArrays(kMaxCborDepth), CborType::Array, 1},

        {"empty input", {}, std::nullopt},
        {"argument cut short", {0x19, 0x01}, std::nullopt},
        {"text longer than what is left", {0x6A, 'a', 'b'}, std::nullopt},
        {"text length of 2^64 - 1", {0x7B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt},
        {"array that counts more items than it has", {0x83, 0x01, 0x02}, std::nullopt},
        {"map count of 2^64 - 1", {0xBB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x01}, std::nullopt},
        {"map whose last key has no value", {0xA1, 0x61, 'a'}, std::nullopt},
        {"indefinite-length text", {0x7F, 0x61, 'a', 0xFF}, std::nullopt},
        {"indefinite-length bytes", {0x5F, 0x41, 0x00, 0xFF}, std::nullopt},
        {"indefinite-length array", {0x9F, 0x01, 0xFF}, std::nullopt},
        {"indefinite-length map", {0xBF, 0x61, 'a', 0x01, 0xFF}, std::nullopt},
        {"a lone break", {0xFF}, std::nullopt},
        {"reserved additional information", {0x1C}, std::nullopt},
        {"simple value below 32 in the two-byte form", {0xF8, 0x14}, std::nullopt},
        {"a tag without its item", {0xC0}, std::nullopt},
        {"nesting one past the limit", nestedArrays(kMaxCborDepth + 1), std::nullopt},
        {"nesting far past the limit", nestedArrays(100000), std::nullopt},
        {"a run of tags past the limit", concat({Bytes(kMaxCborDepth + 1, 0xC1), {0x01}}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteCursor cursor{c.bytes, 0};
        const std::optional<CborItem> have = readCborItem(cursor);
        // A failed match ends the test here, before *c.want or *have could be read while empty.
        ASSERT_EQ(have.has_value(), c.want.has_value());
        if (!have) continue;
        EXPECT_EQ(have->type, *c.want);
        // A float's argument is not part of what the reader promises, so the table leaves it at 0
        // and it is not compared.
        if (*c.want != CborType::Float) {
            EXPECT_EQ(have->argument, c.argument);
        }
        // This holds for containers too: reading an array or a map moves the cursor past its
        // nested items, so the next read starts at the following item.
        EXPECT_EQ(cursor.pos, c.bytes.size()) << "the whole item is consumed";
    }
}

TEST(CborReader, DocumentIsExactlyOneItem) {
    EXPECT_TRUE(readCborDocument(cborText("a")));
    // readCborItem would stop after the text and leave the extra byte to its caller; the document
    // form has to refuse it.
    EXPECT_FALSE(readCborDocument(concat({cborText("a"), {0x00}}))) << "a byte after the item";
    EXPECT_FALSE(readCborDocument({}));
}

TEST(CborReader, MembersByTextKeyFirstOneWins) {
    // Keys of other types are passed over; a repeated key gives its first value.
    const Bytes map = concat({cborHead(5, 4), fixtures::cborUnsigned(1), cborText("integer key"), cborText("name"),
                              cborText("first"), cborText("name"), cborText("second"), cborText("list"),
                              cborArray({cborText("x"), cborText("y")})});
    // The map's head is written by hand as major type 5 with four pairs: the integer key 1, "name"
    // twice, and "list". The pair count must match what follows, or the item would be refused
    // before any lookup.
    const auto item = readCborDocument(map);
    ASSERT_TRUE(item);
    // The outer cborText is the reader's, which takes the text out of an item. The fixture
    // function of the same name builds bytes from a string.
    EXPECT_EQ(cborText(cborMember(*item, "name")), "first");
    EXPECT_FALSE(cborMember(*item, "Name")) << "keys compare exactly";
    EXPECT_FALSE(cborMember(*item, "missing"));
    EXPECT_FALSE(cborText(cborMember(*item, "list"))) << "not a text";

    const auto list = cborMember(*item, "list");
    ASSERT_TRUE(list);
    // The iteration state lives in items, and each nextCborItem call moves it on by one. After the
    // last item the call gives nothing, which is how a loop over it ends.
    CborItems items = cborItems(*list);
    EXPECT_EQ(cborText(nextCborItem(items)), "x");
    EXPECT_EQ(cborText(nextCborItem(items)), "y");
    EXPECT_FALSE(nextCborItem(items));
    EXPECT_FALSE(cborMember(*list, "x")) << "an array has no members";
}

// ---- JUMBF ----

Bytes boxWithLength(std::uint32_t length, std::string_view type, const Bytes& body) {
    // The length is written as given and never checked against the body, so that tests can make it
    // lie. An honest value is 8 for the header plus the size of the body.
    Bytes out;
    fixtures::appendU32(out, length, fixtures::Order::Big);
    fixtures::append(out, fixtures::bytesOf(type));
    fixtures::append(out, body);
    return out;
}

TEST(JumbfBoxes, BoxLengthsThatLieAreRefused) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<std::size_t> wantBody;  // body size, nullopt: refused
    };
    // A length field of 1 announces a 64-bit length after the type, which makes the header 16
    // bytes long. The value is written as two 32-bit halves, high half first, and counts the
    // header: 16 + 3 for a body of three bytes.
    Bytes large = boxWithLength(1, "cbor", {});
    fixtures::appendU32(large, 0, fixtures::Order::Big);
    fixtures::appendU32(large, 16 + 3, fixtures::Order::Big);
    fixtures::append(large, {1, 2, 3});
    Bytes largeTooShort = boxWithLength(1, "cbor", {});
    fixtures::appendU32(largeTooShort, 0, fixtures::Order::Big);
    // 15 is one less than the header itself. Subtracting 16 from it without a check would wrap
    // round to a huge body size.
    fixtures::appendU32(largeTooShort, 15, fixtures::Order::Big);
    Bytes largeTooLong = boxWithLength(1, "cbor", {});
    // Both halves full give 2^64 - 1, where adding the box's start position could overflow.
    fixtures::appendU32(largeTooLong, 0xFFFFFFFF, fixtures::Order::Big);
    fixtures::appendU32(largeTooLong, 0xFFFFFFFF, fixtures::Order::Big);
    const Case cases[] = {
        {"length as written", boxWithLength(8 + 4, "cbor", {1, 2, 3, 4}), 4},
        {"length 0 runs to the end", boxWithLength(0, "cbor", {1, 2, 3, 4, 5}), 5},
        {"length 1: a 64-bit length follows the type", large, 3},
        {"length below the header", boxWithLength(7, "cbor", {1, 2, 3, 4}), std::nullopt},
        {"length past the end", boxWithLength(8 + 5, "cbor", {1, 2, 3, 4}), std::nullopt},
        {"64-bit length below its header", largeTooShort, std::nullopt},
        {"64-bit length of 2^64 - 1", largeTooLong, std::nullopt},
        {"header cut short", {0, 0, 0, 9, 'j'}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteCursor cursor{c.bytes, 0};
        const auto have = readJumbfBox(cursor);
        ASSERT_EQ(have.has_value(), c.wantBody.has_value());
        if (have) {
            // The size leaves out the header, 8 or 16 bytes, so the large box of 19 bytes has a
            // body of 3.
            EXPECT_EQ(have->body.size(), *c.wantBody);
        }
    }
}

TEST(JumbfBoxes, SuperboxNeedsItsDescription) {
    using fixtures::jumbfBox;
    // 0xF6 is CBOR null, a content body of a single byte, which is why the size checked below is
    // 1.
    const Bytes good = fixtures::jumbfSuperbox("c2pa", "c2pa", {jumbfBox("cbor", {0xF6})});
    const auto tree = readJumbfTree(good);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->label, "c2pa");
    EXPECT_EQ(jumbfContentBox(*tree, "cbor")->size(), 1u);
    EXPECT_FALSE(jumbfContentBox(*tree, "json"));

    const Bytes uuid = fixtures::jumbfUuid("c2pa");
    struct Case {
        const char* name;
        Bytes bytes;
        bool read;
    };
    // The byte after the UUID holds the toggles, and its bit 0x02 says that a label follows. With
    // 0x01 there is none and the tree is still read; with 0x03 a label is due and must end in a
    // NUL. A fault in a nested box refuses the whole tree, not just that branch.
    const Case cases[] = {
        {"no label toggle: empty label", jumbfBox("jumb", jumbfBox("jumd", concat({uuid, {0x01}}))), true},
        {"label without its NUL", jumbfBox("jumb", jumbfBox("jumd", concat({uuid, {0x03}, fixtures::bytesOf("c2pa")}))), false},
        {"description cut inside the UUID", jumbfBox("jumb", jumbfBox("jumd", Bytes(10, 0))), false},
        {"first box not a description", jumbfBox("jumb", jumbfBox("cbor", {0xF6})), false},
        {"not a superbox", jumbfBox("cbor", {0xF6}), false},
        {"a nested box whose length lies",
         fixtures::jumbfSuperbox("c2pa", "c2pa", {boxWithLength(200, "jumb", {1, 2, 3})}), false},
        {"a nested superbox without a description",
         fixtures::jumbfSuperbox("c2pa", "c2pa", {jumbfBox("jumb", jumbfBox("cbor", {0xF6}))}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readJumbfTree(c.bytes).has_value(), c.read);
    }
}

TEST(JumbfBoxes, TreesDeeperThanTheLimitAreRefused) {
    // Wraps one content box in the given number of superboxes. Only the superboxes count towards
    // the depth, since kMaxJumbfDepth of them around the cbor box are still accepted.
    const auto nested = [](int levels) {
        Bytes box = fixtures::jumbfBox("cbor", {0xF6});
        for (int i = 0; i < levels; ++i) box = fixtures::jumbfSuperbox("c2pa", "level", {box});
        return box;
    };
    EXPECT_TRUE(readJumbfTree(nested(kMaxJumbfDepth)));
    EXPECT_FALSE(readJumbfTree(nested(kMaxJumbfDepth + 1)));
    EXPECT_FALSE(readJumbfTree(nested(400)));
}

}  // namespace
}  // namespace viewer
