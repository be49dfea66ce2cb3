/*
 * Reads nested, length-prefixed boxes by moving a cursor over a byte span. One routine frames a
 * box, a second splits a "jumb" box into its description and the content after it, and the tree
 * check and both lookups are built on these two. The tree is checked to its full depth before its
 * root is returned, so a broken descendant refuses the whole of it.
 */
#include "metadata/containers/jumbf_boxes.h"

#include <algorithm>

namespace viewer {

namespace {

constexpr std::size_t kUuidBytes = 16;
constexpr std::size_t kBoxHeaderBytes = 8;
constexpr std::size_t kLargeBoxHeaderBytes = 16;
constexpr std::uint32_t kLargeSizeFollows = 1;
constexpr std::uint32_t kToTheEnd = 0;
// Description toggles: which optional fields follow the UUID.
constexpr std::uint8_t kHasLabel = 0x02;

std::optional<std::uint64_t> readU64Be(ByteCursor& cursor) {
    const auto high = readU32Be(cursor);
    const auto low = high ? readU32Be(cursor) : std::nullopt;
    if (!low) return std::nullopt;
    return std::uint64_t{*high} << 32 | *low;
}

// Recurses through `superbox`, which sits at `depth` (the root is 0). The limit is tested before a
// child is parsed, so it bounds the recursion: with a limit of N, depths 0 to N-1 pass. Boxes of
// other types need only be framed correctly.
bool checkTree(const JumbfSuperbox& superbox, int depth) {
    ByteCursor boxes{superbox.content, 0};
    while (remaining(boxes) > 0) {
        const auto box = readJumbfBox(boxes);
        if (!box) return false;
        if (!bytesEqual(box->type, "jumb")) continue;
        if (depth + 1 >= kMaxJumbfDepth) return false;
        const auto child = readJumbfSuperbox(*box);
        if (!child || !checkTree(*child, depth + 1)) return false;
    }
    return true;
}

}  // namespace

std::optional<std::size_t> jumbfHeaderBytes(std::span<const std::uint8_t> box) {
    ByteCursor header{box, 0};
    const auto length = readU32Be(header);
    if (!length) return std::nullopt;
    // A length of 0 or any other value takes the 8-byte header; whether the length itself makes
    // sense is left to readJumbfBox.
    const std::size_t bytes = *length == kLargeSizeFollows ? kLargeBoxHeaderBytes : kBoxHeaderBytes;
    if (box.size() < bytes) return std::nullopt;
    return bytes;
}

std::optional<JumbfBox> readJumbfBox(ByteCursor& boxes) {
    // Taken before the header is read, because the box length counts the header too.
    const std::size_t left = remaining(boxes);
    const auto length = readU32Be(boxes);
    const auto type = length ? readBytes(boxes, 4) : std::nullopt;
    if (!type) return std::nullopt;
    // A length of 20 leaves a 12-byte body; a length of 1 followed by a 64-bit size of 24 leaves
    // 24 - 16 = 8.
    std::uint64_t size = *length;
    std::size_t header = kBoxHeaderBytes;
    if (*length == kLargeSizeFollows) {
        const auto large = readU64Be(boxes);
        if (!large) return std::nullopt;
        size = *large;
        header = kLargeBoxHeaderBytes;
    } else if (*length == kToTheEnd) {
        size = left;
    }
    // The length counts the header; one that does not even cover it, or that
    // reaches past what is left, is a lie.
    if (size < header || size > left) return std::nullopt;
    const auto body = readBytes(boxes, static_cast<std::size_t>(size) - header);
    if (!body) return std::nullopt;
    return JumbfBox{*type, *body};
}

std::optional<JumbfSuperbox> readJumbfSuperbox(const JumbfBox& box) {
    if (!bytesEqual(box.type, "jumb")) return std::nullopt;
    ByteCursor content{box.body, 0};
    const auto description = readJumbfBox(content);
    if (!description || !bytesEqual(description->type, "jumd")) return std::nullopt;

    ByteCursor fields{description->body, 0};
    const auto uuid = readBytes(fields, kUuidBytes);
    const auto toggles = uuid ? readU8(fields) : std::nullopt;
    if (!toggles) return std::nullopt;
    // The cursor already stands past the description, so the content begins at the second inner
    // box.
    JumbfSuperbox superbox{*uuid, {}, rest(content)};
    if (*toggles & kHasLabel) {
        // The label is UTF-8 up to its NUL; one without a NUL is not a description.
        const auto labelBytes = rest(fields);
        const auto end = std::find(labelBytes.begin(), labelBytes.end(), std::uint8_t{0});
        if (end == labelBytes.end()) return std::nullopt;
        superbox.label = std::string_view(reinterpret_cast<const char*>(labelBytes.data()),
                                          static_cast<std::size_t>(end - labelBytes.begin()));
    }
    // The ID, signature and private box that may follow the label are not read.
    return superbox;
}

// Bytes after the first box are ignored.
std::optional<JumbfSuperbox> readJumbfTree(std::span<const std::uint8_t> bytes) {
    ByteCursor cursor{bytes, 0};
    const auto box = readJumbfBox(cursor);
    if (!box) return std::nullopt;
    const auto superbox = readJumbfSuperbox(*box);
    if (!superbox || !checkTree(*superbox, 0)) return std::nullopt;
    return superbox;
}

// The cursor stays behind the returned superbox, so repeated calls step through the siblings. No
// result means either the end or a box that could not be framed.
std::optional<JumbfSuperbox> nextJumbfSuperbox(JumbfChildren& children) {
    while (remaining(children.cursor) > 0) {
        const auto box = readJumbfBox(children.cursor);
        if (!box) return std::nullopt;
        if (auto superbox = readJumbfSuperbox(*box)) return superbox;
    }
    return std::nullopt;
}

// Searches direct children only, from the start on each call; the first match wins.
std::optional<std::span<const std::uint8_t>> jumbfContentBox(const JumbfSuperbox& superbox, std::string_view type) {
    ByteCursor boxes{superbox.content, 0};
    while (remaining(boxes) > 0) {
        const auto box = readJumbfBox(boxes);
        if (!box) return std::nullopt;
        if (bytesEqual(box->type, type)) return box->body;
    }
    return std::nullopt;
}

}  // namespace viewer
