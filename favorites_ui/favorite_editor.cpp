/*
 * Moves one favorite between page.currentFavorite and the edit controls, and runs the editor's
 * commands. The record keeps what was last opened, started or saved, while typed edits stay in the
 * controls until editorToFavorite reads them back for a save or a duplicate. A command that
 * changes the record sets currentFavorite and hasUnsavedChanges first, then calls
 * showCurrentFavorite to fill the controls, then updateEditorState, which reads those controls.
 * suppressListEvents is shared with the list side and keeps such fills from counting as user
 * edits.
 */
#include "favorites_ui/favorite_editor.h"

#include <commctrl.h>

#include <optional>

#include "core/display_text.h"
#include "core/ui_hooks.h"
#include "favorites/favorite_save.h"
#include "favorites_ui/favorites_ids.h"
#include "favorites_ui/favorites_list.h"
#include "favorites_ui/page_controls.h"

namespace viewer {
namespace {

constexpr char16_t kCopyWholeLabel[] = u"全文をコピー";
constexpr char16_t kCopyPromptLabel[] = u"Promptをコピー";

// Raised while the controls are filled, lowered on every way out.
class FillingEditor {
public:
    // Keeps the earlier value instead of assuming false, so a fill that starts while another guard
    // holds the flag leaves it raised when it ends.
    explicit FillingEditor(FavoritesPage& page) : page_(page), previous_(page.suppressListEvents) {
        page.suppressListEvents = true;
    }
    FillingEditor(const FillingEditor&) = delete;
    FillingEditor& operator=(const FillingEditor&) = delete;
    ~FillingEditor() { page_.suppressListEvents = previous_; }

private:
    FavoritesPage& page_;
    bool previous_;
};

void setReadOnly(const FavoritesPage& page, int id, bool readOnly) {
    SendMessageW(pageControl(page, id), EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
}

bool askYesNo(const FavoritesPage& page, const std::u16string& question) {
    return showMessageBox(page.host.window, question, kFavoritesQuestionCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// False means the user declined to overwrite; a failed save leaves as an exception. The favorite
// goes in as a modifiable reference, so callers use their own object afterwards as the saved
// record.
bool saveConfirmed(const FavoritesPage& page, Favorite& favorite) {
    HWND owner = page.host.window;
    return saveFavoriteConfirmed(page.host.favoritesDir, favorite,
                                 [owner](std::u16string_view name) { return askOverwriteInMessageBox(owner, name); });
}

// After a save, a duplicate or an import: the saved record is shown and
// listed, the selection following its file.
void takeSaved(FavoritesPage& page, Favorite saved) {
    // Set before the refresh, because the list finds the row to select by currentFavorite's path.
    page.currentFavorite = std::move(saved);
    page.hasUnsavedChanges = false;
    refreshFavoritesList(page, true);
    showCurrentFavorite(page);
    updateEditorState(page);
}

void startNewFavorite(FavoritesPage& page, int focusId) {
    if (!confirmDiscardChanges(page)) return;
    page.currentFavorite = startedFavorite(page.categoryFilter);
    // A new favorite counts as unsaved from the start; otherwise saveCurrentFavorite would return
    // early until the user typed something.
    page.hasUnsavedChanges = true;
    showCurrentFavorite(page);
    updateEditorState(page);
    // The focus moves last: the category box may have been disabled for a read-only favorite, and
    // a disabled window cannot take the focus.
    SetFocus(pageControl(page, focusId));
}

void duplicateFavorite(FavoritesPage& page) {
    if (!page.currentFavorite) return;
    // Built from the controls, so unsaved edits go into the copy and the original's file is not
    // written. Once saved, the copy becomes the open favorite.
    Favorite copy = duplicateOf(editorToFavorite(page));
    if (saveConfirmed(page, copy)) takeSaved(page, std::move(copy));
}

void deleteFavorite(FavoritesPage& page) {
    const std::optional<Favorite>& current = page.currentFavorite;
    // Old templates are not deleted here, and a favorite without a path has no file to recycle.
    if (!current || current->isOldTemplate || current->path.empty()) return;
    if (!askYesNo(page, deleteQuestion(current->name))) return;
    moveFavoriteToRecycleBin(page.host.favoritesDir, *current, page.host.window);
    // `current` refers to this same optional, so it must not be dereferenced from here on. With it
    // empty, the refresh below selects no row.
    page.currentFavorite.reset();
    page.hasUnsavedChanges = false;
    refreshFavoritesList(page, true);
    showCurrentFavorite(page);
    updateEditorState(page);
    page.host.setStatus(kRecycledStatus);
}

void importOldTemplate(FavoritesPage& page) {
    const std::optional<Favorite>& current = page.currentFavorite;
    if (!current || !current->isOldTemplate || !current->loadError.empty()) return;
    Favorite imported = importedOldTemplate(*current);
    if (!saveConfirmed(page, imported)) return;
    // Set before takeSaved, whose refresh filters by it; the category chosen until now could hide
    // the imported favorite. It comes after the save, so declining the overwrite leaves the filter
    // alone.
    page.categoryFilter = kAllCategoriesLabel;
    takeSaved(page, std::move(imported));
    page.host.setStatus(kImportedStatus);
}

void revertFavorite(FavoritesPage& page) {
    // currentFavorite was never touched by the typing, so refilling the controls from it undoes
    // the edits without reading the file. The flag drops first because both calls below derive
    // button states from it.
    page.hasUnsavedChanges = false;
    showCurrentFavorite(page);
    updateEditorState(page);
}

}  // namespace

void showCurrentFavorite(FavoritesPage& page) {
    if (page.host.endCopyFlashes) page.host.endCopyFlashes();
    {
        // Setting the name box's text sends EN_CHANGE just as typing does; without the guard,
        // opening a favorite would mark it as edited. The block ends before the layout call, so
        // the flag is back to its earlier value by then.
        const FillingEditor filling(page);
        const std::optional<Favorite>& current = page.currentFavorite;
        if (current) {
            const bool full = current->kind == kKindFull;
            setPageText(page, kIdFavoriteName, current->name);
            setPageText(page, kIdFavoriteCategory, current->category.empty() ? kUncategorizedLabel : current->category);
            // A full-text favorite shows its whole text in the prompt box; the others show only
            // their prompt there.
            setPageText(page, kIdFavoritePrompt, toDisplayText(full ? current->text : current->prompt));
            setPageText(page, kIdFavoriteNegative, toDisplayText(current->negative));
            setPageText(page, kIdEditorHeader, editorHeader(*current));
            setPageText(page, kIdFavoritePromptTitle, promptSectionTitle(*current));
            setPageText(page, kIdFavoriteNegativeTitle, negativeSectionTitle(*current));
            if (page.host.setTip) page.host.setTip(kIdEditorHeader, editorHeaderTip(*current));
        } else {
            for (int id : {kIdFavoriteName, kIdFavoriteCategory, kIdFavoriteNegative, kIdEditorHeader}) setPageText(page, id, u"");
            setPageText(page, kIdFavoritePrompt, kEmptyEditorHint);
            setPageText(page, kIdFavoritePromptTitle, u"Prompt");
            setPageText(page, kIdFavoriteNegativeTitle, u"Negative");
            if (page.host.setTip) page.host.setTip(kIdEditorHeader, u"");
        }

        const bool readOnly = isEditorReadOnly(current);
        for (int id : {kIdFavoriteName, kIdFavoritePrompt, kIdFavoriteNegative}) setReadOnly(page, id, readOnly);
        // EM_SETREADONLY is a message for edit controls and this one is a combo box, so it is
        // disabled instead.
        enablePageControl(page, kIdFavoriteCategory, !readOnly);
        // Read after the controls are filled, so the button states match the texts now shown.
        // Delete, duplicate and import are set only here; updateEditorState does not revisit them
        // as the user types.
        const EditorButtons buttons = editorButtons(current, page.hasUnsavedChanges, editorTexts(page));
        enablePageControl(page, kIdFavoriteDelete, buttons.remove);
        enablePageControl(page, kIdFavoriteDuplicate, buttons.duplicate);
        enablePageControl(page, kIdFavoriteImport, buttons.import);
        setPageText(page, kIdFavoriteCopyPrompt, current && current->kind == kKindFull ? kCopyWholeLabel : kCopyPromptLabel);
    }
    if (page.host.layout) page.host.layout();
}

// Runs after each fill and each user edit. It replaces the plain section titles from
// showCurrentFavorite with labels that depend on the current texts; with no favorite open, the
// plain titles stay.
void updateEditorState(FavoritesPage& page) {
    const std::optional<Favorite>& current = page.currentFavorite;
    const EditorTexts texts = editorTexts(page);
    const EditorButtons buttons = editorButtons(current, page.hasUnsavedChanges, texts);
    enablePageControl(page, kIdFavoriteCopyPrompt, buttons.copyPrompt);
    enablePageControl(page, kIdFavoriteCopyNegative, buttons.copyNegative);
    enablePageControl(page, kIdFavoriteSave, buttons.save);
    enablePageControl(page, kIdFavoriteRevert, buttons.revert);
    setPageText(page, kIdEditorStatus, editorStatus(current, page.hasUnsavedChanges));
    if (current) {
        setPageText(page, kIdFavoritePromptTitle, promptSectionLabel(*current, texts.prompt));
        setPageText(page, kIdFavoriteNegativeTitle, negativeSectionLabel(*current, texts.negative));
    }
}

EditorTexts editorTexts(const FavoritesPage& page) {
    return {pageText(page, kIdFavoriteName), pageText(page, kIdFavoriteCategory), pageText(page, kIdFavoritePrompt),
            pageText(page, kIdFavoriteNegative)};
}

Favorite editorToFavorite(const FavoritesPage& page) {
    // value_or yields a copy, so the open record stays as it was until a save succeeds. With
    // nothing open, the fields are laid over a fresh favorite.
    return viewer::editorToFavorite(page.currentFavorite.value_or(newFavorite()), editorTexts(page));
}

bool confirmDiscardChanges(FavoritesPage& page) {
    if (!page.hasUnsavedChanges) return true;
    const int answer =
        showMessageBox(page.host.window, kUnsavedChangesQuestion, kFavoritesQuestionCaption, MB_YESNOCANCEL | MB_ICONQUESTION);
    // Declining to overwrite another favorite counts as staying, so the caller stops just as for
    // Cancel.
    if (answer == IDYES) return saveCurrentFavorite(page);
    if (answer == IDNO) {
        // Only the flag is cleared; the controls still hold the discarded texts until the caller
        // shows another favorite.
        page.hasUnsavedChanges = false;
        return true;
    }
    return false;
}

bool saveCurrentFavorite(FavoritesPage& page) {
    const std::optional<Favorite>& current = page.currentFavorite;
    // Nothing to save counts as success, so a caller waiting to go on is not held up.
    if (!current || current->isOldTemplate || !page.hasUnsavedChanges) return true;
    Favorite favorite = editorToFavorite(page);
    if (!saveConfirmed(page, favorite)) return false;
    // Copied out first, because takeSaved moves the favorite away before the status line needs its
    // name.
    const std::u16string name = favorite.name;
    takeSaved(page, std::move(favorite));
    page.host.setStatus(kSavedStatusPrefix + name);
    return true;
}

void markFavoriteEdited(FavoritesPage& page) {
    // The suppress flag is passed along so that changes made by a fill are told apart from the
    // user's.
    if (!editMarksUnsaved(page.currentFavorite, page.suppressListEvents)) return;
    page.hasUnsavedChanges = true;
    updateEditorState(page);
}

void editorCommand(FavoritesPage& page, int id) {
    switch (id) {
    case kIdNewFavorite: startNewFavorite(page, kIdFavoriteName); break;
    // A new category has no record of its own: it comes into being when a favorite is saved under
    // it, so this starts a favorite with the focus in the category box.
    case kIdNewCategory: startNewFavorite(page, kIdFavoriteCategory); break;
    case kIdFavoriteCopyPrompt: copyFavoriteText(page, false); break;
    case kIdFavoriteCopyNegative: copyFavoriteText(page, true); break;
    case kIdFavoriteSave: saveCurrentFavorite(page); break;
    case kIdFavoriteRevert: revertFavorite(page); break;
    case kIdFavoriteDuplicate: duplicateFavorite(page); break;
    case kIdFavoriteDelete: deleteFavorite(page); break;
    case kIdFavoriteImport: importOldTemplate(page); break;
    default: break;
    }
}

void copyFavoriteText(FavoritesPage& page, bool negative) {
    const std::optional<FavoriteCopy> copy = favoriteCopy(page.currentFavorite, negative, editorTexts(page));
    if (!copy) return;
    // The button id follows the copy that favoriteCopy returned, not the `negative` argument.
    page.host.copyText(copy->text, copy->label, copy->negative ? kIdFavoriteCopyNegative : kIdFavoriteCopyPrompt);
}

}  // namespace viewer
