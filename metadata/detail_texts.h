// The four texts of the detail area: key settings, extended information,
// wildcard references and the raw embedded texts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/image_metadata.h"
#include "metadata/prompt_sources.h"

namespace viewer {

// Leads the extended information of an image whose information is its
// sidecar's: "サイドカー: NAME".
inline constexpr std::u16string_view kSidecarLabel = u"サイドカー";

// Tab indexes, also the value of the detail-tab setting.
inline constexpr int kDetailTabKeySettings = 0;
inline constexpr int kDetailTabExtendedInfo = 1;
inline constexpr int kDetailTabWildcards = 2;
inline constexpr int kDetailTabRaw = 3;
inline constexpr int kDetailTabCount = 4;

// The scan is textual, so the tab says up front what its list is and is not.
inline constexpr std::u16string_view kWildcardTabFirstLine =
    u"ワイルドカード参照：記述から抽出・コメントを含む・実際の使用の証明ではありません。\n";
// A wildcard file name is short; a longer run between two markers is prose
// that happens to contain "__" twice.
inline constexpr std::size_t kMaxWildcardNameUnits = 512;
// Keeps the tab readable and bounds the duplicate search.
inline constexpr std::size_t kMaxWildcardReferences = 128;

// The text of one tab; an index outside 0..3 gives an empty text. Tab 2 reads
// the prompt source at selectedSource, when that index lies inside the list.
std::u16string detailText(int tab, const ImageMetadata& meta, const std::vector<PromptSource>& promptSources,
                          std::size_t selectedSource);

// "[name]\r\n" + text + "\r\n\r\n" per entry; the texts themselves are not touched.
std::u16string rawText(const ImageMetadata& meta);

// Every setting that is neither a key setting nor a prompt or template, one "key: value\n" line each.
std::u16string extendedInfoText(const std::optional<GenerationInfo>& info);

// Distinct "__name__" references in order of first appearance, at most kMaxWildcardReferences.
std::vector<std::u16string> wildcardReferences(std::u16string_view text);

}  // namespace viewer
