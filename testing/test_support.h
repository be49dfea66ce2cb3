// Pieces every test area shares: the message of a raised error, a temporary
// folder of a test's own, and a COM apartment.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include "core/com_apartment.h"
#else
#include <unistd.h>
#endif

namespace viewer::test {

// The message of the std::runtime_error that `f` raises, or "<no error>".
// Another exception gives "<not a runtime_error: ...>", so a comparison with
// the expected message fails and the test goes on.
inline std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("<not a runtime_error: ") + e.what() + ">";
    }
    return "<no error>";
}

inline unsigned long currentProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// A folder of its own under the system's temporary folder, removed with
// everything in it. Its name carries the process id, as test executables run
// side by side.
class TempDir {
public:
    TempDir() {
        static std::atomic<unsigned> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("tarnwick-test-" + std::to_string(currentProcessId()) + "-" + std::to_string(++counter) + "-" +
                 std::to_string(stamp));
        std::filesystem::create_directories(path_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        namespace fs = std::filesystem;
        std::error_code ignored;
        // Read-only files would stop remove_all on Windows.
        for (auto it = fs::recursive_directory_iterator(path_, ignored); !ignored && it != fs::recursive_directory_iterator();
             it.increment(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
        }
        fs::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::u16string text() const { return path_.u16string(); }
    // The folder joined with a relative path written with "/", in the
    // platform's separators.
    std::u16string file(const std::u16string& relative) const {
        return (path_ / std::filesystem::path(relative)).make_preferred().u16string();
    }

    std::filesystem::path write(const std::filesystem::path& name, const std::vector<std::uint8_t>& bytes) const {
        const auto target = path_ / name;
        std::ofstream out(target, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::logic_error("cannot write test file " + target.string());
        return target;
    }

private:
    std::filesystem::path path_;
};

// COM for the code under test: the loading thread runs in the multithreaded
// apartment, the user-interface thread in a single-threaded one. Natively there
// is no COM and this does nothing.
class ComApartment {
public:
#ifdef _WIN32
    explicit ComApartment(DWORD model = COINIT_MULTITHREADED)
        : apartment_(model == COINIT_APARTMENTTHREADED ? ApartmentKind::SingleThreaded : ApartmentKind::Multithreaded) {}
    bool ok() const { return apartment_.initialized(); }

private:
    viewer::ComApartment apartment_;
#else
    bool ok() const { return true; }
#endif
};

}  // namespace viewer::test
