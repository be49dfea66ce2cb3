/*
 * Reads the first path out of a drop handle, with DropHandle's destructor ending the drop.
 */
#include "app/dropped_files.h"

#include <vector>

#include "core/win_text.h"

namespace viewer {
namespace {

// DragQueryFileW buffer: the longest path the system accepts.
constexpr UINT kDropPathUnits = 32768;

struct DropHandle {
    HDROP drop;
    explicit DropHandle(HDROP handle) : drop(handle) {}
    DropHandle(const DropHandle&) = delete;
    DropHandle& operator=(const DropHandle&) = delete;
    ~DropHandle() {
        if (drop) DragFinish(drop);
    }
};

}  // namespace

std::u16string takeFirstDroppedPath(HDROP handle) {
    // Built before the buffer, so a failed allocation still reaches DragFinish.
    const DropHandle drop(handle);
    std::vector<wchar_t> buffer(kDropPathUnits, L'\0');
    // The returned length leaves out the terminating zero; 0 means no path was copied.
    const UINT length = DragQueryFileW(drop.drop, 0, buffer.data(), kDropPathUnits);
    return length > 0 ? fromWide(buffer.data(), length) : std::u16string();
}

}  // namespace viewer
