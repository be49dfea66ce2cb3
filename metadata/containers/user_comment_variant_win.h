// The value the Windows imaging component returns for a UserComment query,
// turned into a text.
#pragma once

#include <optional>
#include <string>

#include <windows.h>
#include <propidl.h>

namespace viewer {

// Raw bytes (VT_VECTOR | VT_UI1, VT_BLOB) are decoded by their character-code
// prefix; strings (VT_LPWSTR, VT_LPSTR) are taken as they are, even when empty.
// Any other type, a null pointer or a value over 4 MiB gives no text.
std::optional<std::u16string> userCommentFromVariant(const PROPVARIANT& value);

}  // namespace viewer
