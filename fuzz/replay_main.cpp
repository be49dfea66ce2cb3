// Runs files through a fuzz harness without libFuzzer, so every harness also
// runs as an ordinary test: the arguments are files or folders (searched
// recursively, in sorted order); a missing path is skipped. Exits non-zero
// when no input was found at all, which means the test lost its inputs.
// With --skip-if-absent first, a missing path instead skips the whole run
// (exit status 77, CTest's SKIP_RETURN_CODE): for folders that live outside
// the checkout, such as the shared image corpus.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputsOf(const fs::path& root) {
    std::vector<fs::path> files;
    std::error_code error;
    if (fs::is_regular_file(root, error)) {
        files.push_back(root);
    } else if (fs::is_directory(root, error)) {
        for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
            if (entry.is_regular_file(error)) files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

constexpr int kSkipped = 77;

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    if (argc > 1 && std::string_view(argv[1]) == "--skip-if-absent") {
        first = 2;
        for (int i = first; i < argc; ++i) {
            std::error_code error;
            if (!fs::exists(argv[i], error)) {
                std::printf("skipped: no folder %s\n", fs::path(argv[i]).lexically_normal().generic_string().c_str());
                return kSkipped;
            }
        }
    }
    std::size_t count = 0;
    for (int i = first; i < argc; ++i) {
        for (const fs::path& file : inputsOf(argv[i])) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (!in.eof() && in.fail()) {
                std::fprintf(stderr, "cannot read %s\n", file.string().c_str());
                return 1;
            }
            // An empty vector still gets a valid pointer, as under libFuzzer.
            static const std::uint8_t kNothing = 0;
            LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    if (count == 0) {
        std::fprintf(stderr, "no inputs found\n");
        return 1;
    }
    return 0;
}
