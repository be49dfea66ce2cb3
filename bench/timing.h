// Timing helpers shared by the benchmark programs that cannot use Google
// Benchmark (those built for Windows and run under Wine).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace viewer::bench {

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename F>
double timeOnce(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return secondsSince(start);
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// Runs reference and subject alternately, `runs` times each after one warm-up
// of each, so that a busy spell of a shared machine hits both alike.
template <typename R, typename S>
std::pair<double, double> alternate(int runs, R&& reference, S&& subject) {
    reference();
    subject();
    std::vector<double> ref, sub;
    for (int i = 0; i < runs; ++i) {
        ref.push_back(timeOnce(reference));
        sub.push_back(timeOnce(subject));
    }
    return {median(ref), median(sub)};
}

// The one line bench/run.py reads.
inline void printResult(const char* subject, double subjectSeconds, const char* reference, double referenceSeconds,
                        int runs, const std::string& extra = "") {
    std::printf("{\"subject\": \"%s\", \"subject_s\": %.9f, \"reference\": \"%s\", \"reference_s\": %.9f, \"runs\": %d%s%s}\n",
                subject, subjectSeconds, reference, referenceSeconds, runs, extra.empty() ? "" : ", ", extra.c_str());
    std::fflush(stdout);
}

}  // namespace viewer::bench
