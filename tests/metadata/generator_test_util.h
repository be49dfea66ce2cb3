// Shared helpers of the generator parser tests: UTF-8 literals in, UTF-8 out,
// so that failures print readably.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text.h"
#include "metadata/image_metadata.h"

namespace viewer::test {

using Settings = std::vector<std::pair<std::string, std::string>>;

inline std::u16string wide(std::string_view utf8) {
    return toWide(utf8);
}

inline std::string narrow(std::u16string_view text) {
    return toUtf8(text);
}

inline Settings settingsOf(const GenerationInfo& info) {
    Settings out;
    for (const SettingEntry& e : info.settings) out.emplace_back(narrow(e.key), narrow(e.value));
    return out;
}

}  // namespace viewer::test
