// What to read before the user asks: the neighbours of the image shown, the
// way of travel first, and a small store of what was read, bounded in bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace viewer {

enum class Travel { Forward, Backward };

// Two images ahead are enough for a held key to find the next one ready while
// the one after is read; one behind serves the user who turns back once.
inline constexpr std::size_t kReadAheadForward = 2;
inline constexpr std::size_t kReadAheadBackward = 1;

// Indices to read around `shown` in a folder of `count` names, in the order to
// read them: the direction of travel first, nearest first, the image shown
// itself never.
std::vector<std::size_t> readAheadOrder(std::size_t count, std::size_t shown, Travel travel);

// What was read ahead, by path, with the bytes each entry holds in memory.
// Entries that do not fit the budget are not kept: a neighbour read again
// costs a cold open, memory that grows with every step costs more.
template <typename Payload>
struct ReadAheadStore {
    struct Entry {
        std::u16string path;
        std::size_t bytes = 0;
        Payload payload;
    };
    std::size_t budgetBytes = 0;
    std::vector<Entry> entries;
};

template <typename Payload>
std::size_t storedBytes(const ReadAheadStore<Payload>& store) {
    std::size_t total = 0;
    for (const auto& entry : store.entries) total += entry.bytes;
    return total;
}

template <typename Payload>
bool holdsPath(const ReadAheadStore<Payload>& store, std::u16string_view path) {
    return std::any_of(store.entries.begin(), store.entries.end(), [&](const auto& e) { return e.path == path; });
}

// Keeps the entry when it fits beside those already held; false (and nothing
// kept) otherwise. A path already held is replaced.
template <typename Payload>
bool storeEntry(ReadAheadStore<Payload>& store, std::u16string path, std::size_t bytes, Payload payload) {
    std::erase_if(store.entries, [&](const auto& e) { return e.path == path; });
    if (bytes > store.budgetBytes || storedBytes(store) > store.budgetBytes - bytes) return false;
    store.entries.push_back({std::move(path), bytes, std::move(payload)});
    return true;
}

// Moves the entry out of the store: a step shows it, and the store no longer
// counts it.
template <typename Payload>
std::optional<Payload> takeEntry(ReadAheadStore<Payload>& store, std::u16string_view path) {
    for (auto it = store.entries.begin(); it != store.entries.end(); ++it) {
        if (it->path == path) {
            Payload payload = std::move(it->payload);
            store.entries.erase(it);
            return payload;
        }
    }
    return std::nullopt;
}

// Drops every entry whose path is not among `wanted`: the neighbours of an
// image no longer shown are not worth their memory.
template <typename Payload>
void keepOnly(ReadAheadStore<Payload>& store, const std::vector<std::u16string>& wanted) {
    std::erase_if(store.entries, [&](const auto& e) {
        return std::find(wanted.begin(), wanted.end(), e.path) == wanted.end();
    });
}

}  // namespace viewer
