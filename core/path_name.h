// A file name as the system gives it, carried unchanged from the command line
// or the folder listing to the open, and the form it is printed in.
#pragma once

#include <string>
#include <string_view>

namespace viewer {

#ifdef _WIN32
// UTF-16, as the wide command line and FindFirstFileW give names.
using PathName = std::u16string;
#else
// Bytes: a POSIX name is any bytes but "/" and NUL, UTF-8 or not. Converting
// it to text and back would make two names of one (\xe9 and é).
using PathName = std::string;
#endif
using PathView = std::basic_string_view<PathName::value_type>;

// What is printed for a name: on POSIX its UTF-8 read as text, each byte that
// is not part of a valid UTF-8 sequence shown as U+FFFD; on Windows the name.
std::u16string displayPath(PathView path);

// `name` inside `folder`, with the platform's separator unless `folder`
// already ends with one.
PathName joinPath(PathView folder, PathView name);

// Whether an argument is exactly the ASCII text `ascii` (an option's name).
bool isAscii(PathView text, std::string_view ascii);

}  // namespace viewer
