#include "app/text_file.h"

#include <windows.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "app/info_texts.h"
#include "core/text.h"
#include "favorites/favorite_path.h"
#include "metadata/ascii_case.h"

namespace viewer {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

bool isTxt(std::u16string_view path) {
    return equalsIgnoringAsciiCase(fileExtension(path), u".txt");
}

}  // namespace

void writeTextFile(std::u16string_view target, std::u16string_view imagePath, std::u16string_view text) {
    if (!imagePath.empty() && isSameFile(target, imagePath)) throw std::runtime_error(kSameAsImageMessage);
    if (!isTxt(target)) throw std::runtime_error(kNotTxtMessage);
    const std::string bytes = toUtf8(text);
    if (bytes.size() > std::numeric_limits<DWORD>::max()) throw std::runtime_error(kWriteFailedMessage);

    const std::u16string path(target);
    UniqueHandle file(CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        throw std::runtime_error(kCannotCreateMessage);
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    file.reset();
    if (!ok || written != bytes.size()) throw std::runtime_error(kWriteFailedMessage);
}

}  // namespace viewer
