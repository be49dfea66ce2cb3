// The texts the image-information page shows, built from the view state
// without any window: line ends for edit controls, card titles, the facts
// line, captions, tooltips, the notice band, the copy status and the names
// proposed when a text is saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/display_text.h"  // toDisplayText, shared with the favorites page
#include "metadata/prompt_sources.h"

namespace viewer {

// Longest stem of a proposed save-file name, in UTF-16 code units.
inline constexpr std::size_t kMaxSaveStemUnits = 80;

inline constexpr char16_t kMissingKindTip[] = u"画像にこの種類は保存されていません。推測では補完しません。";
inline constexpr char16_t kNoInfoNotice[] = u"生成情報なし。元入力を推測しません。";
inline constexpr char16_t kMissingRememberedKindNotice[] = u"選んだ種類なし → 生成後を表示（元入力は推測しません）";
inline constexpr char16_t kPairedHiddenHint[] = u"窓幅 / 入力の有無に合わせて1面表示。広げると並べる表示に戻ります。";

// "label · Prompt 123字" (or " · Negative "), counting UTF-16 code units;
// "情報なし" stands for the label without a source.
std::u16string cardTitle(const PromptSource* source, bool negative);

// The file name without its extension: the extension starts at the last ".",
// except that a name whose only dot is its first character, and "." and "..",
// have none.
std::u16string fileStem(std::u16string_view path);
// The extension with its dot, by the same rule; empty when there is none.
std::u16string fileExtension(std::u16string_view path);

// Path line: the file name, or the drop hint before the first image.
std::u16string pathLineText(std::u16string_view imagePath);
// Generator line: loading, the generator, or "生成情報なし".
std::u16string generatorLineText(bool isLoading, const GenerationInfo* info);
// "832×1216 · .png"; empty while the stored size is unknown (width 0).
std::u16string factsLineText(std::u16string_view imagePath, std::uint32_t width, std::uint32_t height);
// The caption under the preview.
std::u16string previewCaptionText(bool isLoading, bool hasPreview, std::u16string_view imageError);
// The tooltip of both preview canvases: the decoding error, or how to enlarge.
std::u16string canvasTipText(std::u16string_view imageError);
// The label of selector button 131 + kind ("生成後" … "その他 ▾").
std::u16string_view sourceButtonLabel(std::size_t kind);
// A selector button's tooltip: its own label when its kind exists, else the
// missing-kind explanation.
std::u16string sourceButtonTip(std::size_t kind, bool kindExists);
// The prompt box without a shown source.
std::u16string noSourcePromptText(bool isLoading);
// "▾ 詳細：…" when the detail area is open, "▸ 詳細：…" when it is closed.
std::u16string expanderLabel(bool details);

// The notice band's text, empty for none: the metadata error first, then the
// missing-information note, then whether the remembered kind is missing, then
// the hint that the paired view was asked for but is not shown.
struct NoticeInput {
    std::u16string_view metadataError;
    bool noInfo = false;
    bool haveSources = false;
    bool selectedKeyIsRemembered = false;
    bool pairedHidden = false;  // paired is on but the layout shows one pane
};
std::u16string noticeText(const NoticeInput& in);

// "✓ コピーしました：label（N字）", N the text's length in UTF-16 code units.
std::u16string copiedStatusText(std::u16string_view label, std::u16string_view text);

// stem (cut to its first 80 code units) + suffix + ".txt".
std::u16string proposedSaveName(std::u16string_view imagePath, std::u16string_view suffix);

// What "表示中のPromptを保存…" writes: prompt, the negative label and the
// negative, joined with line feeds whatever the texts' own line ends are.
std::u16string promptFileText(const PromptSource& source);

}  // namespace viewer
