#include <windows.h>

#include <shellapi.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <stdexcept>

#include "favorites/favorite_path.h"
#include "favorites/favorite_save.h"
#include "favorites/recycle_bin.h"
#include "favorites/win32_files.h"

namespace viewer {

namespace {

using Microsoft::WRL::ComPtr;

// No confirmation and no error dialog from the shell (the editor has asked,
// and errors are ours to show), and the file goes to the recycle bin. On a
// volume without a recycle bin the shell would delete it for good under
// FOF_NOCONFIRMATION alone; FOF_WANTNUKEWARNING makes it ask first, so a
// favorite is never destroyed without the user's word.
constexpr DWORD kRecycleFlags =
    FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOERRORUI | FOF_WANTNUKEWARNING | FOFX_RECYCLEONDELETE;
static_assert(kRecycleFlags == 0x84450);

enum class ShellResult { Done, Failed, Aborted, NotImplemented };

ShellResult recycleWithFileOperation(const std::u16string& path, HWND ownerWindow, const FileOperationFactory& createOperation) {
    ComPtr<IFileOperation> operation;
    HRESULT hr = createOperation(operation.ReleaseAndGetAddressOf());
    ComPtr<IShellItem> item;
    if (SUCCEEDED(hr)) hr = SHCreateItemFromParsingName(wide(path), nullptr, IID_PPV_ARGS(&item));
    if (SUCCEEDED(hr)) hr = operation->SetOwnerWindow(ownerWindow);
    if (SUCCEEDED(hr)) hr = operation->SetOperationFlags(kRecycleFlags);
    if (SUCCEEDED(hr)) hr = operation->DeleteItem(item.Get(), nullptr);
    if (SUCCEEDED(hr)) hr = operation->PerformOperations();
    // Wine's IFileOperation is a stub that answers E_NOTIMPL to every call
    // that matters; nothing has been queued or run when it does.
    if (hr == E_NOTIMPL) return ShellResult::NotImplemented;
    if (FAILED(hr)) return ShellResult::Failed;
    BOOL aborted = FALSE;
    if (FAILED(operation->GetAnyOperationsAborted(&aborted)) || aborted) return ShellResult::Aborted;
    return ShellResult::Done;
}

// The older shell call with the same meaning, for shells without a working
// IFileOperation. Wine implements it by moving the file to the desktop's trash.
// When the trash cannot take the file, Wine deletes it for good under
// FOF_NOCONFIRMATION alone; FOF_WANTNUKEWARNING makes it ask first, so a
// favorite is never destroyed without the user's word.
ShellResult recycleWithFileOperationW(const std::u16string& path, HWND ownerWindow) {
    std::u16string from = path;
    from += u'\0';  // pFrom is a list ending in an empty entry
    SHFILEOPSTRUCTW operation{};
    operation.hwnd = ownerWindow;
    operation.wFunc = FO_DELETE;
    operation.pFrom = wide(from);
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT | FOF_WANTNUKEWARNING;
    if (SHFileOperationW(&operation) != 0) return ShellResult::Failed;
    if (operation.fAnyOperationsAborted) return ShellResult::Aborted;
    // Wine decides once per process whether its trash is usable; when the
    // trash stops taking files after that, the call answers success and
    // leaves the file where it was. A file still in place was not moved.
    if (GetFileAttributesW(wide(path)) != INVALID_FILE_ATTRIBUTES) return ShellResult::Failed;
    return ShellResult::Done;
}

}  // namespace

void moveFavoriteToRecycleBin(std::u16string_view root, const Favorite& favorite, HWND ownerWindow) {
    moveFavoriteToRecycleBin(root, favorite, ownerWindow, [](IFileOperation** operation) {
        return CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(operation));
    });
}

void moveFavoriteToRecycleBin(std::u16string_view root, const Favorite& favorite, HWND ownerWindow,
                              const FileOperationFactory& createOperation) {
    if (favorite.isOldTemplate || !favorite.loadError.empty()) throw std::runtime_error(kCannotDeleteMessage);
    checkFavoritePath(root, favorite.path);

    ShellResult result = recycleWithFileOperation(favorite.path, ownerWindow, createOperation);
    if (result == ShellResult::NotImplemented) result = recycleWithFileOperationW(favorite.path, ownerWindow);
    if (result == ShellResult::Failed || result == ShellResult::NotImplemented) throw std::runtime_error(kRecycleFailedMessage);
    if (result == ShellResult::Aborted) throw std::runtime_error(kRecycleAbortedMessage);
}

}  // namespace viewer
