// Starting worker threads where the system may refuse some (a process
// limit, an address space too small for another stack): the work goes on
// with the threads that did start, and the caller is told how many.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace viewer {

// Starts one thread running `body`; raises std::system_error when the system
// cannot. Empty means std::thread itself; tests pass one that refuses.
using StartThread = std::function<std::thread(std::function<void()> body)>;

// Threads joined when the set goes away, on every path out of the caller.
class WorkerThreads {
public:
    WorkerThreads() = default;
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;
    ~WorkerThreads() { joinAll(); }

    // Starts up to `count` threads running `body`, stopping at the first one
    // the system refuses; how many run now.
    std::size_t start(std::size_t count, const std::function<void()>& body, const StartThread& startThread = {});
    std::size_t size() const { return threads_.size(); }
    void joinAll();

private:
    std::vector<std::thread> threads_;
};

// "読み取りのスレッドを 8 本のうち 3 本しか始められませんでした。3 本で続けます。"
// (when none started, the calling thread reads: "1 本で続けます").
std::string threadsShortMessage(std::size_t started, std::size_t asked);

}  // namespace viewer
