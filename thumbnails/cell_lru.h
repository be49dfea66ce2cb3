// The decoded cells a grid holds in memory: within a byte budget, the cell
// shown least recently leaves first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <utility>

#include "core/units.h"

namespace viewer {

// About 650 cells of 160 x 160 at 100 %, 160 at 200 %: several screens.
inline constexpr std::size_t kCellMemoryBudget = 64 * kMiB;

// One image as the grid shows it: its index id and the modification time
// stored with it, so that a changed file is not shown from an old cell.
struct CellKey {
    std::int64_t id = 0;
    std::int64_t mtime = 0;
    bool operator==(const CellKey&) const = default;
};

struct CellKeyHash {
    std::size_t operator()(const CellKey& key) const {
        return std::hash<std::int64_t>()(key.id) ^ (std::hash<std::int64_t>()(key.mtime) << 1);
    }
};

template <typename Value>
class CellLru {
public:
    explicit CellLru(std::size_t budgetBytes = kCellMemoryBudget) : budget_(budgetBytes) {}

    // The cell, now the most recently shown; null when it is not held.
    Value* find(const CellKey& key) {
        auto found = index_.find(key);
        if (found == index_.end()) return nullptr;
        order_.splice(order_.begin(), order_, found->second);
        return &found->second->value;
    }

    // Holds the cell (replacing one of the same key), then lets the least
    // recently shown go until the budget holds again; the newest always stays.
    void put(const CellKey& key, Value value, std::size_t bytes) {
        if (auto found = index_.find(key); found != index_.end()) {
            bytes_ -= found->second->bytes;
            order_.erase(found->second);
            index_.erase(found);
        }
        order_.push_front(Entry{key, std::move(value), bytes});
        index_[key] = order_.begin();
        bytes_ += bytes;
        while (bytes_ > budget_ && order_.size() > 1) {
            bytes_ -= order_.back().bytes;
            index_.erase(order_.back().key);
            order_.pop_back();
        }
    }

    void clear() {
        index_.clear();
        order_.clear();
        bytes_ = 0;
    }

    std::size_t bytes() const { return bytes_; }
    std::size_t size() const { return order_.size(); }

private:
    struct Entry {
        CellKey key;
        Value value;
        std::size_t bytes = 0;
    };
    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::list<Entry> order_;  // most recently shown first
    std::unordered_map<CellKey, typename std::list<Entry>::iterator, CellKeyHash> index_;
};

}  // namespace viewer
