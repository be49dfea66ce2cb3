/*
 * Turns a favorite record and the texts of the edit boxes into what the editor displays, which
 * commands it offers and which record is handed on for saving. Functions take their input as
 * arguments and return new values; no state is kept between calls, so the caller holds the current
 * favorite and the unsaved flag. Records flow from the boxes through editorToFavorite, and
 * duplicateOf and importedOldTemplate then reset the fields that tie a record to its file. Line
 * ends are normalized wherever box text is counted, stored or copied.
 */
#include "favorites_ui/editor_rules.h"

#include <cstdio>
#include <cwchar>
#include <string>

#include "favorites/favorite_file.h"
#include "favorites_ui/library_view.h"

namespace viewer {

namespace {

// The program shows Japan Standard Time whatever the computer's zone.
constexpr unsigned kJapanOffsetHours = 9;
// Time stamps are written as "%04u-%02u-%02uT%02u:%02u:%02uZ".
constexpr std::size_t kTimestampUnits = 20;
// The range Windows' SYSTEMTIME conversions accept.
constexpr unsigned kFirstYear = 1601;
constexpr unsigned kLastYear = 30827;

bool isLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, since it indexes the table unchecked. February gives 29 for 2000 and
// 2024 but 28 for 1900.
unsigned daysInMonth(unsigned year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

std::u16string decimal(std::size_t value) {
    std::u16string text;
    for (char c : std::to_string(value)) text += static_cast<char16_t>(c);
    return text;
}

// Counts UTF-16 units after normalization, so a character stored as a surrogate pair adds two.
std::u16string lengthSuffix(std::u16string_view box) {
    return decimal(normalizeLineEnds(box).size()) + u"字";
}

}  // namespace

std::u16string displayTime(std::u16string_view updated) {
    if (updated.size() != kTimestampUnits || updated.back() != u'Z') return std::u16string(updated);
    // Read as the C library reads "%u-%u-%uT%u:%u:%uZ": leading blanks and a
    // sign are taken, the last literal is not checked.
    std::wstring wide(updated.begin(), updated.end());
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::swscanf(wide.c_str(), L"%u-%u-%uT%u:%u:%uZ", &year, &month, &day, &hour, &minute, &second) != 6) {
        return std::u16string(updated);
    }
    // The month range is tested before the day, because daysInMonth would otherwise index outside
    // its table.
    if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59) {
        return std::u16string(updated);
    }
    // The carry can run through day, month and year: 2024-12-31T20:15:00Z gives hour 29, so hour
    // 5, day 32 becomes 1, month 13 becomes 1, and the result is 2025-01-01 05:15.
    hour += kJapanOffsetHours;
    if (hour > 23) {
        hour -= 24;
        // The day is compared with the length of the month being left, so this has to come before
        // the month advances.
        if (++day > daysInMonth(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", year, month, day, hour, minute);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string editorHeader(const Favorite& favorite) { return favorite.originLabel + u" · 更新 " + displayTime(favorite.updated); }

std::u16string editorHeaderTip(const Favorite& favorite) {
    return u"出所: " + favorite.originLabel + u"\n元画像: " + favorite.originImage;
}

std::u16string promptSectionTitle(const Favorite& favorite) {
    return favorite.originLabel + (favorite.kind == kKindFull ? u" · 全文" : u" · Prompt");
}

std::u16string negativeSectionTitle(const Favorite& favorite) { return favorite.originLabel + u" · Negative"; }

std::u16string promptSectionLabel(const Favorite& favorite, std::u16string_view promptBox) {
    return promptSectionTitle(favorite) + u" " + lengthSuffix(promptBox);
}

std::u16string negativeSectionLabel(const Favorite& favorite, std::u16string_view negativeBox) {
    return negativeSectionTitle(favorite) + u" " + lengthSuffix(negativeBox);
}

// The last two conditions are the ones on which saveFavorite throws, so what is editable here is
// not refused there for those reasons.
bool isEditorReadOnly(const std::optional<Favorite>& current) {
    return !current || current->isOldTemplate || !current->loadError.empty();
}

std::u16string editorStatus(const std::optional<Favorite>& current, bool hasUnsavedChanges) {
    if (current && !current->loadError.empty()) return kUnreadableStatusPrefix + current->loadError;
    return hasUnsavedChanges ? kUnsavedChangesStatus : u"";
}

bool editMarksUnsaved(const std::optional<Favorite>& current, bool suppressed) {
    return !suppressed && current && !current->isOldTemplate;
}

EditorButtons editorButtons(const std::optional<Favorite>& current, bool hasUnsavedChanges, const EditorTexts& boxes) {
    EditorButtons buttons;
    // Looser than `editable`: an old template is readable, so it can be copied and imported but
    // not saved, duplicated or removed. Being false without a favorite, it also guards the
    // dereferences of `current` below.
    const bool readable = current && current->loadError.empty();
    const bool editable = !isEditorReadOnly(current);
    buttons.copyPrompt = readable && !boxes.prompt.empty();
    buttons.copyNegative = readable && current->kind != kKindFull && !boxes.negative.empty();
    buttons.save = hasUnsavedChanges && readable && !current->isOldTemplate;
    buttons.revert = hasUnsavedChanges;
    buttons.duplicate = editable;
    // A favorite without a path has no file yet, so there is nothing to move to the recycle bin.
    buttons.remove = editable && !current->path.empty();
    buttons.import = readable && current->isOldTemplate;
    return buttons;
}

std::u16string categoryFromBox(std::u16string_view boxText) {
    return boxText == kUncategorizedLabel ? std::u16string() : std::u16string(boxText);
}

Favorite editorToFavorite(const Favorite& current, const EditorTexts& boxes) {
    Favorite favorite = current;
    favorite.name = boxes.name;
    favorite.category = categoryFromBox(boxes.category);
    // A full favorite keeps its whole text in the prompt box; its `prompt` and `negative` fields
    // stay as they were in `current`, and the negative box is ignored.
    if (favorite.kind == kKindFull) {
        favorite.text = normalizeLineEnds(boxes.prompt);
    } else {
        favorite.prompt = normalizeLineEnds(boxes.prompt);
        favorite.negative = normalizeLineEnds(boxes.negative);
    }
    return favorite;
}

Favorite startedFavorite(std::u16string_view categoryFilter) {
    Favorite favorite = newFavorite();
    favorite.name = kNewFavoriteName;
    const bool fixedChoice = categoryFilter == kAllCategoriesLabel || categoryFilter == kUncategorizedLabel ||
                             categoryFilter == kOldTemplateCategory;
    if (!fixedChoice) favorite.category.assign(categoryFilter);
    return favorite;
}

Favorite duplicateOf(Favorite edited) {
    // With an empty path saveFavorite sees no file of its own: the original is not deleted as a
    // renamed file would be, and an existing target counts as a duplicate name. The empty creation
    // time is filled in there.
    edited.path.clear();
    edited.created.clear();
    edited.name = edited.name.substr(0, kDuplicateNameUnits) + kDuplicateSuffix;
    return edited;
}

Favorite importedOldTemplate(Favorite oldTemplate) {
    // Clearing the path is what keeps the source text file, as saveFavorite deletes the previous
    // file when a path is set and differs from the target.
    oldTemplate.path.clear();
    oldTemplate.category.clear();
    oldTemplate.originImage.clear();
    // Must be reset, or saveFavorite would reject the record as read-only.
    oldTemplate.isOldTemplate = false;
    oldTemplate.originLabel = kImportedOriginLabel;
    return oldTemplate;
}

std::u16string deleteQuestion(std::u16string_view name) {
    return u"「" + std::u16string(name) + u"」をごみ箱へ移動しますか？";
}

std::optional<FavoriteCopy> favoriteCopy(const std::optional<Favorite>& current, bool negative, const EditorTexts& boxes) {
    if (!current || !current->loadError.empty()) return std::nullopt;
    const bool full = current->kind == kKindFull;
    if (negative && full) return std::nullopt;
    FavoriteCopy copy;
    copy.negative = negative;
    // Name and text come from the boxes, so unsaved edits are included in the copy.
    copy.label = u"お気に入り「" + boxes.name + u"」 · " + (negative ? u"Negative" : full ? u"全文" : u"Prompt");
    copy.text = normalizeLineEnds(negative ? boxes.negative : boxes.prompt);
    return copy;
}

bool listCopyTakesNegative(const std::optional<Favorite>& current, std::u16string_view promptBox) {
    return current && current->kind == kKindPrompt && promptBox.empty();
}

}  // namespace viewer
