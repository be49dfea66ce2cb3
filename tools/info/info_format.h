// What tarnwick-info prints for one file: a JSON Lines record or a readable
// block. Everything shown comes from the metadata and views libraries; this
// file only lays it out.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/units.h"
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

// Receives a record written in pieces, in order: each about
// kRecordPieceBytes (one text run's escapes more at most) and the last one
// shorter. A record of a 4 Mi-unit text is over 100 MB as JSON; in pieces it
// never has to be held whole.
using WriteRecordPiece = std::function<void(std::string_view)>;
inline constexpr std::size_t kRecordPieceBytes = 64 * 1024;

// One line: {"path", "error", "texts", "info", "fullText", "promptSources", "keySettings", "details"} and "\n".
std::string formatJsonLine(const FileReport& report);

// The path line and indented lines below it, ending with an empty line. Texts
// are shown as terminalLine shows them, except that a line feed inside a value
// starts an indented continuation line.
std::string formatPlainBlock(const FileReport& report);

// The same texts handed to `write` in pieces. Everything derived from the
// metadata is made before the first piece, so a failure to make it (out of
// memory) comes before any output. What is derived is charged to the
// thread's work (core/work_meter.h); the pieces are the writer's to count.
void writeJsonLine(const FileReport& report, const WriteRecordPiece& write);
void writePlainBlock(const FileReport& report, const WriteRecordPiece& write);

}  // namespace viewer
