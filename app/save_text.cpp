/*
 * Offers the save menu and writes a chosen text to a file. The two steps are separate: the menu
 * returns a command id, and the caller passes the matching text and name suffix to the saving
 * function.
 */
#include "app/save_text.h"

#include "app/control_ids.h"
#include "app/info_texts.h"
#include "app/main_children.h"
#include "app/text_file.h"
#include "core/gdi_handles.h"
#include "core/ui_hooks.h"
#include "metadata/prompt_sources.h"

namespace viewer {

int showSaveMenu(MainWindowState& state) {
    UniqueMenu menu(CreatePopupMenu());
    // A menu that cannot be created gives the same 0 as a dismissed one, so callers need one test.
    if (!menu) return 0;
    const auto item = [&](int id, const wchar_t* text, bool enabled) {
        AppendMenuW(menu.get(), MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), static_cast<UINT_PTR>(id), text);
    };
    item(kCmdSaveGeneration, L"生成情報を保存…", state.currentMetadata.info.has_value());
    item(kCmdSavePrompt, L"表示中のPromptを保存…", shownSource(state.promptSources, state.selectedSource) != nullptr);
    item(kCmdSaveRaw, L"Rawを保存…", !state.currentMetadata.texts.empty());
    RECT button{};
    GetWindowRect(control(state, kIdSaveMenu), &button);
    // TPM_RETURNCMD makes the call wait and return the chosen id instead of posting WM_COMMAND.
    // The menu opens at the button's lower left corner, in screen coordinates.
    return static_cast<int>(
        TrackPopupMenu(menu.get(), TPM_RETURNCMD, button.left, button.bottom, 0, state.window, nullptr));
}

void saveTextAs(MainWindowState& state, const std::u16string& text, const std::u16string& suffix) {
    if (text.empty()) return;
    const std::u16string target =
        chooseFile(state.window, FileDialogKind::Save, proposedSaveName(state.currentImagePath, suffix));
    if (target.empty()) {
        setStatus(state, u"保存をキャンセルしました。");
        return;
    }
    setStatus(state, u"保存中: " + target);
    // The saved message follows only when the write returns; if it throws, the status line still
    // shows the saving message.
    writeTextFile(target, state.currentImagePath, text);
    setStatus(state, u"保存しました: " + target);
}

}  // namespace viewer
