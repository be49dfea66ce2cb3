// The real main window with a favorites library of the test's own: writing
// favorite and template files, answering the program's questions, recording
// what the page hands to the window's copy, and driving the page's controls
// as the user would (so every notification goes through the window).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_state.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "core/text.h"
#include "core/ui_hooks.h"
#include "core/win_text.h"
#include "favorites/favorite.h"
#include "favorites/favorite_file.h"
#include "favorites_ui/favorites_ids.h"
#include "testing/harness.h"

namespace viewer::test {

// Runs the real main window over a temporary directory, drives it with window messages and reads
// the results back from its controls. SetUp installs the message box handler before any window
// exists; a test then writes its files and calls start(), and TearDown closes the window before it
// removes the handler. Questions the program asks are logged in asked and answered from the
// answers queue, and texts given to the page's copy hook land in copies. Where a message changes a
// control without telling the parent, the helper sends the matching WM_COMMAND itself.
struct AskedQuestion {
    std::u16string text;
    std::u16string title;
    UINT flags = 0;
};

struct RecordedCopy {
    std::u16string text;
    std::u16string label;
    int feedbackControlId = 0;
};

// Name and category stay as newFavorite() gives them. The fixed created date lies before the
// default updated date, so the two can be told apart after a save.
inline Favorite storedFavorite(std::u16string prompt, std::u16string negative, std::u16string updated = u"2024-05-01T03:04:05Z") {
    Favorite f = newFavorite();
    f.prompt = std::move(prompt);
    f.negative = std::move(negative);
    f.originType = u"generated";
    f.originLabel = u"生成後";
    f.originImage = u"C:\\img\\a.png";
    f.created = u"2024-01-01T00:00:00Z";
    f.updated = std::move(updated);
    return f;
}

class FavoritesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setMessageBoxHandler([this](HWND, std::u16string_view text, std::u16string_view title, UINT flags) {
            asked.push_back({std::u16string(text), std::u16string(title), flags});
            // With no answer queued, a plain OK box gets IDOK and any other box IDNO, so an
            // unexpected question is declined instead of blocking the test. The mask drops icon
            // and default-button bits: MB_OK | MB_ICONWARNING still counts as MB_OK.
            if (answers.empty()) return (flags & MB_TYPEMASK) == MB_OK ? IDOK : IDNO;
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    void TearDown() override {
        // Whatever the test left unsaved is discarded at the close.
        answers.assign(8, IDNO);
        EXPECT_TRUE(closeMainWindow());
        // The handler captures this, so it must go before the fixture does, but only after the
        // close, which can still ask about unsaved input.
        setMessageBoxHandler(nullptr);
    }

    // A failed ASSERT leaves only this function: a test body that calls it goes on with state or
    // page still null.
    void start() {
        ASSERT_NE(startMainWindow(dir), nullptr);
        state = mainWindowStateOf(mainWindowHandle());
        ASSERT_NE(state, nullptr);
        // Points into the window's state, so it is valid only as long as that state is. The hook
        // below replaces the one the window was started with.
        page = &state->favorites;
        page->host.copyText = [this](const std::u16string& text, const std::u16string& label, int id) {
            copies.push_back({text, label, id});
        };
    }

    std::u16string favPath(const std::u16string& relative) const { return dir.file(u"fav/" + relative); }
    std::u16string templatePath(const std::u16string& relative) const { return dir.file(u"templates/" + relative); }
    void writeFile(const std::u16string& path, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(wide(path)).parent_path());
        writeText(path, bytes);
    }
    // A folder in the relative path is the category: "風景/beach.json" creates fav/風景 when it is
    // missing.
    void writeFavorite(const std::u16string& relative, const Favorite& favorite) const {
        writeFile(favPath(relative), toUtf8(favoriteToJson(favorite)));
    }

    HWND control(int id) const { return GetDlgItem(mainWindowHandle(), id); }
    // Sent, not posted, so the window has handled the command when this returns and a test can
    // check the result at once.
    void command(int id, int code = 0) const {
        SendMessageW(mainWindowHandle(), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control(id)));
    }
    // Typing into an edit control: everything replaced as by the keyboard,
    // which tells the parent (WM_SETTEXT would not, for a multi-line edit).
    void type(int id, const std::u16string& text) const {
        SendMessageW(control(id), EM_SETSEL, 0, -1);
        SendMessageW(control(id), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(wide(text)));
    }
    // Typing into the editable category box, which tells its parent itself.
    void typeCategory(const std::u16string& text) const {
        SetWindowTextW(control(kIdFavoriteCategory), wide(text));
        command(kIdFavoriteCategory, CBN_EDITCHANGE);
    }
    void chooseCategory(const std::u16string& category) const {
        // The exact search keeps a category from matching a longer one that starts with it; -1
        // searches from the top. A miss gives LB_ERR, which is negative.
        const LRESULT index = SendMessageW(control(kIdCategoryList), LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(wide(category)));
        ASSERT_GE(index, 0) << toUtf8(category);
        SendMessageW(control(kIdCategoryList), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        command(kIdCategoryList, LBN_SELCHANGE);
    }
    // CB_SETCURSEL does not notify the parent, hence the CBN_SELCHANGE sent after it.
    void chooseSort(int item) const {
        SendMessageW(control(kIdSort), CB_SETCURSEL, static_cast<WPARAM>(item), 0);
        command(kIdSort, CBN_SELCHANGE);
    }

    // The names in the list, top to bottom.
    std::vector<std::u16string> rowNames() const {
        std::vector<std::u16string> names;
        for (int row = 0; row < listRowCount(kIdFavoritesList); ++row) names.push_back(listText(kIdFavoritesList, row, 1));
        return names;
    }
    // Names may repeat across categories; the topmost row wins. Gives -1 when the name is not
    // listed.
    int rowOf(const std::u16string& name) const {
        const std::vector<std::u16string> names = rowNames();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) return static_cast<int>(i);
        }
        return -1;
    }
    int selectedRow() const {
        // Starting from -1 includes row 0 in the search; the result is -1 when nothing is
        // selected.
        return static_cast<int>(SendMessageW(control(kIdFavoritesList), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }
    std::u16string selectedName() const {
        const int row = selectedRow();
        return row < 0 ? u"" : listText(kIdFavoritesList, row, 1);
    }
    // A click on a row: the list selects it and tells the window.
    void clickRow(const std::u16string& name) const {
        const int row = rowOf(name);
        ASSERT_GE(row, 0) << toUtf8(name);
        LVITEMW item{};
        item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(control(kIdFavoritesList), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    }
    bool readOnly(int id) const { return (GetWindowLongPtrW(control(id), GWL_STYLE) & ES_READONLY) != 0; }
    std::u16string tabCaption() const {
        wchar_t buffer[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = buffer;
        item.cchTextMax = 64;
        SendMessageW(GetDlgItem(mainWindowHandle(), 130), TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
        return fromWide(buffer);
    }
    std::vector<std::u16string> listBoxItems(int id) const {
        std::vector<std::u16string> items;
        // Every id but the category list is taken for a combo box, since the two control classes
        // answer different messages.
        const bool combo = id != kIdCategoryList;
        const LRESULT count = SendMessageW(control(id), combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // Neither message takes a buffer size, so an item must stay under 256 units with its
            // terminator.
            wchar_t buffer[256] = {};
            SendMessageW(control(id), combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
            items.push_back(fromWide(buffer));
        }
        return items;
    }

    TempDir dir;
    // Both pointers are null until start() has run, and the fixture does not own what they point
    // to.
    MainWindowState* state = nullptr;
    FavoritesPage* page = nullptr;
    std::vector<AskedQuestion> asked;
    std::deque<int> answers;
    std::vector<RecordedCopy> copies;
};

}  // namespace viewer::test
