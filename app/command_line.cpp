/*
 * Turns the process's command line into folder and image paths. processArguments splits the raw
 * line into UTF-16 strings, and parseCommandLine walks them once, passing each path through
 * absolutePath, whose empty result stands for a path that could not be resolved.
 */
#include "app/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "core/win_text.h"

namespace viewer {
namespace {

constexpr std::u16string_view kTemplatesOption = u"--templates-dir";
constexpr std::u16string_view kFavoritesOption = u"--favorites-dir";

// CommandLineToArgvW returns the pointer array and its strings in one block, so a single LocalFree
// releases both.
struct LocalFreeDeleter {
    void operator()(LPWSTR* p) const { LocalFree(p); }
};

}  // namespace

std::u16string absolutePath(const std::u16string& path) {
    if (path.empty()) return {};
    DWORD size = GetFullPathNameW(wide(path), 0, nullptr, nullptr);
    if (size == 0) return {};
    std::wstring buffer(size, L'\0');
    const DWORD length = GetFullPathNameW(wide(path), size, buffer.data(), nullptr);
    // The sizing call counts the terminating zero and this one does not: for C:\a they return 5
    // and 4. A length that reaches size means the result no longer fitted, as when the current
    // directory changed between the calls.
    if (length == 0 || length >= size) return {};
    return fromWide(buffer.c_str(), length);
}

CommandLine parseCommandLine(const std::vector<std::u16string>& args) {
    CommandLine result;
    bool haveImage = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::u16string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == kTemplatesOption && hasValue) {
            result.templatesDir = absolutePath(args[++i]);
        } else if (arg == kFavoritesOption && hasValue) {
            result.favoritesDir = absolutePath(args[++i]);
            result.favoritesDirFromOption = !result.favoritesDir.empty();
        } else if (!haveImage) {
            result.imagePath = absolutePath(arg);
            haveImage = !result.imagePath.empty();
        }
    }
    return result;
}

std::vector<std::u16string> processArguments() {
    int count = 0;
    std::unique_ptr<LPWSTR, LocalFreeDeleter> argv(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::u16string> args;
    if (!argv) return args;
    for (int i = 0; i < count; ++i) args.push_back(fromWide(argv.get()[i]));
    return args;
}

}  // namespace viewer
