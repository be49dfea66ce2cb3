#include "metadata/file_view.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

#include "metadata/file_bytes_messages.h"
#include "metadata/file_descriptor.h"

namespace viewer {

namespace {

// A mapped file that shrinks while it is read raises SIGBUS at the first page
// past its new end. The handler puts a page of zeros there and marks the view
// torn, so the read ends with the read-failure message instead of the process.
// Views are registered in fixed slots the handler can scan without locking;
// when every slot is taken the file is read into a buffer instead.
struct GuardSlot {
    std::atomic<bool> used{false};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> torn{false};
};

constexpr std::size_t kGuardSlots = 256;
GuardSlot gSlots[kGuardSlots];
struct sigaction gPreviousBusHandler {};
std::uintptr_t gPageBytes = 4096;

void onBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardSlot& slot : gSlots) {
        const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= slot.end.load(std::memory_order_acquire)) continue;
        void* page = reinterpret_cast<void*>(address & ~(gPageBytes - 1));
        if (::mmap(page, gPageBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            slot.torn.store(true, std::memory_order_release);
            return;
        }
    }
    // Not a guarded view: whoever handled the signal before (a sanitizer), or
    // the default action once the faulting access runs again.
    if (gPreviousBusHandler.sa_flags & SA_SIGINFO) {
        gPreviousBusHandler.sa_sigaction(signal, info, context);
    } else if (gPreviousBusHandler.sa_handler != SIG_DFL && gPreviousBusHandler.sa_handler != SIG_IGN) {
        gPreviousBusHandler.sa_handler(signal);
    } else {
        ::signal(SIGBUS, SIG_DFL);
    }
}

bool installBusHandler() {
    static const bool installed = [] {
        gPageBytes = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &gPreviousBusHandler) == 0;
    }();
    return installed;
}

GuardSlot* claimSlot() {
    for (GuardSlot& slot : gSlots) {
        if (!slot.used.exchange(true, std::memory_order_acq_rel)) return &slot;
    }
    return nullptr;
}

}  // namespace

struct FileView::Mapping {
    void* address = nullptr;
    std::size_t bytes = 0;
    GuardSlot* slot = nullptr;

    ~Mapping() {
        slot->begin.store(0, std::memory_order_release);
        ::munmap(address, bytes);
        slot->torn.store(false, std::memory_order_relaxed);
        slot->used.store(false, std::memory_order_release);
    }
};

FileView::FileView(FileView&&) noexcept = default;
FileView& FileView::operator=(FileView&&) noexcept = default;
FileView::~FileView() = default;

bool FileView::intact() const { return !mapping_ || !mapping_->slot->torn.load(std::memory_order_acquire); }

FileView openFileView(std::u16string_view path, std::size_t limit, std::size_t mapFromBytes) {
    // UTF-16 to the platform's narrow form (UTF-8). A text with no UTF-8 form
    // (an unpaired surrogate) names no file here.
    std::filesystem::path nativePath;
    try {
        nativePath = std::filesystem::path(std::u16string(path.begin(), path.end()));
    } catch (const std::filesystem::filesystem_error&) {
        throw std::runtime_error(kFileCannotOpenMessage);
    }
    // O_NONBLOCK: a named pipe given as a file must not wait for a writer; it
    // then fails the size query below like any file that cannot be positioned.
    FileDescriptor file(::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) throw std::runtime_error(kFileCannotOpenMessage);
    struct stat status {};
    if (::fstat(file.get(), &status) == 0 && S_ISDIR(status.st_mode)) throw std::runtime_error(kFileCannotOpenMessage);
    const off_t end = ::lseek(file.get(), 0, SEEK_END);
    if (end < 0) throw std::runtime_error(kFileCannotOpenMessage);
    if (static_cast<std::uintmax_t>(end) > limit) throw std::runtime_error(kFileTooLargeMessage);
    const auto size = static_cast<std::size_t>(end);

    FileView view;
    view.size_ = size;
    if (size == 0) return view;

    if (size >= mapFromBytes && S_ISREG(status.st_mode) && installBusHandler()) {
        if (GuardSlot* slot = claimSlot()) {
            void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
            if (address != MAP_FAILED) {
                view.mapping_ = std::make_unique<FileView::Mapping>();
                view.mapping_->address = address;
                view.mapping_->bytes = size;
                view.mapping_->slot = slot;
                slot->end.store(reinterpret_cast<std::uintptr_t>(address) + size, std::memory_order_relaxed);
                slot->begin.store(reinterpret_cast<std::uintptr_t>(address), std::memory_order_release);
                view.data_ = static_cast<const std::uint8_t*>(address);
                return view;
            }
            slot->used.store(false, std::memory_order_release);
        }
    }

    // Not zero-filled first: every byte is overwritten by the read or the
    // view is not returned.
    view.buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(file.get(), view.buffer_.get() + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw std::runtime_error(kFileReadFailedMessage);
        done += static_cast<std::size_t>(got);
    }
    view.data_ = view.buffer_.get();
    return view;
}

}  // namespace viewer
