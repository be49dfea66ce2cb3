// The steps of long use, done the way a user does them in the real main
// window: opening a file by drop, the open dialog or the hand-over, opening
// and closing the viewer, and saving, renaming and deleting a favorite on the
// favorites tab. The long-run tests and the long-use benchmark share them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/main_state.h"

namespace viewer::test {

enum class OpenRoute { Drop, OpenDialog, HandOver };
inline constexpr OpenRoute kOpenRoutes[] = {OpenRoute::Drop, OpenRoute::OpenDialog, OpenRoute::HandOver};
const char* routeName(OpenRoute route);

// Installs the open dialog's and the message boxes' answers for its
// lifetime: the dialog chooses what `open` was given, every question is
// answered yes, and any other message box is counted as unexpected.
class UseSteps {
public:
    explicit UseSteps(MainWindowState& state);
    UseSteps(const UseSteps&) = delete;
    UseSteps& operator=(const UseSteps&) = delete;
    ~UseSteps();

    // Opens the file by `route` and waits for its result; false when the
    // window did not take the path or the read did not end.
    bool open(OpenRoute route, const std::u16string& path);
    // The viewer on the image shown, then closed; false when it did not open
    // or left a window behind.
    bool viewerCycle();
    // Favorite operation number `n` on the favorites tab, in turns of three:
    // "＋ 新規" with a name and a prompt, then 保存; a new name, then 保存
    // (the file is renamed); Delete in the list, answered yes (to the
    // recycle bin). False when the files on disk or the status line do not
    // show it done.
    bool favoriteStep(int n);
    // Message boxes that were not a question of the favorites tab.
    const std::vector<std::u16string>& unexpectedBoxes() const { return unexpected_; }

private:
    MainWindowState& state_;
    std::u16string chosen_;
    std::u16string name_;  // of the favorite being worked on
    std::vector<std::u16string> unexpected_;
};

}  // namespace viewer::test
