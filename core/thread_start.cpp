/*
 * Starts workers one at a time until the system refuses, words the notice about a shortfall, and
 * joins those that did start.
 */
#include "core/thread_start.h"

#include <system_error>

namespace viewer {

std::size_t WorkerThreads::start(std::size_t count, const std::function<void()>& body, const StartThread& startThread) {
    // With room made beforehand, push_back cannot fail to allocate once a thread runs; destroying
    // a thread still joinable would end the process.
    threads_.reserve(threads_.size() + count);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            threads_.push_back(startThread ? startThread(body) : std::thread(body));
        } catch (const std::system_error&) {
            // EAGAIN from pthread_create: no more threads for this process now;
            // asking again would only fail again.
            break;
        }
    }
    // Threads kept from earlier calls count too.
    return threads_.size();
}

std::string threadsShortMessage(std::size_t started, std::size_t asked) {
    const std::size_t working = started == 0 ? 1 : started;
    return "読み取りのスレッドを " + std::to_string(asked) + " 本のうち " + std::to_string(started) + " 本しか始められませんでした。" +
           std::to_string(working) + " 本で続けます。";
}

void WorkerThreads::joinAll() {
    for (std::thread& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
    threads_.clear();
}

}  // namespace viewer
