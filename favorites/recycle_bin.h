// The recycle-bin move with the shell's file-operation object handed in: the
// program creates the real one (CoCreateInstance of CLSID_FileOperation); a
// test hands in a stand-in that behaves like a volume of its choice. Windows
// build only.
#pragma once

#include <windows.h>

#include <shobjidl.h>

#include <functional>
#include <string_view>

#include "favorites/favorite.h"

namespace viewer {

// Fills `operation` with a new object the caller then owns, or fails.
using FileOperationFactory = std::function<HRESULT(IFileOperation** operation)>;

// moveFavoriteToRecycleBin (favorite_save.h) with its file-operation object
// made by `createOperation`.
void moveFavoriteToRecycleBin(std::u16string_view root, const Favorite& favorite, HWND ownerWindow,
                              const FileOperationFactory& createOperation);

}  // namespace viewer
