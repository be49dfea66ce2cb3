// In-process reading figures: readImageMetadata against a bare read of the same
// file, parseJsonLimited on a ComfyUI graph and on the corpus's JSON texts, and
// the bits hidden in a PNG's pixels against libspng decoding the same PNG. Run
// with the fixture folder written by tarnwick-bench-fixtures as the last
// argument (or the fixture folder and the corpus folder).
#include <benchmark/benchmark.h>
#include <spng.h>
#include <zlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/file_reader.h"
#include "core/json.h"
#include "core/text.h"
#include "metadata/c2pa_provenance.h"
#include "metadata/image_metadata.h"
#include "metadata/read_image_metadata.h"

namespace {

std::string gFixtures;
std::string gCorpus;  // optional: real generator-written files beside the synthetic ones

// The machine's limit for getting a file into memory: one open, one size
// query, a buffer of the file's size (zero-filled, as every std container is)
// and one read.
std::vector<std::uint8_t> bareRead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return {};
    struct stat st {};
    ::fstat(fd, &st);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return bytes;
}

std::u16string utf16Path(const std::string& path) { return std::u16string(path.begin(), path.end()); }

// Case files name either a fixture or, with a "corpus:" prefix, a corpus file.
std::string casePath(const std::string& name) {
    constexpr std::string_view kCorpus = "corpus:";
    if (name.starts_with(kCorpus)) return gCorpus + "/" + name.substr(kCorpus.size());
    return gFixtures + "/" + name;
}

void bareReadBench(benchmark::State& state, const std::string& name) {
    const std::string path = casePath(name);
    if (bareRead(path).empty()) {
        state.SkipWithError(("cannot read " + path).c_str());
        return;
    }
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = bareRead(path);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// `generator`: what the file must read as, or none for a file that must
// yield no information (so that every further reader runs).
void readMetadataBench(benchmark::State& state, const std::string& name,
                       const std::optional<std::u16string>& generator) {
    const std::u16string path = utf16Path(casePath(name));
    // A benchmark of a read that fails or finds the wrong thing would measure the wrong path.
    try {
        const auto meta = viewer::readImageMetadata(path);
        if (meta.info.has_value() != generator.has_value() || (meta.info && meta.info->generator != *generator)) {
            state.SkipWithError("fixture did not read as expected");
            return;
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    for (auto _ : state) {
        auto meta = viewer::readImageMetadata(path);
        benchmark::DoNotOptimize(meta.texts.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bareRead(casePath(name)).size()));
}

// The two halves of readImageMetadata, to tell loading from reading when a
// figure is off: the file loader alone, and the readers over bytes in memory.
void readFileBytesBench(benchmark::State& state, const std::string& name) {
    const std::u16string path = utf16Path(casePath(name));
    for (auto _ : state) {
        auto bytes = viewer::readFileBytes(path, viewer::kMaxImageFileBytes);
        benchmark::DoNotOptimize(bytes.data());
    }
}

void fromBytesBench(benchmark::State& state, const std::string& name) {
    const std::vector<std::uint8_t> bytes = bareRead(casePath(name));
    for (auto _ : state) {
        auto meta = viewer::readImageMetadataFromBytes(bytes);
        benchmark::DoNotOptimize(meta.texts.data());
    }
}

// libspng's own decode of a whole PNG into RGBA8, from memory: what reading
// the bits hidden in its pixels is compared with.
void spngDecodeBench(benchmark::State& state, const std::string& name) {
    const std::vector<std::uint8_t> bytes = bareRead(casePath(name));
    std::vector<std::uint8_t> pixels;
    for (auto _ : state) {
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, bytes.data(), bytes.size());
        std::size_t size = 0;
        if (spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) != 0) {
            spng_ctx_free(ctx);
            state.SkipWithError("libspng cannot decode the fixture");
            return;
        }
        pixels.resize(size);
        const int result = spng_decode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_RGBA8, 0);
        spng_ctx_free(ctx);
        if (result != 0) {
            state.SkipWithError("libspng cannot decode the fixture");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}

// The PNG's image data (its IDAT chunks joined) inflated with zlib into one
// buffer of the filtered rows: the least a decode of the pixels must do.
void zlibInflateBench(benchmark::State& state, const std::string& name) {
    const std::vector<std::uint8_t> png = bareRead(casePath(name));
    std::vector<std::uint8_t> stream;
    std::uint32_t width = 0, height = 0;
    std::uint8_t colour = 0;
    for (std::size_t pos = 8; pos + 12 <= png.size();) {
        const std::uint32_t length = (std::uint32_t{png[pos]} << 24) | (std::uint32_t{png[pos + 1]} << 16) |
                                     (std::uint32_t{png[pos + 2]} << 8) | png[pos + 3];
        const std::string_view type(reinterpret_cast<const char*>(png.data() + pos + 4), 4);
        const std::uint8_t* data = png.data() + pos + 8;
        if (type == "IHDR") {
            width = (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) | (std::uint32_t{data[2]} << 8) | data[3];
            height = (std::uint32_t{data[4]} << 24) | (std::uint32_t{data[5]} << 16) | (std::uint32_t{data[6]} << 8) | data[7];
            colour = data[9];
        }
        if (type == "IDAT") stream.insert(stream.end(), data, data + length);
        pos += 12 + length;
    }
    const std::size_t channels = colour == 6 ? 4 : 3;
    std::vector<std::uint8_t> rows((width * channels + 1) * static_cast<std::size_t>(height));
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(rows.size());
        if (uncompress(rows.data(), &size, stream.data(), static_cast<uLong>(stream.size())) != Z_OK) {
            state.SkipWithError("zlib cannot inflate the image data");
            return;
        }
        benchmark::DoNotOptimize(rows.data());
    }
}

// readImageMetadata over the bytes in memory of a PNG with no texts: only the
// stealth reader does any work. `hidden`: it must find the infotext.
void stealthReadBench(benchmark::State& state, const std::string& name, bool hidden) {
    const std::vector<std::uint8_t> bytes = bareRead(casePath(name));
    const auto meta = viewer::readImageMetadataFromBytes(bytes);
    if (meta.info.has_value() != hidden) {
        state.SkipWithError(hidden ? "the hidden infotext was not found" : "found information in a plain picture");
        return;
    }
    for (auto _ : state) {
        auto read = viewer::readImageMetadataFromBytes(bytes);
        benchmark::DoNotOptimize(read.info.has_value());
    }
}

void c2paStoreBench(benchmark::State& state) {
    const std::vector<std::uint8_t> store = bareRead(casePath("c2pa-store.jumbf"));
    if (!viewer::readC2paProvenance(store)) {
        state.SkipWithError("the manifest gave no information");
        return;
    }
    for (auto _ : state) {
        auto info = viewer::readC2paProvenance(store);
        benchmark::DoNotOptimize(info.has_value());
    }
}

void parseJsonBench(benchmark::State& state) {
    std::ifstream in(gFixtures + "/comfyui-prompt-4mib.json", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::u16string text = viewer::toWide(bytes);
    if (!viewer::parseJsonLimited(text)) {
        state.SkipWithError("graph did not parse");
        return;
    }
    for (auto _ : state) {
        auto root = viewer::parseJsonLimited(text);
        benchmark::DoNotOptimize(root.get());
    }
    // MB/s over the UTF-8 text, the same bytes json.loads is given.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Every JSON text of the corpus files (the ComfyUI graphs and workflows,
// NovelAI comments, InvokeAI, Fooocus and SwarmUI parameters), parsed one
// after the other: documents as generators write them, most of a few
// kilobytes. The texts are read once, outside the timing.
void parseCorpusJsonBench(benchmark::State& state) {
    std::vector<std::u16string> texts;
    std::size_t units = 0;
    for (const auto& entry : std::filesystem::directory_iterator(gCorpus)) {
        try {
            for (const auto& text : viewer::readImageMetadata(utf16Path(entry.path().string())).texts) {
                const std::size_t first = text.text.find_first_not_of(u" \t\r\n");
                if (first == std::u16string::npos || (text.text[first] != u'{' && text.text[first] != u'[')) continue;
                if (!viewer::parseJsonLimited(text.text)) continue;
                units += text.text.size();
                texts.push_back(text.text);
            }
        } catch (const std::exception&) {
            // A file the readers refuse holds no JSON to time.
        }
    }
    if (texts.empty()) {
        state.SkipWithError("no JSON text in the corpus");
        return;
    }
    for (auto _ : state) {
        for (const std::u16string& text : texts) {
            auto root = viewer::parseJsonLimited(text);
            benchmark::DoNotOptimize(root.get());
        }
    }
    state.counters["texts"] = static_cast<double>(texts.size());
    state.counters["units"] = static_cast<double>(units);
}

struct Case {
    const char* label;
    const char* file;
    const char16_t* generator;
};

constexpr Case kCases[] = {
    {"a_webui_png", "webui-1024x1536.png", u"Stable Diffusion WebUI"},
    {"b_big_png", "big-text-after-idat.png", u"Stable Diffusion WebUI"},
    {"c_comfyui_png", "comfyui-prompt-4mib.png", u"ComfyUI"},
    {"d_jpeg", "webui-exif.jpg", u"Stable Diffusion WebUI"},
    {"d_webp", "webui-exif.webp", u"Stable Diffusion WebUI"},
    // The same kinds of file as WebUI and Forge wrote them (when a corpus is given).
    {"corpus_webui_webp", "corpus:a1111-webui-exif.webp", u"Stable Diffusion WebUI"},
    {"corpus_forge_jpeg", "corpus:forge-neo-exif.jpeg", u"Stable Diffusion WebUI"},
    {"corpus_webui_png", "corpus:a1111-webui-itxt-ja.png", u"Stable Diffusion WebUI"},
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [benchmark flags] FIXTURE_DIR [CORPUS_DIR]\n", argv[0]);
        return 2;
    }
    if (argc >= 3 && argv[argc - 2][0] != '-') {
        gFixtures = argv[argc - 2];
        gCorpus = argv[argc - 1];
    } else {
        gFixtures = argv[argc - 1];
    }
    for (const Case& c : kCases) {
        if (gCorpus.empty() && std::string_view(c.file).starts_with("corpus:")) continue;
        const std::string file = c.file;
        const std::u16string generator = c.generator;
        benchmark::RegisterBenchmark((std::string("read/") + c.label + "/bare").c_str(),
                                     [file](benchmark::State& s) { bareReadBench(s, file); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("read/") + c.label + "/readImageMetadata").c_str(),
                                     [file, generator](benchmark::State& s) { readMetadataBench(s, file, generator); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("parts/") + c.label + "/readFileBytes").c_str(),
                                     [file](benchmark::State& s) { readFileBytesBench(s, file); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("parts/") + c.label + "/readImageMetadataFromBytes").c_str(),
                                     [file](benchmark::State& s) { fromBytesBench(s, file); })
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("json/parseJsonLimited", parseJsonBench)->Unit(benchmark::kMillisecond);
    if (!gCorpus.empty()) {
        benchmark::RegisterBenchmark("json/corpus/parseJsonLimited", parseCorpusJsonBench)->Unit(benchmark::kMicrosecond);
    }
    for (const auto& [label, file, hidden] : {std::tuple{"hidden", "stealth-1024x1536.png", true},
                                              std::tuple{"plain", "rgba-1024x1536.png", false}}) {
        const std::string f = file;
        const bool h = hidden;
        benchmark::RegisterBenchmark((std::string("stealth/") + label + "/readImageMetadataFromBytes").c_str(),
                                     [f, h](benchmark::State& s) { stealthReadBench(s, f, h); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("stealth/") + label + "/spngDecode").c_str(),
                                     [f](benchmark::State& s) { spngDecodeBench(s, f); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("stealth/") + label + "/zlibInflate").c_str(),
                                     [f](benchmark::State& s) { zlibInflateBench(s, f); })
            ->Unit(benchmark::kMillisecond);
    }
    for (const char* entries : {"1", "512"}) {
        const std::string file = std::string("ifd0-make-") + entries + ".webp";
        benchmark::RegisterBenchmark((std::string("ifd0/") + entries + "/readImageMetadata").c_str(),
                                     [file](benchmark::State& s) { readMetadataBench(s, file, std::nullopt); })
            ->Unit(benchmark::kMillisecond);
    }
    // A picture that carries only a C2PA manifest gets the stealth check of a
    // plain one and then the manifest; the store is also read on its own.
    benchmark::RegisterBenchmark("stealth/c2pa/readImageMetadataFromBytes",
                                 [](benchmark::State& s) { stealthReadBench(s, "c2pa-1024x1536.png", true); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("c2pa/store/readC2paProvenance", c2paStoreBench)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
