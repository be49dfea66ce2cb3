#include "metadata/file_bytes.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace viewer {

namespace {

constexpr const char* kCannotOpenMessage = "ファイルを開けません。場所とアクセス権を確認してください。";
constexpr const char* kTooLargeMessage = "ファイルが読み取り上限を超えています。画像は128MBまでです。";
constexpr const char* kReadFailedMessage = "ファイルの読み取りに失敗しました。";

}  // namespace

std::vector<std::uint8_t> readFileBytes(std::u16string_view path, std::size_t limit) {
    // A path from UTF-16 is converted by the library to the platform's native
    // form (wchar_t on Windows, UTF-8 elsewhere). The file streams open without
    // a share lock (_wfopen on Windows), so other programs may keep writing it.
    const std::filesystem::path nativePath(std::u16string(path.begin(), path.end()));
    std::ifstream in(nativePath, std::ios::binary | std::ios::ate);
    if (!in.is_open()) throw std::runtime_error(kCannotOpenMessage);

    const std::streamoff end = in.tellg();
    if (end < 0 || static_cast<std::uintmax_t>(end) > limit) throw std::runtime_error(kTooLargeMessage);
    const auto size = static_cast<std::size_t>(end);

    std::vector<std::uint8_t> bytes(size);
    in.seekg(0, std::ios::beg);
    if (!in) throw std::runtime_error(kReadFailedMessage);
    if (size != 0) {
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
        if (!in || static_cast<std::size_t>(in.gcount()) != size) throw std::runtime_error(kReadFailedMessage);
    }
    return bytes;
}

}  // namespace viewer
