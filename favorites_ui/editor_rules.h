// The favorite editor's rules that need no window: what each label and line
// shows, which commands are available, and the records that saving,
// duplicating, importing and starting a new favorite hand to the library.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "favorites/favorite.h"

namespace viewer {

inline constexpr char16_t kNewFavoriteName[] = u"新しいお気に入り";
inline constexpr char16_t kEmptyEditorHint[] = u"お気に入りを選ぶと、ここで確認・編集・コピーできます。";
inline constexpr char16_t kUnsavedChangesStatus[] = u"● 未保存の変更";
inline constexpr char16_t kUnreadableStatusPrefix[] = u"読めないファイル: ";
inline constexpr char16_t kImportedOriginLabel[] = u"旧テンプレから取り込み";
// A duplicate keeps this much of the name, so that " のコピー" still fits the
// 100-unit name rule.
inline constexpr std::size_t kDuplicateNameUnits = 90;
inline constexpr char16_t kDuplicateSuffix[] = u" のコピー";

// The caption of every question the favorites tab asks.
inline constexpr char16_t kFavoritesQuestionCaption[] = u"お気に入り";
inline constexpr char16_t kUnsavedChangesQuestion[] = u"お気に入りに未保存の変更があります。保存しますか？";
inline constexpr char16_t kSavedStatusPrefix[] = u"お気に入りを保存しました：";
inline constexpr char16_t kRecycledStatus[] = u"ごみ箱へ移動しました。";
inline constexpr char16_t kImportedStatus[] = u"取り込みました。元のtxtは保持されています。";

// What the edit controls hold: 307 name, 308 category, 309 prompt or whole
// text, 310 negative, as the user left them (CR LF line ends).
struct EditorTexts {
    std::u16string name;
    std::u16string category;
    std::u16string prompt;
    std::u16string negative;
};

// An `updated` time stamp of the form 2024-01-31T20:15:00Z shown in Japan
// time without seconds (2024-02-01 05:15); any other text unchanged.
std::u16string displayTime(std::u16string_view updated);

// originLabel + " · 更新 " + the display time of `updated`.
std::u16string editorHeader(const Favorite& favorite);
// "出所: " + originLabel + "\n元画像: " + originImage.
std::u16string editorHeaderTip(const Favorite& favorite);
// The section titles as filled in, before the lengths are known:
// originLabel + " · 全文" (kind "full") or " · Prompt", and " · Negative".
std::u16string promptSectionTitle(const Favorite& favorite);
std::u16string negativeSectionTitle(const Favorite& favorite);
// The titles with the length of the box's text, a CR LF counting as one:
// "ラベル · Prompt 12字", "ラベル · 全文 12字", "ラベル · Negative 3字".
std::u16string promptSectionLabel(const Favorite& favorite, std::u16string_view promptBox);
std::u16string negativeSectionLabel(const Favorite& favorite, std::u16string_view negativeBox);

// No favorite, an old template or an unreadable entry: nothing can be edited.
bool isEditorReadOnly(const std::optional<Favorite>& current);
// "読めないファイル: …", "● 未保存の変更" or empty.
std::u16string editorStatus(const std::optional<Favorite>& current, bool hasUnsavedChanges);
// Whether an edit notification of 307 to 310 marks the favorite as changed:
// not while the program fills the controls, and only for a favorite that is
// not an old template.
bool editMarksUnsaved(const std::optional<Favorite>& current, bool suppressed);

// Enabled states of the editor's buttons.
struct EditorButtons {
    bool copyPrompt = false;    // 311
    bool copyNegative = false;  // 312
    bool save = false;          // 313
    bool revert = false;        // 314
    bool duplicate = false;     // 315
    bool remove = false;        // 316
    bool import = false;        // 317
};
EditorButtons editorButtons(const std::optional<Favorite>& current, bool hasUnsavedChanges, const EditorTexts& boxes);

// The category a category box text stands for: "未分類" is the top level.
std::u16string categoryFromBox(std::u16string_view boxText);

// `current` with name, category and bodies taken from the boxes; the bodies
// with CR LF turned into LF, name and category untrimmed.
Favorite editorToFavorite(const Favorite& current, const EditorTexts& boxes);

// The record "＋ 新規" starts: filed in the chosen category unless that is
// one of the fixed choices.
Favorite startedFavorite(std::u16string_view categoryFilter);
// The record "複製" saves: no path or creation time, the name cut to 90
// units plus " のコピー".
Favorite duplicateOf(Favorite edited);
// The record importing an old template saves at the top level.
Favorite importedOldTemplate(Favorite oldTemplate);

// "「name」をごみ箱へ移動しますか？"
std::u16string deleteQuestion(std::u16string_view name);

// One copy from the editor: the text as currently edited, its status label.
struct FavoriteCopy {
    std::u16string text;
    std::u16string label;
    bool negative = false;  // the copy button that shows the feedback: 312, else 311
};
// Nothing without a readable favorite, or for the negative of a "full" one.
std::optional<FavoriteCopy> favoriteCopy(const std::optional<Favorite>& current, bool negative, const EditorTexts& boxes);
// Enter or a double click in the list copies the negative for a "prompt"
// favorite whose prompt box is empty, otherwise the prompt or whole text.
bool listCopyTakesNegative(const std::optional<Favorite>& current, std::u16string_view promptBox);

}  // namespace viewer
