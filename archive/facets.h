// The most frequent values of each kind over a set of images, from the counts
// the index keeps (value_store.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_db.h"
#include "archive/image_values.h"

namespace viewer {

struct FacetKindInfo {
    ValueKind kind;
    std::string_view key;    // the --json member and the window's term
    std::string_view label;  // the heading the user reads
    std::size_t defaultTop;
};

// The kinds in the order they are shown; has: states are not a facet.
inline constexpr FacetKindInfo kFacetKinds[] = {
    {ValueKind::Generator, "generator", "生成元", 20},
    {ValueKind::Model, "model", "モデル", 20},
    {ValueKind::Sampler, "sampler", "サンプラー", 20},
    {ValueKind::Lora, "lora", "LoRA", 20},
    {ValueKind::Size, "size", "サイズ", 20},
    {ValueKind::Tag, "tag", "タグ", 50},
};

struct FacetEntry {
    std::string text;  // WTF-8, the most frequent spelling over the whole index
    std::int64_t count = 0;
};

struct FacetList {
    ValueKind kind = ValueKind::Generator;
    std::vector<FacetEntry> entries;  // count descending, then text in code-point order
};

// One list per kFacetKinds entry. `images` ascending, or nothing for every
// image; `top` overrides each kind's default.
std::vector<FacetList> facetsOf(ArchiveDb& archive, const std::vector<std::int64_t>* images, std::optional<std::size_t> top);

}  // namespace viewer
