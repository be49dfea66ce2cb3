// A fresh folder per test, removed afterwards, and helpers that show a
// folder's exact contents so every failure path can be checked against disk.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace viewer::test {

namespace fs = std::filesystem;

inline unsigned long currentProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

class TempFolder {
public:
    TempFolder() {
        static std::atomic<unsigned> counter{0};
        const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = fs::temp_directory_path() / ("tarnwick-favorites-" + std::to_string(currentProcessId()) + "-" +
                                             std::to_string(++counter) + "-" + std::to_string(ticks));
        fs::create_directories(path_);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        // Read-only files would stop remove_all on Windows.
        for (auto it = fs::recursive_directory_iterator(path_, ignored); !ignored && it != fs::recursive_directory_iterator();
             it.increment(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
        }
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    std::u16string text() const { return path_.u16string(); }
    // The folder joined with a relative path written with "/".
    std::u16string operator/(const std::u16string& relative) const { return (path_ / fs::path(relative)).make_preferred().u16string(); }

private:
    fs::path path_;
};

inline void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("test could not write " + path.string());
}

inline std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("test could not read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry below `root`, relative, with "/" separators, folders ending in
// "/", sorted: the exact contents to compare after an operation.
inline std::vector<std::string> treeOf(const fs::path& root) {
    std::vector<std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::u8string name = entry.path().lexically_relative(root).generic_u8string();
        std::string relative(name.begin(), name.end());
        if (entry.is_directory()) relative += '/';
        entries.push_back(relative);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Runs `action` and checks that it raised a std::runtime_error with exactly `message`.
template <typename Action>
::testing::AssertionResult raisesMessage(Action&& action, const std::string& message) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        if (error.what() == message) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "raised \"" << error.what() << "\", want \"" << message << "\"";
    } catch (const std::exception& error) {
        return ::testing::AssertionFailure() << "raised a non-runtime_error \"" << error.what() << "\"";
    }
    return ::testing::AssertionFailure() << "raised nothing, want \"" << message << "\"";
}

}  // namespace viewer::test
