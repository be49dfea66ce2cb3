// Prompt sources: every prompt pair an image really carries (the generated
// prompt, the template before wildcards were drawn, hires, TIPO and others),
// and the choice among them. Nothing is synthesised for a kind the image lacks.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/image_metadata.h"

namespace viewer {

struct PromptSource {
    std::u16string label;     // fixed label, or the setting name as the image writes it
    std::u16string prompt;    // may be empty
    std::u16string negative;  // may be empty
    std::u16string key;       // kind: "generated", "template", "hires", "tipo" or "other"
};

// The kinds in selector-button order; a key's kind index is its position here,
// and every key not among the first four counts as "other".
inline constexpr std::array<std::u16string_view, 5> kSourceKindKeys = {
    u"generated", u"template", u"hires", u"tipo", u"other",
};
inline constexpr std::size_t kSourceKindCount = kSourceKindKeys.size();
inline constexpr std::size_t kOtherSourceKind = 4;
inline constexpr std::u16string_view kGeneratedSourceKey = u"generated";

// Value of the first setting whose key equals name ignoring A-Z case; empty when none does.
std::u16string findSettingValue(const GenerationInfo& info, std::u16string_view name);

// Empty without info; otherwise the generated source first, then the fixed
// kinds that carry text, then every other setting named "...prompt", then
// the characters of a NovelAI request ("キャラクター1", ...), then what a
// ComfyUI graph asked its text generators ("テキスト生成の入力").
std::vector<PromptSource> buildPromptSources(const std::optional<GenerationInfo>& info);

// 0..4: the position of key among kSourceKindKeys, kOtherSourceKind for any other key.
std::size_t sourceKindIndex(std::u16string_view key);

// The selection after a load: the first source whose key is the remembered one
// (exact, case-sensitive), else 0 (which lies outside an empty list).
std::size_t rememberedSourceIndex(const std::vector<PromptSource>& sources, std::u16string_view rememberedKey);

// Indexes of the sources of kind index `kind`, in list order.
std::vector<std::size_t> sourcesOfKind(const std::vector<PromptSource>& sources, std::size_t kind);

// The source at `selected`, or null when the index lies outside the list.
const PromptSource* shownSource(const std::vector<PromptSource>& sources, std::size_t selected);

}  // namespace viewer
