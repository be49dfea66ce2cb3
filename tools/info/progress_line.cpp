/*
 * Each count becomes a whole line starting with "\r", so it overwrites the one before; both kinds
 * of count share one throttle and one remembered width, which erase() uses to blank the line.
 */
#include "tools/info/progress_line.h"

#include <algorithm>
#include <string>

namespace viewer {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

ProgressLine::ProgressLine(std::function<void(std::string_view)> err, bool errIsTerminal)
    : err_(std::move(err)), terminal_(errIsTerminal), start_(std::chrono::steady_clock::now()) {}

void ProgressLine::show(std::size_t done, std::size_t total) {
    if (!terminal_ || total <= kProgressMinFiles) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The average since construction, not the current speed; 0 when no time has passed, to avoid
    // dividing by zero.
    const auto rate = static_cast<unsigned long long>(seconds > 0 ? static_cast<double>(done) / seconds : 0);
    draw("\rtarnwick-info: " + std::to_string(done) + "/" + std::to_string(total) + " files, " + std::to_string(rate) + " files/s",
         done == total);
}

void ProgressLine::showRemoved(std::size_t done, std::size_t total) {
    if (!terminal_ || total <= kProgressMinFiles) return;
    draw("\rtarnwick-info: removed " + std::to_string(done) + "/" + std::to_string(total) + " images", done == total);
}

void ProgressLine::draw(std::string line, bool last) {
    const auto now = std::chrono::steady_clock::now();
    // A width of 0 means nothing is on screen, so the first draw, also after erase(), ignores the
    // interval.
    if (shownWidth_ != 0 && now - lastDraw_ < kRedrawInterval && !last) return;
    lastDraw_ = now;
    // Leaves out the "\r", which takes no column; the text is ASCII, so bytes equal columns.
    const std::size_t width = line.size() - 1;
    if (width < shownWidth_) line.append(shownWidth_ - width, ' ');  // over the longer line before
    err_(line);
    shownWidth_ = std::max(width, shownWidth_);
}

void ProgressLine::erase() {
    if (shownWidth_ == 0) return;
    // For a width of 40: "\r", 40 spaces, "\r", which leaves the cursor at column 0.
    std::string blank(shownWidth_ + 2, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    err_(blank);
    shownWidth_ = 0;
}

}  // namespace viewer
