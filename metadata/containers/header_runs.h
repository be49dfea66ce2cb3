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

// The frames of `stride` bytes (header, data and whatever follows it) from
// `p` on whose first sizeof(Word) bytes equal `header`, counting only frames
// that lie wholly within the `left` bytes from `p`. stride >= sizeof(Word).
template <class Word>
std::size_t repeatedHeaders(const std::uint8_t* p, std::size_t left, std::size_t stride, Word header) {
    constexpr std::size_t kBlock = 8;
    const std::size_t whole = left / stride;
    std::size_t n = 0;
    for (; n + kBlock <= whole; n += kBlock) {
        bool same = true;
        for (std::size_t i = 0; i < kBlock; ++i) {
            Word word;
            std::memcpy(&word, p + (n + i) * stride, sizeof word);
            same &= word == header;
        }
        if (!same) break;
    }
    for (; n < whole; ++n) {
        Word word;
        std::memcpy(&word, p + n * stride, sizeof word);
        if (word != header) break;
    }
    return n;
}

template <class Word>
Word headerWord(const std::uint8_t* p) {
    Word word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

}  // namespace viewer
