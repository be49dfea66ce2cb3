// The lexical Windows path rules shared by the settings, the favorites library
// and the window's file-name line.
#include "core/windows_path.h"

#include <gtest/gtest.h>

#include <string>

namespace viewer {
namespace {

std::string show(std::u16string_view text) { return std::string(text.begin(), text.end()); }

TEST(JoinWindowsPath, AddsOneBackslashExceptAfterASeparatorOrABareDrive) {
    struct Case {
        std::u16string folder;
        std::u16string name;
        std::u16string want;
    };
    const Case cases[] = {
        {u"C:\\data", u"templates", u"C:\\data\\templates"},
        {u"C:\\data\\", u"templates", u"C:\\data\\templates"},
        {u"C:/fav/", u"x", u"C:/fav/x"},
        {u"C:\\", u"x", u"C:\\x"},
        // A bare drive names the drive's current folder; a backslash would
        // change the path to the root of the drive.
        {u"C:", u"x", u"C:x"},
        {u"z:", u"x", u"z:x"},
        {u"1:", u"x", u"1:\\x"},  // not a drive letter
        {u"\\\\server\\share", u"x", u"\\\\server\\share\\x"},
        {u"\\\\server\\share\\", u"x", u"\\\\server\\share\\x"},
        {u"\\\\?\\C:\\data", u"x", u"\\\\?\\C:\\data\\x"},
        {u"relative", u"x", u"relative\\x"},
        {u"", u"x", u"x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(joinWindowsPath(c.folder, c.name), c.want) << show(c.folder) << " + " << show(c.name);
    }
}

TEST(PathFileName, IsTheTextAfterTheLastSeparatorOrRootName) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"C:\\a\\x.y.json", u"x.y.json"},
        {u"a/b.JSON", u"b.JSON"},
        {u"C:\\a/b\\c.png", u"c.png"},
        {u"C:\\fav\\.json", u".json"},
        {u"C:\\fav\\..json", u"..json"},
        {u"memo.json.tmp-12-3", u"memo.json.tmp-12-3"},
        {u"C:x.txt", u"x.txt"},
        {u"noext", u"noext"},
        {u"a\\..", u".."},
        {u"\\\\server\\share\\image.png", u"image.png"},
        {u"\\\\server\\share", u"share"},
        {u"\\\\?\\C:\\a\\image.png", u"image.png"},
        // Nothing after the last separator, or nothing after the root.
        {u"a\\b\\", u""},
        {u"C:\\", u""},
        {u"C:", u""},
        {u"\\\\server", u""},
        {u"", u""},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(pathFileName(text), want) << show(text);
    }
}

}  // namespace
}  // namespace viewer
