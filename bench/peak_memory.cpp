// Peak resident memory of one read or one preview decode, in a fresh process.
// Prints one JSON line: the resident size before the call, the peak during it
// (the kernel's high-water mark, reset just before the call) and the file size.
// Usage: tarnwick-bench-peak read|preview FILE
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "imaging/decode_image.h"
#include "metadata/read_image_metadata.h"

namespace {

long statusKib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, n, field) == 0) return std::stol(line.substr(n + 1));
    }
    return -1;
}

// Writing 5 to clear_refs resets VmHWM to the current resident size, so the
// peak measured after the call belongs to the call alone.
bool resetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "read") != 0 && std::strcmp(argv[1], "preview") != 0)) {
        std::fprintf(stderr, "usage: %s read|preview FILE\n", argv[0]);
        return 2;
    }
    const std::string path = argv[2];
    const std::u16string widePath(path.begin(), path.end());
    const auto fileBytes = std::filesystem::file_size(path);
    if (!resetPeak()) {
        std::fprintf(stderr, "cannot reset the peak (no /proc/self/clear_refs)\n");
        return 1;
    }
    const long baseline = statusKib("VmRSS:");
    std::size_t produced = 0;
    try {
        if (std::strcmp(argv[1], "read") == 0) {
            const auto meta = viewer::readImageMetadata(widePath);
            produced = meta.texts.size();
        } else {
            const auto image = viewer::decodeImage(widePath, 320);
            produced = image.pixels.size();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const long peak = statusKib("VmHWM:");
    std::printf("{\"baseline_kib\": %ld, \"peak_kib\": %ld, \"file_bytes\": %llu, \"produced\": %zu}\n", baseline, peak,
                static_cast<unsigned long long>(fileBytes), produced);
    return produced ? 0 : 1;
}
