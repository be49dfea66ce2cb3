// JUMBF (ISO/IEC 19566-5): the box tree C2PA keeps its manifests in, inside a
// PNG caBX chunk, JPEG APP11 segments or a WebP C2PA chunk. A box is a 32-bit
// big-endian length (1: a 64-bit length follows the type; 0: to the end of
// the enclosing box), a 4-byte type and its body. A superbox ("jumb") holds a
// description box ("jumd": a 16-byte content-type UUID, toggles, an optional
// NUL-terminated label, ...) followed by its content boxes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "metadata/containers/byte_cursor.h"

namespace viewer {

// A C2PA store nests four superboxes (store, manifest, assertion store,
// assertion); a tree far deeper than that is not one.
inline constexpr int kMaxJumbfDepth = 16;

struct JumbfBox {
    std::span<const std::uint8_t> type;  // 4 bytes
    std::span<const std::uint8_t> body;
};

// The size of the header of the box the bytes start with: 8, or 16 when a
// 64-bit length follows the type; none when the bytes are shorter than that.
std::optional<std::size_t> jumbfHeaderBytes(std::span<const std::uint8_t> box);

// The next box at the cursor, moved past; no result for a length below its
// own header or past the bytes left.
std::optional<JumbfBox> readJumbfBox(ByteCursor& boxes);

struct JumbfSuperbox {
    std::span<const std::uint8_t> contentType;  // the description's 16-byte UUID
    std::string_view label;                     // empty when the description has none
    std::span<const std::uint8_t> content;      // the boxes after the description
};

// A "jumb" box read as a superbox: its first box must be a well-formed description.
std::optional<JumbfSuperbox> readJumbfSuperbox(const JumbfBox& box);

// The first box of the bytes as a superbox whose whole tree is well formed:
// every box within its parent, every superbox with its description, at most
// kMaxJumbfDepth superboxes deep. Bytes after that box are not looked at.
std::optional<JumbfSuperbox> readJumbfTree(std::span<const std::uint8_t> bytes);

// The superboxes among the boxes of a checked superbox's content, in order.
struct JumbfChildren {
    ByteCursor cursor;
};
std::optional<JumbfSuperbox> nextJumbfSuperbox(JumbfChildren& children);

// The body of the first content box of the given type ("cbor", "json", ...).
std::optional<std::span<const std::uint8_t>> jumbfContentBox(const JumbfSuperbox& superbox, std::string_view type);

}  // namespace viewer
