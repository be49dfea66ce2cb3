// The one progress line of tarnwick-info, for reading and for --index:
// "\rtarnwick-info: done/total files, N files/s" on standard error, redrawn a
// few times a second and erased at the end. Only on a terminal, and only for
// runs of more than kProgressMinFiles files.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace viewer {

// The progress line appears only for runs of more files than this: a smaller
// run is over before the line could be read.
inline constexpr std::size_t kProgressMinFiles = 300;

class ProgressLine {
public:
    // `err` writes UTF-8 to standard error; `errIsTerminal` whether that is a terminal.
    ProgressLine(std::function<void(std::string_view)> err, bool errIsTerminal);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Redraws the line unless it was drawn less than a tenth of a second ago
    // (the last count, done == total, is always drawn).
    void show(std::size_t done, std::size_t total);
    // The same line for images being dropped from the index: "removed done/total images".
    void showRemoved(std::size_t done, std::size_t total);
    // Takes the line away, as before a record on the same terminal or a message.
    void erase();

private:
    void draw(std::string line, bool last);

    std::function<void(std::string_view)> err_;
    bool terminal_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_{};
    std::size_t shownWidth_ = 0;
};

}  // namespace viewer
