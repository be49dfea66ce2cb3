#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "archive/image_read.h"
#include "archive/win_file_stamp.h"
#include "core/file_reader.h"

namespace viewer {
namespace {

// ReadFile takes a 32-bit count; files are read in pieces of this size.
constexpr DWORD kReadPiece = 64 * 1024 * 1024;

}  // namespace

ImageBytes readImageBytes(const std::string& path, std::size_t limit) {
    const UniqueHandle file = openForStamp(path, GENERIC_READ);
    if (!file) throw std::runtime_error(kFileCannotOpenMessage);
    BY_HANDLE_FILE_INFORMATION before{};
    if (!GetFileInformationByHandle(file.get(), &before) || (before.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw std::runtime_error(kFileCannotOpenMessage);
    }
    ImageBytes out;
    out.stamp = stampOf(before);
    if (out.stamp.size < 0 || static_cast<std::uint64_t>(out.stamp.size) > limit) throw std::runtime_error(kFileTooLargeMessage);
    out.bytes.resize(static_cast<std::size_t>(out.stamp.size));
    std::size_t done = 0;
    while (done < out.bytes.size()) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.bytes.size() - done, kReadPiece));
        if (!ReadFile(file.get(), out.bytes.data() + done, want, &got, nullptr) || got == 0) {
            throw std::runtime_error(kFileReadFailedMessage);
        }
        done += got;
    }
    BY_HANDLE_FILE_INFORMATION after{};
    const FileStamp now = GetFileInformationByHandle(file.get(), &after) ? stampOf(after) : FileStamp{-1, -1};
    out.steady = now.size == out.stamp.size && now.mtime == out.stamp.mtime;
    return out;
}

}  // namespace viewer
