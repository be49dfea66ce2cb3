// The bytes readImageMetadata reads of each file, against the file's size and
// its bytes that are not image data (PNG IDAT; WebP VP8, VP8L, ALPH and ANMF
// data; JPEG everything after the first start-of-scan header). One JSON line per
// file: {"file", "size", "image", "read", "image_read", "info", "error"}.
// Usage: tarnwick-bench-bytes FILE...
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "core/file_reader.h"
#include "core/text.h"
#include "metadata/read_image_metadata.h"

namespace {

using viewer::ByteRange;

// Big-endian, as PNG stores its chunk lengths. There is no bounds check: the caller must make sure
// that at + 3 lies inside b.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at + 3]} << 24) | (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 1]} << 8) | b[at];
}

// Where the image data lies, by a walk of its own (not the readers').
std::vector<ByteRange> imageDataOf(const std::vector<std::uint8_t>& b) {
    std::vector<ByteRange> image;
    // At most 12 bytes, fewer for a shorter file, so the size checks below decide which signatures
    // can be tested at all. An empty or unknown file matches none and yields no ranges.
    const std::string head(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(b.size(), 12)));
    if (head.size() >= 8 && head.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        for (std::size_t pos = 8; pos + 12 <= b.size();) {
            const std::uint32_t length = be32(b, pos);
            if (std::string(b.begin() + pos + 4, b.begin() + pos + 8) == "IDAT") image.push_back({pos + 8, pos + 8 + length});
            // The 12 bytes around the data are length, type and CRC, 4 each. An IHDR at 8 with
            // length 13 puts the next chunk at 8 + 12 + 13 = 33.
            pos += 12 + std::size_t{length};
        }
    } else if (head.size() >= 12 && head.compare(0, 4, "RIFF") == 0) {
        for (std::size_t pos = 12; pos + 8 <= b.size();) {
            const std::string id(b.begin() + pos, b.begin() + pos + 4);
            const std::uint32_t size = le32(b, pos + 4);
            // An ANMF payload counts whole, with its frame header; the walk does not descend into
            // the chunks inside it.
            if (id == "VP8 " || id == "VP8L" || id == "ALPH" || id == "ANMF") image.push_back({pos + 8, pos + 8 + size});
            // RIFF pads odd payloads to an even length, and the size field leaves the pad byte
            // out: size 5 advances 8 + 5 + 1 = 14.
            pos += 8 + std::size_t{size} + (size & 1);
        }
    } else if (head.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8) {
        // The scan data starts after the start-of-scan segment's header.
        for (std::size_t pos = 2; pos + 3 < b.size(); ++pos) {
            if (b[pos] == 0xFF && b[pos + 1] == 0xDA) {
                // The segment length includes its own two bytes but not the marker: a marker at
                // 600 with length 12 gives data from 614.
                image.push_back({pos + 2 + ((std::size_t{b[pos + 2]} << 8) | b[pos + 3]), b.size()});
                break;
            }
        }
    }
    // A chunk cut off by the end of the file still declares its full length, so only the bytes
    // present may count.
    for (ByteRange& r : image) r.end = std::min<std::uint64_t>(r.end, b.size());
    return image;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // JSON forbids raw control characters in strings. They are dropped, not escaped, so a line
        // break in an error message disappears.
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        const std::u16string widePath = viewer::toWide(path);
        std::uint64_t size = 0, image = 0, read = 0, imageRead = 0;
        bool info = false;
        std::string error;
        try {
            const viewer::FileReader file = viewer::openFileReader(widePath, viewer::kMaxImageFileBytes);
            size = file.size();
            const std::vector<ByteRange> imageData = imageDataOf(viewer::readAllBytes(file));
            // Wrapped only after the full read above, which goes to the file directly and so stays
            // out of the counts.
            const viewer::CountingByteSource counted(file);
            // Caught separately so that a failed parse still reports the bytes it read before
            // throwing.
            try {
                info = viewer::readImageMetadata(counted).info.has_value();
            } catch (const std::exception& e) {
                error = e.what();
            }
            read = counted.bytesRead();
            for (const ByteRange& r : imageData) {
                image += r.end - r.begin;
                imageRead += counted.bytesReadIn(r);
            }
        } catch (const std::exception& e) {
            error = e.what();
        }
        std::printf("{\"file\": %s, \"size\": %llu, \"image\": %llu, \"read\": %llu, \"image_read\": %llu, "
                    "\"info\": %s, \"error\": %s}\n",
                    jsonString(path).c_str(), static_cast<unsigned long long>(size),
                    static_cast<unsigned long long>(image), static_cast<unsigned long long>(read),
                    static_cast<unsigned long long>(imageRead), info ? "true" : "false", jsonString(error).c_str());
    }
    return 0;
}
