// Files packed with tiny chunks or segments, as an attacker would write them,
// read by readImageMetadata beside a plain file of the same size (one large
// chunk or scan) and beside reading the whole file (what `cat` does). Writes
// the shapes into FOLDER, then one JSON line per shape:
// {"shape", "size", "packed_s", "plain_s", "whole_s", "runs"} (medians); last it
// writes exif-100mib.webp, a WebP with an EXIF chunk of 100 MiB.
// Usage: tarnwick-bench-packed FOLDER [RUNS]
#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "core/file_reader.h"
#include "metadata/read_image_metadata.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& out, std::uint32_t v, bool big) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (big ? 24 - 8 * i : 8 * i)));
}
void put(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

void pngChunk(Bytes& out, std::string_view type, std::size_t length) {
    put32(out, static_cast<std::uint32_t>(length), true);
    put(out, type);
    out.insert(out.end(), length + 4, 0);  // data and a CRC nobody checks
}

Bytes pngStart() {
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    put32(out, 13, true);
    put(out, "IHDR");
    put32(out, 1024, true);
    put32(out, 1024, true);
    out.insert(out.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return out;
}

// `chunks` empty ancillary chunks, or one IDAT of the same size.
Bytes png(std::size_t chunks, bool packed) {
    Bytes out = pngStart();
    if (packed) {
        out.reserve(out.size() + chunks * 12 + 12);
        for (std::size_t i = 0; i < chunks; ++i) pngChunk(out, "ruSt", 0);
    } else {
        pngChunk(out, "IDAT", chunks * 12 - 12);
    }
    pngChunk(out, "IEND", 0);
    return out;
}

Bytes jpegEnd(Bytes out) {
    // SOS with a short scan, then EOI.
    out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x12, 0x34, 0xFF, 0xD9});
    return out;
}

// `segments` APP11 segments of 6 bytes, or one APP1 "Other" of the same size
// followed by a long scan.
Bytes jpegApp11(std::size_t segments, bool packed) {
    Bytes out = {0xFF, 0xD8};
    if (packed) {
        for (std::size_t i = 0; i < segments; ++i) out.insert(out.end(), {0xFF, 0xEB, 0x00, 0x04, 'J', 'P'});
        return jpegEnd(out);
    }
    out = jpegEnd(out);
    out.insert(out.end() - 2, segments * 6, 0x00);
    return out;
}

// Segments no reader wants whose headers never repeat one after another,
// so that no run of them is stepped over at once: APP12 and APP13 taking
// turns with data of 0 to 4 bytes (a fixed sequence), or one APP1 "Other"
// of the same size followed by a long scan.
Bytes jpegMixed(std::size_t bytes, bool packed) {
    Bytes out = {0xFF, 0xD8};
    if (packed) {
        std::uint32_t state = 12345;
        for (std::size_t i = 0; out.size() < bytes; ++i) {
            state = state * 1103515245u + 12345u;
            const std::uint8_t data = static_cast<std::uint8_t>((state >> 16) % 5);
            out.insert(out.end(), {0xFF, static_cast<std::uint8_t>(i % 2 ? 0xEC : 0xED), 0x00, static_cast<std::uint8_t>(data + 2)});
            out.insert(out.end(), data, 0);
        }
        return jpegEnd(out);
    }
    out = jpegEnd(out);
    out.insert(out.end() - 2, bytes, 0x00);
    return out;
}

// Stretches of segments no reader wants, unlike one another, each after a
// stretch where every third segment is a short APP1 the readers look at (so
// the walk stops there), or one APP1 "Other" of the same size followed by a
// long scan: the walk over the first kind must not look ahead again and
// again over the second.
Bytes jpegStops(std::size_t bytes, bool packed) {
    if (!packed) return jpegMixed(bytes, false);
    Bytes out = {0xFF, 0xD8};
    std::uint32_t state = 12345;
    while (out.size() < bytes) {
        for (int i = 0; i < 20000; ++i) {
            out.insert(out.end(), {0xFF, 0xE2, 0x00, 0x04, 0, 0, 0xFF, 0xE3, 0x00, 0x05, 0, 0, 0});
            out.insert(out.end(), {0xFF, 0xE1, 0x00, 0x08, 'a', 'b', 'c', 'd', 'e', 'f'});
        }
        for (int i = 0; i < 40000; ++i) {
            state = state * 1103515245u + 12345u;
            const std::uint8_t data = static_cast<std::uint8_t>((state >> 16) % 5);
            out.insert(out.end(), {0xFF, static_cast<std::uint8_t>(0xE2 + i % 3), 0x00, static_cast<std::uint8_t>(data + 2)});
            out.insert(out.end(), data, 0);
        }
    }
    return jpegEnd(out);
}

// `chunks` empty IDAT chunks one after another, or one IDAT of the same size,
// after a text (so that the peak-memory tool has something to read): the
// walk notes the image data for the hidden-bits decoder, which must not
// cost memory by the number of chunks.
Bytes pngImageData(std::size_t chunks, bool packed) {
    Bytes out = pngStart();
    constexpr std::string_view kText("Comment\0x", 9);
    put32(out, static_cast<std::uint32_t>(kText.size()), true);
    put(out, "tEXt");
    put(out, kText);
    out.insert(out.end(), 4, 0);
    if (packed) {
        out.reserve(out.size() + chunks * 12 + 12);
        for (std::size_t i = 0; i < chunks; ++i) pngChunk(out, "IDAT", 0);
    } else {
        pngChunk(out, "IDAT", chunks * 12 - 12);
    }
    pngChunk(out, "IEND", 0);
    return out;
}

// Ancillary chunks of two types taking turns with 0 to 3 data bytes, or one
// IDAT of the same size.
Bytes pngMixed(std::size_t bytes, bool packed) {
    Bytes out = pngStart();
    if (!packed) {
        pngChunk(out, "IDAT", bytes);
    } else {
        std::uint32_t state = 12345;
        for (std::size_t i = 0; out.size() < bytes; ++i) {
            state = state * 1103515245u + 12345u;
            pngChunk(out, i % 2 ? "ruSt" : "abCd", (state >> 16) % 4);
        }
    }
    pngChunk(out, "IEND", 0);
    return out;
}

// `fill` 0xFF bytes before a marker, or a scan of that many bytes.
Bytes jpegFill(std::size_t fill, bool packed) {
    Bytes out = {0xFF, 0xD8};
    if (packed) out.insert(out.end(), fill, 0xFF);
    out.insert(out.end(), {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    out = jpegEnd(out);
    if (!packed) out.insert(out.end() - 2, fill, 0x00);
    return out;
}

Bytes webp(std::size_t chunks, bool packed) {
    Bytes body;
    put(body, "WEBP");
    if (packed) {
        for (std::size_t i = 0; i < chunks; ++i) {
            put(body, "JUNK");
            put32(body, 0, false);
        }
    } else {
        put(body, "VP8 ");
        put32(body, static_cast<std::uint32_t>(chunks * 8 - 8), false);
        body.insert(body.end(), chunks * 8 - 8, 0);
    }
    Bytes out;
    put(out, "RIFF");
    put32(out, static_cast<std::uint32_t>(body.size()), false);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A WebP whose EXIF chunk holds 100 MiB: the IFDs at its start, a
// UserComment at its far end, zeros between.
Bytes webpLargeExif() {
    constexpr std::uint32_t kChunkBytes = 100 * 1024 * 1024;
    constexpr char kComment[] = "ASCII\0\0\0a cat\nSteps: 20, Seed: 1";
    const std::string_view comment(kComment, sizeof kComment - 1);
    Bytes tiff = {'I', 'I', 42, 0};
    put32(tiff, 8, false);
    const std::uint32_t commentAt = kChunkBytes - static_cast<std::uint32_t>(comment.size());
    for (const auto [tag, type, count, value] :
         {std::array<std::uint32_t, 4>{34665, 4, 1, 26}, {37510, 7, static_cast<std::uint32_t>(comment.size()), commentAt}}) {
        tiff.insert(tiff.end(), {1, 0, static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8),
                                 static_cast<std::uint8_t>(type), 0});
        put32(tiff, count, false);
        put32(tiff, value, false);
        put32(tiff, 0, false);
    }
    Bytes body;
    put(body, "WEBP");
    put(body, "VP8 ");
    put32(body, 10, false);
    body.insert(body.end(), 10, 0);
    put(body, "EXIF");
    put32(body, kChunkBytes, false);
    body.insert(body.end(), tiff.begin(), tiff.end());
    body.resize(body.size() + kChunkBytes - tiff.size() - comment.size(), 0);
    put(body, comment);
    Bytes out;
    put(out, "RIFF");
    put32(out, static_cast<std::uint32_t>(body.size()), false);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void readMetadata(const std::filesystem::path& path) {
    try {
        viewer::readImageMetadata(path.u16string());
    } catch (const std::exception&) {
        // A shape the readers refuse costs what reading it up to there cost.
    }
}

void readWhole(const std::filesystem::path& path) {
    const viewer::FileReader file = viewer::openFileReader(path.u16string(), viewer::kMaxImageFileBytes);
    Bytes buffer(1024 * 1024);
    for (std::uint64_t at = 0; at < file.size(); at += buffer.size()) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), file.size() - at));
        file.readAt(at, std::span(buffer).first(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tarnwick-bench-packed FOLDER [RUNS]\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    const int runs = argc > 2 ? std::stoi(argv[2]) : 9;
    std::filesystem::create_directories(folder);
    struct Shape {
        const char* name;
        const char* extension;
        std::function<Bytes(bool)> make;
    };
    const Shape shapes[] = {
        {"PNG, 100,000 empty chunks (1.2 MB)", ".png", [](bool p) { return png(100000, p); }},
        {"PNG, 1.7 million empty chunks (20 MB)", ".png", [](bool p) { return png(1700000, p); }},
        {"JPEG, 6-byte APP11 segments (24 MB)", ".jpg", [](bool p) { return jpegApp11(4000000, p); }},
        {"JPEG, 10 MB of fill bytes", ".jpg", [](bool p) { return jpegFill(10000000, p); }},
        {"WebP, 100,000 RIFF chunks (0.8 MB)", ".webp", [](bool p) { return webp(100000, p); }},
        {"JPEG, segments of 4 to 8 bytes, no two alike in a row (24 MB)", ".jpg", [](bool p) { return jpegMixed(24000000, p); }},
        {"PNG, chunks of 12 to 15 bytes, no two alike in a row (20 MB)", ".png", [](bool p) { return pngMixed(20000000, p); }},
        {"JPEG, such segments after stretches of short APP1 segments (24 MB)", ".jpg", [](bool p) { return jpegStops(24000000, p); }},
        {"PNG, 1.7 million empty IDAT chunks (20 MB)", ".png", [](bool p) { return pngImageData(1700000, p); }},
    };
    int index = 0;
    for (const Shape& shape : shapes) {
        const std::filesystem::path packed = folder / ("packed" + std::to_string(index) + shape.extension);
        const std::filesystem::path plain = folder / ("plain" + std::to_string(index) + shape.extension);
        ++index;
        const Bytes bytes = shape.make(true);
        write(packed, bytes);
        write(plain, shape.make(false));
        std::vector<double> packedTimes, plainTimes, wholeTimes;
        readMetadata(packed), readMetadata(plain), readWhole(packed);
        for (int i = 0; i < runs; ++i) {
            packedTimes.push_back(viewer::bench::timeOnce([&] { readMetadata(packed); }));
            plainTimes.push_back(viewer::bench::timeOnce([&] { readMetadata(plain); }));
            wholeTimes.push_back(viewer::bench::timeOnce([&] { readWhole(packed); }));
        }
        std::printf("{\"shape\": \"%s\", \"file\": \"%s\", \"size\": %zu, \"packed_s\": %.9f, \"plain_s\": %.9f, \"whole_s\": %.9f, \"runs\": %d}\n",
                    shape.name, packed.filename().string().c_str(), bytes.size(), viewer::bench::median(packedTimes),
                    viewer::bench::median(plainTimes), viewer::bench::median(wholeTimes), runs);
        std::fflush(stdout);
    }
    // Its peak memory is measured by tarnwick-bench-peak in a fresh process.
    write(folder / "exif-100mib.webp", webpLargeExif());
    return 0;
}
