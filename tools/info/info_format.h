// What tarnwick-info prints for one file: a JSON Lines record or a readable
// block. Everything shown comes from the metadata and views libraries; this
// file only lays it out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "metadata/image_metadata.h"

namespace viewer {

struct FileReport {
    std::u16string path;                 // as given on the command line
    std::optional<std::u16string> error; // the user-facing message when reading failed
    ImageMetadata meta;                  // empty when reading failed
};

// A quoted JSON string in UTF-8. Code units below U+0020 are escaped, and so is
// every surrogate that is not half of a valid pair, so the exact UTF-16 text
// survives a round trip even when it is not well-formed.
std::string jsonString(std::u16string_view text);

// UTF-8 for a terminal, on one line: a line feed is shown as "\n", CR as
// "\r", the other C0 controls but tab and DEL as "\xNN", the C1 controls as
// "\u00NN", an unpaired surrogate as U+FFFD. Backslashes stay as they are.
std::string terminalLine(std::u16string_view text);

// One line: {"path", "error", "texts", "info", "fullText", "promptSources", "keySettings", "details"} and "\n".
std::string formatJsonLine(const FileReport& report);

// The path line and indented lines below it, ending with an empty line. Texts
// are shown as terminalLine shows them, except that a line feed inside a value
// starts an indented continuation line.
std::string formatPlainBlock(const FileReport& report);

}  // namespace viewer
