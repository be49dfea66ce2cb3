// Runs of identical headers, as a file packed with tiny chunks or segments
// holds them: once one chunk nobody reads is followed by another with the
// same header (so the same kind and length), the walk compares the headers
// that follow at the same stride eight at a time, with no load waiting on the
// length before it, and steps over the run at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace viewer {

// The first sizeof(Word) bytes at `p` as one word, to be compared, not read.
template <class Word>
Word headerWord(const std::uint8_t* p) {
    Word word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The frames of `stride` bytes (header, data and whatever follows it) from
// `p` on whose first sizeof(Word) bytes equal `header`, counting only frames
// that lie wholly within the `left` bytes from `p`. stride >= sizeof(Word).
// A walk asks only where the next header is the same as the last: elsewhere
// the question would cost more than it saves.
template <class Word>
std::size_t repeatedHeaders(const std::uint8_t* p, std::size_t left, std::size_t stride, Word header) {
    constexpr std::size_t kBlock = 8;
    const std::size_t block = kBlock * stride;
    std::size_t n = 0;
    while (left >= block) {
        bool same = true;
        for (std::size_t i = 0; i < kBlock; ++i) same &= headerWord<Word>(p + i * stride) == header;
        if (!same) break;
        n += kBlock;
        p += block;
        left -= block;
    }
    while (left >= stride && headerWord<Word>(p) == header) {
        ++n;
        p += stride;
        left -= stride;
    }
    return n;
}

// Where a walk over a view of `size` bytes from its start stops, stepping
// over one chunk nobody wants at a time with `step(pos)` (false where it
// cannot: anything else is there, or the chunk does not lie wholly in the
// view). Each chunk's place depends on the length before it, so one walk
// waits a load per chunk; here four walks go in step, three of them from
// guessed places (the first `isStart(at)` within a few bytes of a quarter, a
// half and three quarters in), and a walk that lands exactly on the next
// one's start hands on to it: where it does, that start was a chunk's, and
// so is all that walk found. The walks go only while the one known to be
// right goes, so a wrong guess costs at most as many steps as that one
// takes, and the result is always where one walk from the start stops (or
// an earlier place such a walk passes).
template <class Step, class IsStart>
std::size_t splitWalk(std::size_t size, Step step, IsStart isStart) {
    constexpr std::size_t kWalks = 4;
    constexpr std::size_t kGuessBytes = 64;  // looked through for a start past each quarter
    std::array<std::size_t, kWalks + 1> start{};
    for (std::size_t k = 1; k < kWalks; ++k) {
        std::size_t at = size / kWalks * k;
        if (at < start[k - 1]) at = start[k - 1];
        const std::size_t until = size - at < kGuessBytes ? size : at + kGuessBytes;
        while (at < until && !isStart(at)) ++at;
        start[k] = at < until ? at : size;
    }
    start[kWalks] = size;
    for (std::size_t k = 1; k < kWalks; ++k) {
        if (start[k] < start[k - 1]) start[k] = start[k - 1];
    }
    std::array<std::size_t, kWalks> pos{};
    std::array<bool, kWalks> stopped{};
    for (std::size_t k = 0; k < kWalks; ++k) pos[k] = start[k];
    std::size_t known = 0;  // the walk known to have started at a chunk
    for (;;) {
        // Hand on while the known walk has landed on the next one's start.
        while (known + 1 < kWalks && !stopped[known] && pos[known] == start[known + 1]) ++known;
        if (stopped[known] || pos[known] >= start[known + 1]) return pos[known];
        for (std::size_t k = known; k < kWalks; ++k) {
            if (!stopped[k] && pos[k] < start[k + 1]) stopped[k] = !step(pos[k]);
        }
    }
}

// Views shorter than this are walked one chunk after another, and a walk
// starts the four-walk form only after so many chunks in a row that nobody
// wanted: where wanted chunks are close together it would not pay.
inline constexpr std::size_t kSplitWalkBytes = 4096;
inline constexpr int kSplitWalkAfter = 32;

}  // namespace viewer
