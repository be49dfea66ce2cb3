// The program's arguments: two folder options and one image path.
#pragma once

#include <string>
#include <vector>

namespace viewer {

struct CommandLine {
    std::u16string templatesDir;  // empty when the option was not given
    std::u16string favoritesDir;
    bool favoritesDirFromOption = false;
    std::u16string imagePath;     // absolute; empty when none was given
};

// args[0] is the program. The first argument that is not a complete option
// becomes the image path; later ones are ignored. Every path is made absolute
// against the current directory, so a path handed to another copy still names
// the same file. An argument the system cannot make absolute (an empty one) is
// skipped.
CommandLine parseCommandLine(const std::vector<std::u16string>& args);

// The arguments of this process (CommandLineToArgvW of GetCommandLineW).
std::vector<std::u16string> processArguments();

// GetFullPathNameW: "." and ".." folded, the file need not exist; empty on failure.
std::u16string absolutePath(const std::u16string& path);

}  // namespace viewer
