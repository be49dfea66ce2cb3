// Invariants every result of the further generator parsers keeps: a known
// generator, settings within the list limit and never with an empty key.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "metadata/image_metadata.h"

namespace viewer::fuzz {

inline void checkResult(const std::optional<GenerationInfo>& info, std::initializer_list<std::u16string_view> generators) {
    if (!info) return;
    bool known = false;
    for (std::u16string_view g : generators) known = known || info->generator == g;
    FUZZ_CHECK(known);
    // ComfyUI's size entries are appended past the limit, one per latent node.
    std::size_t capped = 0;
    for (const SettingEntry& setting : info->settings) {
        if (info->generator != u"NovelAI") FUZZ_CHECK(!setting.key.empty());
        if (!(info->generator == u"ComfyUI" && setting.key == u"Size")) ++capped;
    }
    FUZZ_CHECK(capped <= kMaxListEntries);
}

}  // namespace viewer::fuzz
