// Waiting for another writer of the index (a second tarnwick-info --index, the
// window's indexing): SQLite's busy handler, made to tell the user after a
// moment that it waits, to give up after a bound and to stop when asked.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "archive/sqlite_db.h"

namespace viewer {

// A wait shorter than this is a writer committing a batch and goes unsaid.
inline constexpr std::chrono::milliseconds kBusyNoticeAfter{1000};
// tarnwick-info waits this long for the other writer before it gives up: an
// indexer of a large tree commits a batch every second or so, so a longer
// wait means it is stuck or holds the index on purpose.
inline constexpr std::chrono::milliseconds kBusyCommandLineLimit{10 * 60 * 1000};

inline constexpr const char* kBusyWaitingMessage = "索引を別の処理が使っています。待っています…";

struct BusyWait {
    std::chrono::milliseconds noticeAfter = kBusyNoticeAfter;
    std::chrono::milliseconds giveUpAfter = kBusyCommandLineLimit;  // zero: until stopped
    const std::atomic<bool>* stop = nullptr;
    // Told kBusyWaitingMessage once per wait, on the waiting thread.
    std::function<void(const std::string&)> notice;
};

// The state SQLite's handler keeps for one connection; it must outlive it.
struct BusyState {
    BusyWait wait;
    std::chrono::steady_clock::time_point started;
    bool told = false;
};

void installBusyWait(sqlite3* db, BusyState& state);

}  // namespace viewer
