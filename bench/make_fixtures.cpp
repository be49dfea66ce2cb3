// Writes the files the benchmarks read into one folder:
//   webui-1024x1536.png         a typical WebUI PNG, "parameters" before IDAT
//   big-text-after-idat.png     about 100 MiB of incompressible IDAT, texts after it
//   comfyui-prompt-4mib.png     a ComfyUI PNG whose "prompt" graph is just under 4 MiB
//   comfyui-prompt-4mib.json    the same graph as a UTF-8 file (JSON benchmarks)
//   webui-exif.jpg, webui-exif.webp   UserComment in EXIF, as WebUI writes it
//   stealth-1024x1536.png       an RGBA PNG whose alpha bits alone hold a gzip infotext
//   rgba-1024x1536.png          the same picture without hidden bits or texts
//   c2pa-1024x1536.png          the same picture with only a C2PA manifest (caBX), as image services write it
//   c2pa-store.jumbf            that manifest store alone
//   still-4000x4000.webp        a lossy still WebP for the preview benchmark
//   still-16383x16383.webp      the largest still WebP there is (with --huge)
//   json-bomb-SHAPE.png         a PNG of a few kilobytes whose zTXt "prompt" inflates to
//                               the largest text the readers take, in one of the JSON
//                               shapes that cost the most per unit (numbers, empty
//                               arrays, repeated keys, empty objects, escapes)
//   json-bombs/NN.png           36 copies of json-bomb-numbers.png (tarnwick-info -j)
//   control-bombs/NN.png        36 copies of a PNG of about 4 KB whose zTXt "parameters"
//                               inflates to a 4 Mi-unit WebUI text of control characters,
//                               a record of about 126 MB (tarnwick-info -j 1 against -j 15)
//   ifd0-make-1.webp, ifd0-make-512.webp
//                               a WebP whose EXIF IFD0 holds 1 or 512 "Make" entries that
//                               all point at one 4 MiB string without a prefix
// The files are the same bytes every time; a folder whose stamp names this
// version keeps the files it has, so repeated runs skip the slow encodes.
// Usage: tarnwick-bench-fixtures DIR [--huge]
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/synthetic_files.h"
#include "testing/c2pa_fixtures.h"
#include "testing/stealth_fixtures.h"
#include "core/units.h"

using namespace viewer::bench;
using namespace viewer::fixtures;

namespace {

constexpr std::size_t kPngIdatChunk = 65536;  // what common encoders write
constexpr std::size_t kTextCeiling = 4 * viewer::kMiB;
// Bump when any writer below changes its output.
constexpr const char* kFixtureVersion = "tarnwick-bench-fixtures 5";

std::string readStamp(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A lossy WebP encoder's output for width x height, content smooth with some
// detail so the decoder does the work a rendered picture makes it do.
Bytes encodeWebp(int width, int height, float quality, int method) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) throw std::runtime_error("WebPConfigInit");
    config.quality = quality;
    config.method = method;
    WebPPicture pic;
    if (!WebPPictureInit(&pic)) throw std::runtime_error("WebPPictureInit");
    pic.width = width;
    pic.height = height;
    pic.use_argb = 0;  // fill YUV directly: no RGB copy of a 16383 x 16383 picture
    if (!WebPPictureAlloc(&pic)) throw std::runtime_error("WebPPictureAlloc");
    Random rng(static_cast<std::uint64_t>(width) * 7919u + static_cast<std::uint64_t>(height));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pic.y + static_cast<std::size_t>(y) * pic.y_stride;
        for (int x = 0; x < width; ++x) {
            const double wave = 40.0 * std::sin(x * 0.013) * std::cos(y * 0.017);
            row[x] = static_cast<std::uint8_t>(std::clamp(60.0 + 120.0 * x / width + wave + (rng.next() & 15), 0.0, 255.0));
        }
    }
    const int uvWidth = (width + 1) / 2, uvHeight = (height + 1) / 2;
    for (int y = 0; y < uvHeight; ++y) {
        std::uint8_t* u = pic.u + static_cast<std::size_t>(y) * pic.uv_stride;
        std::uint8_t* v = pic.v + static_cast<std::size_t>(y) * pic.uv_stride;
        for (int x = 0; x < uvWidth; ++x) {
            u[x] = static_cast<std::uint8_t>(96 + (64 * x) / uvWidth);
            v[x] = static_cast<std::uint8_t>(160 - (64 * y) / uvHeight);
        }
    }
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &writer;
    const int ok = WebPEncode(&config, &pic);
    WebPPictureFree(&pic);
    if (!ok) {
        WebPMemoryWriterClear(&writer);
        throw std::runtime_error("WebPEncode failed");
    }
    Bytes out(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    return out;
}

// The VP8 chunk payload of a simple-format WebP file (RIFF, WEBP, "VP8 ").
Bytes vp8Payload(const Bytes& webp) {
    if (webp.size() < 20 || std::memcmp(webp.data() + 12, "VP8 ", 4) != 0) throw std::runtime_error("not a VP8 WebP");
    const std::uint32_t n = webp[16] | (webp[17] << 8) | (webp[18] << 16) | (static_cast<std::uint32_t>(webp[19]) << 24);
    return Bytes(webp.begin() + 20, webp.begin() + 20 + n);
}

constexpr std::uint8_t kRgb = 2;  // PNG colour type

Bytes webUiPng() {
    return concat({pngSignature(), pngIhdr(1024, 1536, 8, kRgb), tEXt("parameters", webUiParameters()),
                   idatChunks(zlibCompress(pictureScanlines(1024, 1536, 1), 6), kPngIdatChunk), pngIend()});
}

Bytes bigPng() {
    // 6000 x 5825 RGB: 104.9 MB of scanlines, stored (level 0) because random
    // bytes do not compress; the texts follow the last IDAT.
    constexpr std::uint32_t width = 6000, height = 5825;
    Bytes raw(static_cast<std::size_t>(1 + width * 3) * height);
    Random(42).fill(raw.data(), raw.size());
    for (std::uint32_t y = 0; y < height; ++y) raw[static_cast<std::size_t>(y) * (1 + width * 3)] = 0;
    return concat({pngSignature(), pngIhdr(width, height, 8, kRgb), idatChunks(zlibCompress(raw, 0), kPngIdatChunk),
                   tEXt("parameters", webUiParameters()),
                   zTXt("Comment", "{\"note\": \"written after the image data\"}"), pngIend()});
}

Bytes comfyPng(const std::string& graph) {
    return concat({pngSignature(), pngIhdr(832, 1216, 8, kRgb), tEXt("prompt", graph),
                   idatChunks(zlibCompress(pictureScanlines(832, 1216, 3), 6), kPngIdatChunk), pngIend()});
}

std::u16string webUiParametersUtf16() { return asciiToUtf16(webUiParameters()); }

// The picture of webUiPng with an opaque alpha channel; with `hidden`, a gzip
// infotext in the alpha bits as WebUI's stealth extension writes it.
Bytes rgbaPng(bool hidden, const Bytes& c2paStore = {}) {
    constexpr std::uint32_t width = 1024, height = 1536;
    const Bytes rgb = pictureScanlines(width, height, 1);
    Bytes pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rgb.data() + static_cast<std::size_t>(y) * (1 + width * 3) + 1;
        for (std::uint32_t x = 0; x < width; ++x) {
            pixels.insert(pixels.end(), row + 3 * x, row + 3 * x + 3);
            pixels.push_back(255);
        }
    }
    if (hidden) {
        const std::string text = webUiParameters();
        hideBits(pixels, width, height, 4, StealthForm::Alpha,
                 stealthStream("stealth_pngcomp", gzipCompress(Bytes(text.begin(), text.end()))));
    }
    if (!c2paStore.empty()) return rgbPng(pixels, width, height, 4, 6, {pngChunk("caBX", c2paStore)});
    return rgbPng(pixels, width, height, 4, 6);
}

// A manifest store of the size an image service writes (about 25 KB): an
// icon, the actions, a certificate status, a hash, the claim and a signature.
Bytes imageServiceStore() {
    const Bytes actions = c2paActions({
        {"c2pa.created", c2paAgent("gpt-image", "2.0"), std::string(kIptcSourceTypes) + "trainedAlgorithmicMedia"},
        {"c2pa.converted", {}, ""},
        {"c2pa.watermarked.unbound", {}, ""},
    });
    const Bytes claim = cborMap({{"instanceID", cborText("xmp:iid:3d2834ea-9661-47ef-a8e8-18342f9ac32a")},
                                 {"claim_generator_info", c2paAgent("OpenAI Media Service API", "")},
                                 {"alg", cborText("sha256")}});
    const Bytes icon = jumbfSuperbox("c2pa", "c2pa.icon", {jumbfBox("bfdb", bytesOf("image/png")), jumbfBox("bidb", Bytes(2423, 0x5A))});
    const std::vector<Bytes> assertions = {
        icon, c2paCborBox("c2pa.actions.v2", actions),
        c2paCborBox("c2pa.certificate-status", cborMap({{"ocsp", cborBytes(Bytes(2900, 0x30))}})),
        c2paCborBox("c2pa.hash.data", cborMap({{"hash", cborBytes(Bytes(32, 0x11))}, {"alg", cborText("sha256")}})),
    };
    return c2paStore({c2paManifest("urn:c2pa:3f285491-5d6e-4238-9e7f-ee730b0c4f3a", assertions,
                                   c2paCborBox("c2pa.claim.v2", claim), 17800)});
}

// A JSON text of exactly `units` units: `open`, as many entries as fit with
// `separator` between them, spaces, `close`.
std::string jsonBombText(std::string_view open, std::string_view entry, std::string_view separator,
                         std::string_view close, std::size_t units) {
    std::string text(open);
    const std::size_t room = units - close.size();
    while (text.size() + separator.size() + entry.size() <= room) {
        if (text.size() > open.size()) text += separator;
        text += entry;
    }
    text.append(room - text.size(), ' ');
    return text + std::string(close);
}

Bytes jsonBombPng(const std::string& text) {
    return concat({pngSignature(), pngIhdr(16, 16, 8, kRgb), zTXt("prompt", text),
                   idatChunks(zlibCompress(pictureScanlines(16, 16, 5), 6), kPngIdatChunk), pngIend()});
}

struct JsonBomb {
    const char* shape;
    const char* open;
    const char* entry;
    const char* separator;
    const char* close;
};

constexpr JsonBomb kJsonBombs[] = {
    {"numbers", "[", "0", ",", "]"},
    {"empty-arrays", "[", "[]", ",", "]"},
    {"repeated-keys", "{", "\"a\":0", ",", "}"},
    {"empty-objects", "[", "{}", ",", "]"},
    {"escapes", "\"", "\\n", "", "\""},  // one string of line-feed escapes
};
constexpr int kJsonBombCopies = 36;

// Every unit but the settings line is escaped to six bytes in JSON, and the
// prompt is written in five members of the record.
Bytes controlBombPng() {
    const std::string settings = "\nSteps: 20, Seed: 1";
    return pngWithChunks({zTXt("parameters", std::string(kTextCeiling - settings.size(), '\x01') + settings)});
}

// A WebP whose EXIF chunk is a big-endian TIFF structure with `entries` IFD0
// "Make" entries (ASCII, 4 MiB each) that all name the same value.
Bytes ifd0MakeWebp(std::uint16_t entries) {
    constexpr std::uint32_t kValueBytes = 4 * 1024 * 1024;
    const std::uint32_t valueAt = 8 + 2 + 12u * entries + 4;
    Bytes tiff = bytesOf("MM");
    appendU16(tiff, 42, Order::Big);
    appendU32(tiff, 8, Order::Big);
    appendU16(tiff, entries, Order::Big);
    for (std::uint16_t i = 0; i < entries; ++i) {
        appendU16(tiff, 0x010F, Order::Big);
        appendU16(tiff, 2, Order::Big);
        appendU32(tiff, kValueBytes, Order::Big);
        appendU32(tiff, valueAt, Order::Big);
    }
    appendU32(tiff, 0, Order::Big);
    Bytes value(kValueBytes, 'a');
    value.back() = 0;
    append(tiff, value);
    return webpFile({riffChunk("EXIF", concat({exifHeader(), tiff}))});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [--huge]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const bool huge = argc > 2 && std::string(argv[2]) == "--huge";
    std::filesystem::create_directories(dir);
    const std::string stamp = dir + "/fixtures.stamp";
    const bool reuse = readStamp(stamp) == kFixtureVersion;
    std::filesystem::remove(stamp);
    auto make = [&](const std::string& name, const std::function<Bytes()>& build) {
        const std::string path = dir + "/" + name;
        if (reuse && std::filesystem::exists(path)) return;
        writeFile(path, build());
    };
    try {
        make("webui-1024x1536.png", webUiPng);
        make("big-text-after-idat.png", bigPng);
        // The keyword and its 0 byte share the chunk's 4 MiB with the text.
        const std::string graph = comfyPromptGraph(kTextCeiling - 16);
        make("comfyui-prompt-4mib.json", [&] { return Bytes(graph.begin(), graph.end()); });
        make("comfyui-prompt-4mib.png", [&] { return comfyPng(graph); });

        const Bytes exif = exifWithUserComment(webUiParametersUtf16());
        // About the size WebUI writes for 1024 x 1536 (the corpus has 165 to 300 KB).
        make("webui-exif.jpg", [&] { return jpegWithExif(exif, 1024, 1536, 250'000, 5); });
        make("webui-exif.webp",
             [&] { return webpContainer(vp8Payload(encodeWebp(1024, 1536, 80, 4)), 1024, 1536, exif); });
        make("still-4000x4000.webp", [] { return encodeWebp(4000, 4000, 80, 4); });
        make("stealth-1024x1536.png", [] { return rgbaPng(true); });
        make("rgba-1024x1536.png", [] { return rgbaPng(false); });
        make("c2pa-store.jumbf", imageServiceStore);
        make("c2pa-1024x1536.png", [] { return rgbaPng(false, imageServiceStore()); });
        for (const JsonBomb& bomb : kJsonBombs) {
            const std::string text = jsonBombText(bomb.open, bomb.entry, bomb.separator, bomb.close, kTextCeiling);
            make(std::string("json-bomb-") + bomb.shape + ".png", [&] { return jsonBombPng(text); });
        }
        std::filesystem::create_directories(dir + "/json-bombs");
        const Bytes numbers = jsonBombPng(jsonBombText("[", "0", ",", "]", kTextCeiling));
        for (int i = 0; i < kJsonBombCopies; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "json-bombs/%02d.png", i);
            make(name, [&] { return numbers; });
        }
        std::filesystem::create_directories(dir + "/control-bombs");
        const Bytes controls = controlBombPng();
        for (int i = 0; i < kJsonBombCopies; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "control-bombs/%02d.png", i);
            make(name, [&] { return controls; });
        }
        make("ifd0-make-1.webp", [] { return ifd0MakeWebp(1); });
        make("ifd0-make-512.webp", [] { return ifd0MakeWebp(512); });
        // VP8 stores 14-bit dimensions, so 16383 is the largest still WebP side.
        if (huge) make("still-16383x16383.webp", [] { return encodeWebp(16383, 16383, 60, 0); });
        writeFile(stamp, std::string_view(kFixtureVersion));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fixtures: %s\n", e.what());
        return 1;
    }
    return 0;
}
