// The lexical Windows path rules shared by the settings, the favorites library
// (its names and link checks) and the window's file-name line.
#include "core/windows_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace viewer {
namespace {

// Only for failure messages: each unit is cut to one char, so text beyond ASCII would not survive.
// The comparisons use the UTF-16 strings themselves.
std::string show(std::u16string_view text) { return std::string(text.begin(), text.end()); }

TEST(JoinWindowsPath, AddsOneBackslashExceptAfterASeparatorOrABareDrive) {
    struct Case {
        std::u16string folder;
        std::u16string name;
        std::u16string want;
    };
    // A separator already at the end is kept as written, so "C:/fav/" keeps its slashes. An empty
    // folder gives the name alone, since a leading backslash would turn a relative name into a
    // rooted one.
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
    // The root name is never part of the file name: "C:x.txt" has no separator, yet the drive is
    // cut off. "\\server" is all root name and gives nothing, while in "\\server\share" the share
    // is an ordinary element and so counts as the name.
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

TEST(ParseWindowsPath, SplitsRootNamesTheWayWindowsDoes) {
    struct Case {
        std::u16string text;
        std::u16string rootName;
        bool rootDirectory;
        std::vector<std::u16string> elements;
    };
    // Slashes in a root name come back as backslashes, but the case of a drive letter is kept.
    // Only the server belongs to the root name; the share is the first element. A separator after
    // the last element adds an empty element, so "a\b\" gives a, b and "", while the one in "C:\"
    // is the root directory and adds none.
    const Case cases[] = {
        {u"C:\\a\\b", u"C:", true, {u"a", u"b"}},
        {u"c:/a//b", u"c:", true, {u"a", u"b"}},
        {u"C:a", u"C:", false, {u"a"}},
        {u"\\\\server\\share\\a", u"\\\\server", true, {u"share", u"a"}},
        {u"//server/share", u"\\\\server", true, {u"share"}},
        {u"\\\\?\\C:\\a", u"\\\\?", true, {u"C:", u"a"}},
        {u"\\\\.\\pipe\\x", u"\\\\.", true, {u"pipe", u"x"}},
        {u"\\a", u"", true, {u"a"}},
        {u"a\\b\\", u"", false, {u"a", u"b", u""}},
        {u"C:\\", u"C:", true, {}},
        {u"", u"", false, {}},
    };
    for (const Case& c : cases) {
        const WindowsPath path = parseWindowsPath(c.text);
        EXPECT_EQ(path.rootName, c.rootName) << show(c.text);
        EXPECT_EQ(path.rootDirectory, c.rootDirectory) << show(c.text);
        EXPECT_EQ(path.elements, c.elements) << show(c.text);
    }
}

TEST(LexicallyNormal, CollapsesDotsAndSeparators) {
    // Each ".." removes the element before it. In "C:\a\b\..\..\..\c" the first two remove b and
    // a, and the third is dropped because nothing lies above the root. Without a root it has to
    // stay: "a\..\.." ends as "..". A path that cancels out completely becomes ".", but empty text
    // stays empty. A final "." or ".." after a remaining name leaves a trailing separator, as in
    // "a\b\.." giving "a\".
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"C:/a//b/./c", u"C:\\a\\b\\c"},
        {u"C:\\a\\..\\b", u"C:\\b"},
        {u"C:\\..\\a", u"C:\\a"},
        {u"C:\\a\\b\\..\\..\\..\\c", u"C:\\c"},
        {u"a\\..", u"."},
        {u"a\\..\\..", u".."},
        {u"..\\a\\..\\..", u"..\\.."},
        {u"a\\b\\", u"a\\b\\"},
        {u"a\\b\\.", u"a\\b\\"},
        {u"a\\b\\..", u"a\\"},
        {u"..\\", u".."},
        {u"\\\\server\\share\\..\\x", u"\\\\server\\x"},
        {u"\\\\?\\C:\\a\\..\\b", u"\\\\?\\C:\\b"},
        {u"C:\\fav\\people\\..\\x.json", u"C:\\fav\\x.json"},
        {u"", u""},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(lexicallyNormal(text), want) << show(text);
    }
}

TEST(LexicallyRelative, IsElementWise) {
    struct Case {
        std::u16string path;
        std::u16string base;
        std::u16string want;
    };
    // Whole elements are compared, so "favorites" does not match "fav": one ".." leaves fav, then
    // the rest of the path follows. Empty text means that no relative path exists, for instance
    // when the root names differ or only one path has a root directory, whereas "." means the same
    // folder. The empty element from a trailing separator in the base adds no "..".
    const Case cases[] = {
        {u"C:\\fav\\x.json", u"C:\\fav", u"x.json"},
        {u"C:\\fav\\p\\x.json", u"C:\\fav", u"p\\x.json"},
        {u"C:\\fav\\x.json", u"C:\\fav\\", u"x.json"},
        {u"C:\\x.json", u"C:\\fav", u"..\\x.json"},
        {u"C:\\favorites\\x.json", u"C:\\fav", u"..\\favorites\\x.json"},
        {u"C:\\fav", u"C:\\fav", u"."},
        {u"C:\\fav\\", u"C:\\fav", u"."},
        {u"D:\\fav\\x.json", u"C:\\fav", u""},
        {u"c:\\fav\\x.json", u"C:\\fav", u""},  // root names compare exactly
        {u"\\fav\\x.json", u"C:\\fav", u""},
        {u"C:fav\\x.json", u"C:\\fav", u""},
        {u"\\\\srv\\share\\fav\\x.json", u"\\\\srv\\share\\fav", u"x.json"},
        {u"a", u"..\\b", u"a"},      // ".." and "b" cancel out
        {u"a", u"..\\..", u""},      // the base climbs above its start
    };
    for (const Case& c : cases) {
        // Both paths are parsed but not normalized first, so dots in the base reach
        // lexicallyRelative: "..\b" counts as -1 + 1 = 0 steps up and leaves "a" unchanged, while
        // "..\.." counts as -2 and gives an empty result.
        const WindowsPath relative = lexicallyRelative(parseWindowsPath(c.path), parseWindowsPath(c.base));
        EXPECT_EQ(formatWindowsPath(relative), c.want) << show(c.path) << " from " << show(c.base);
    }
}

TEST(PathParts, StemAndExtension) {
    struct Case {
        std::u16string text;
        std::u16string stem;
        std::u16string extension;
    };
    // The split is at the last dot of the file name, unless that dot is its first character:
    // ".json" is all stem, but "..json" splits into "." and ".json". The name ".." has no
    // extension either. In each row stem and extension joined give the file name back, with the
    // case unchanged.
    const Case cases[] = {
        {u"C:\\a\\x.y.json", u"x.y", u".json"},
        {u"a/b.JSON", u"b", u".JSON"},
        {u"C:\\fav\\.json", u".json", u""},
        {u"C:\\fav\\..json", u".", u".json"},
        {u"C:x.txt", u"x", u".txt"},
        {u"a\\b\\", u"", u""},
        {u"noext", u"noext", u""},
        {u"a\\..", u"..", u""},
        {u"memo.json.tmp-12-3", u"memo.json", u".tmp-12-3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pathStem(c.text), c.stem) << show(c.text);
        EXPECT_EQ(pathExtension(c.text), c.extension) << show(c.text);
    }
}

}  // namespace
}  // namespace viewer
