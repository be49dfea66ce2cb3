// Runs of identical headers, as a file packed with tiny chunks or segments
// holds them: once one chunk nobody reads is followed by another with the
// same header (so the same kind and length), the walk compares the headers
// that follow at the same stride eight at a time, with no load waiting on the
// length before it, and steps over the run at once.
#pragma once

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

}  // namespace viewer
