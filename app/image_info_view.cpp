// The image-information page's texts, in the first form that the loader and
// the window need: the file name, the generator, the preview caption and the
// shown prompt pair. Enabled states, tooltips, card titles, the detail area and
// the key settings rows are not filled here yet.
#include <windows.h>
#include <commctrl.h>

#include "app/collaborators.h"
#include "app/control_ids.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "core/win_text.h"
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

void refreshImageInfo() {
    const MainWindowState* state = mainWindowState();
    if (!state) return;
    endCopyFlashes();
    setControlText(kIdPathLine,
                   state->currentImagePath.empty() ? u"画像をドロップ / Ctrl+O" : pathFileName(state->currentImagePath));
    setControlTip(kIdPathLine, state->currentImagePath);

    const auto& info = state->currentMetadata.info;
    setControlText(kIdGeneratorLine, state->isLoading ? u"読み込み中…" : info ? info->generator : u"生成情報なし");

    const char16_t* caption = u"ここへドロップ / Ctrl+O";
    if (state->isLoading) {
        caption = u"読み取り中…";
    } else if (state->currentPreview) {
        caption = u"クリック / Enterで拡大";
    } else if (!state->imageError.empty()) {
        caption = u"プレビューを表示できません";
    }
    setControlText(kIdPreviewCaption, caption);

    const PromptSource* shown = shownSource(state->promptSources, state->selectedSource);
    std::u16string prompt;
    if (shown) {
        prompt = shown->prompt;
    } else {
        prompt = state->isLoading ? u"読み込み中…" : u"生成情報はありません。元入力を推測しません。詳細のRawも確認できます。";
    }
    setControlText(kIdPromptText, displayText(prompt));
    setControlText(kIdNegativeText, displayText(shown ? shown->negative : u""));
    const PromptSource* generated = state->promptSources.empty() ? nullptr : &state->promptSources.front();
    setControlText(kIdGeneratedPromptText, displayText(generated ? generated->prompt : u""));
    setControlText(kIdGeneratedNegativeText, displayText(generated ? generated->negative : u""));
    layoutMainWindow();
}

}  // namespace viewer
