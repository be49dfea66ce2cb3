#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/unique_handle.h"
#include "core/win_text.h"
#include "metadata/file_bytes.h"
#include "metadata/file_bytes_messages.h"

namespace viewer {

// CreateFileW and ReadFile directly: a C runtime stream adds its own buffer,
// lock and seeks to every file. All sharing is allowed, so a generator still
// writing the file, or a program that moves it, is not locked out.
std::vector<std::uint8_t> readFileBytes(std::u16string_view path, std::size_t limit) {
    const std::u16string terminated(path);
    const UniqueHandle file(CreateFileW(wide(terminated), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) throw std::runtime_error(kFileCannotOpenMessage);

    // The size is the position at the end, as for a stream opened at its end.
    LARGE_INTEGER end{};
    if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, &end, FILE_END)) throw std::runtime_error(kFileCannotOpenMessage);
    if (end.QuadPart < 0 || static_cast<unsigned long long>(end.QuadPart) > limit) {
        throw std::runtime_error(kFileTooLargeMessage);
    }
    const auto size = static_cast<std::size_t>(end.QuadPart);

    std::vector<std::uint8_t> bytes(size);
    if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) throw std::runtime_error(kFileReadFailedMessage);
    std::size_t done = 0;
    while (done < size) {
        // One request normally; ReadFile counts in DWORD, and a short read is retried.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 0x40000000));
        DWORD got = 0;
        if (!ReadFile(file.get(), bytes.data() + done, want, &got, nullptr) || got == 0) {
            throw std::runtime_error(kFileReadFailedMessage);
        }
        done += got;
    }
    return bytes;
}

}  // namespace viewer
