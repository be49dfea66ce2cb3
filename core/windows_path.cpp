#include "core/windows_path.h"

#include "core/ascii_case.h"

namespace viewer {

bool isPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

std::size_t windowsRootNameLength(std::u16string_view text) {
    const std::size_t n = text.size();
    if (n >= 2 && isAsciiLetter(text[0]) && text[1] == u':') return 2;
    if (n == 0 || !isPathSeparator(text[0])) return 0;
    if (n >= 4 && isPathSeparator(text[3]) && (n == 4 || !isPathSeparator(text[4])) &&
        ((isPathSeparator(text[1]) && (text[2] == u'?' || text[2] == u'.')) || (text[1] == u'?' && text[2] == u'?'))) {
        return 3;
    }
    if (n >= 3 && isPathSeparator(text[1]) && !isPathSeparator(text[2])) {
        std::size_t end = 2;
        while (end < n && !isPathSeparator(text[end])) ++end;
        return end;
    }
    return 0;
}

std::u16string pathFileName(std::u16string_view text) {
    const std::u16string_view afterRoot = text.substr(windowsRootNameLength(text));
    const std::size_t cut = afterRoot.find_last_of(u"\\/");
    return std::u16string(cut == std::u16string_view::npos ? afterRoot : afterRoot.substr(cut + 1));
}

std::u16string joinWindowsPath(std::u16string_view folder, std::u16string_view name) {
    std::u16string joined(folder);
    const bool bareDrive = folder.size() == 2 && isAsciiLetter(folder[0]) && folder[1] == u':';
    if (!joined.empty() && !isPathSeparator(joined.back()) && !bareDrive) joined += u'\\';
    joined += name;
    return joined;
}

}  // namespace viewer
