#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/unique_handle.h"
#include "core/win_text.h"
#include "metadata/file_bytes_messages.h"
#include "metadata/file_view.h"

namespace viewer {

namespace {

}  // namespace

// A view stays valid after its file and section handles are closed. While it
// exists Windows refuses to shorten the file, so the bytes cannot go away
// under the readers.
struct FileView::Mapping {
    const void* address = nullptr;
    ~Mapping() { UnmapViewOfFile(address); }
};

FileView::FileView(FileView&&) noexcept = default;
FileView& FileView::operator=(FileView&&) noexcept = default;
FileView::~FileView() = default;

bool FileView::intact() const { return true; }

// The same open as readFileBytes: every kind of sharing allowed, so a
// generator still writing the file or a program moving it is not locked out.
FileView openFileView(std::u16string_view path, std::size_t limit, std::size_t mapFromBytes) {
    const std::u16string terminated(path);
    const UniqueHandle file(CreateFileW(wide(terminated), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw std::runtime_error(kFileCannotOpenMessage);

    LARGE_INTEGER end{};
    if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, &end, FILE_END)) throw std::runtime_error(kFileCannotOpenMessage);
    if (end.QuadPart < 0 || static_cast<unsigned long long>(end.QuadPart) > limit) {
        throw std::runtime_error(kFileTooLargeMessage);
    }
    const auto size = static_cast<std::size_t>(end.QuadPart);

    FileView view;
    view.size_ = size;
    if (size == 0) return view;

    if (size >= mapFromBytes) {
        const UniqueHandle section(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
        if (section) {
            if (const void* address = MapViewOfFile(section.get(), FILE_MAP_READ, 0, 0, size)) {
                view.mapping_ = std::make_unique<FileView::Mapping>();
                view.mapping_->address = address;
                view.data_ = static_cast<const std::uint8_t*>(address);
                return view;
            }
        }
    }

    view.buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) throw std::runtime_error(kFileReadFailedMessage);
    std::size_t done = 0;
    while (done < size) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 0x40000000));
        DWORD got = 0;
        if (!ReadFile(file.get(), view.buffer_.get() + done, want, &got, nullptr) || got == 0) {
            throw std::runtime_error(kFileReadFailedMessage);
        }
        done += got;
    }
    view.data_ = view.buffer_.get();
    return view;
}

}  // namespace viewer
