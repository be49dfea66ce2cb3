/*
 * Saves a text as a UTF-8 file; the checks and the conversion run before the file is opened,
 * because CREATE_ALWAYS empties an existing file at once and a refusal must leave it as it was.
 */
#include "app/text_file.h"

#include <windows.h>

#include <limits>
#include <stdexcept>

#include "app/info_texts.h"
#include "core/ascii_case.h"
#include "core/text.h"
#include "core/unique_handle.h"
#include "core/win_text.h"
#include "favorites/favorite_path.h"

namespace viewer {

void writeTextFile(std::u16string_view target, std::u16string_view imagePath, std::u16string_view text) {
    if (!imagePath.empty() && isSameFile(target, imagePath)) throw std::runtime_error(kSameAsImageMessage);
    if (!equalsIgnoringAsciiCase(fileExtension(target), u".txt")) throw std::runtime_error(kNotTxtMessage);
    const std::string bytes = toUtf8(text);
    // WriteFile takes its length as a DWORD; a larger size would be cut short by the cast below.
    if (bytes.size() > std::numeric_limits<DWORD>::max()) throw std::runtime_error(kWriteFailedMessage);

    const std::u16string path(target);
    UniqueHandle file(
        CreateFileW(wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw std::runtime_error(kCannotCreateMessage);
    DWORD written = 0;
    const BOOL ok = WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    file.reset();
    if (!ok || written != bytes.size()) throw std::runtime_error(kWriteFailedMessage);
}

}  // namespace viewer
