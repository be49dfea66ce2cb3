// The image-information page's texts: the file name, the generator, the
// preview caption and the shown prompt pair.
#include "app/image_info_view.h"

#include "app/control_ids.h"
#include "app/copy_text.h"
#include "app/main_children.h"
#include "app/main_layout.h"
#include "core/windows_path.h"
#include "metadata/prompt_sources.h"

namespace viewer {
namespace {

// Edit controls break lines only at CR LF.
std::u16string displayText(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c == u'\n' && (out.empty() || out.back() != u'\r')) out.push_back(u'\r');
        out.push_back(c);
    }
    return out;
}

}  // namespace

void refreshImageInfo(MainWindowState& state) {
    endCopyFlashes(state);
    setControlText(state, kIdPathLine,
                   state.currentImagePath.empty() ? u"画像をドロップ / Ctrl+O" : pathFileName(state.currentImagePath));
    setControlTip(state, kIdPathLine, state.currentImagePath);

    const auto& info = state.currentMetadata.info;
    setControlText(state, kIdGeneratorLine, state.isLoading ? u"読み込み中…" : info ? info->generator : u"生成情報なし");

    const char16_t* caption = u"ここへドロップ / Ctrl+O";
    if (state.isLoading) {
        caption = u"読み取り中…";
    } else if (state.currentPreview) {
        caption = u"クリック / Enterで拡大";
    } else if (!state.imageError.empty()) {
        caption = u"プレビューを表示できません";
    }
    setControlText(state, kIdPreviewCaption, caption);

    const PromptSource* shown = shownSource(state.promptSources, state.selectedSource);
    std::u16string prompt;
    if (shown) {
        prompt = shown->prompt;
    } else {
        prompt = state.isLoading ? u"読み込み中…" : u"生成情報はありません。元入力を推測しません。詳細のRawも確認できます。";
    }
    setControlText(state, kIdPromptText, displayText(prompt));
    setControlText(state, kIdNegativeText, displayText(shown ? shown->negative : u""));
    const PromptSource* generated = state.promptSources.empty() ? nullptr : &state.promptSources.front();
    setControlText(state, kIdGeneratedPromptText, displayText(generated ? generated->prompt : u""));
    setControlText(state, kIdGeneratedNegativeText, displayText(generated ? generated->negative : u""));
    layoutMainWindow(state);
}

}  // namespace viewer
