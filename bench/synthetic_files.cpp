/*
 * Generates benchmark input in memory: raw scanlines, a WebUI infotext, ComfyUI graphs, and EXIF,
 * WebP and JPEG bytes. Each random part draws from a Random with a fixed or passed seed, so the
 * order of draws is part of the output, and adding or moving one changes the bytes after it. Graph
 * text flows from appendPipeline through GraphWriter into one growing string, which
 * comfyPromptGraph trims to size and closes. The EXIF block from exifWithUserComment is meant to
 * be passed on to webpContainer or jpegWithExif, and writeFile puts finished bytes on disk.
 */
#include "bench/synthetic_files.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "metadata/containers/exif_user_comment.h"

namespace viewer::bench {

using fixtures::append;
using fixtures::appendU16;
using fixtures::concat;
using fixtures::Order;

// The shifts would turn a state of zero into zero forever, which is why the constructor replaces a
// zero seed. The multiplication scrambles only the returned value; the stored state stays as the
// shifts left it.
std::uint64_t Random::next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1Dull;
}

// Uses one draw for eight bytes and one more for a shorter tail. For n = 11 that is two draws,
// with three bytes taken from the second, so nothing is written past out + n.
void Random::fill(std::uint8_t* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t v = next();
        std::memcpy(out + i, &v, 8);
    }
    if (i < n) {
        const std::uint64_t v = next();
        std::memcpy(out + i, &v, n - i);
    }
}

namespace {

// Lowest byte first, the order RIFF uses: 831 (0x33F) becomes 3F 03 00. Bits above the 24th are
// dropped.
void appendU24Le(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 3; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// json.dumps with ensure_ascii: non-ASCII as \uXXXX, control characters escaped.
void appendJsonString(std::string& out, std::u16string_view s) {
    static const char* hex = "0123456789abcdef";
    out.push_back('"');
    for (char16_t c : s) {
        switch (c) {
        case u'"': out += "\\\""; break;
        case u'\\': out += "\\\\"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c > 0x7E) {
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(c >> shift) & 0xF]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
}

// Takes ASCII only: the bytes are widened one by one, so UTF-8 sequences would not be decoded.
void appendJsonString(std::string& out, std::string_view ascii) { appendJsonString(out, asciiToUtf16(ascii)); }

const char* const kTags[] = {
    "masterpiece", "best quality", "1girl", "solo", "long hair", "looking at viewer", "smile",
    "blue eyes", "outdoors", "cherry blossoms", "school uniform", "(detailed background:1.2)",
    "depth of field", "<lora:add_detail:0.6>", "sunlight", "wind", "floating hair", "from side",
    "(watercolor:0.8)", "[red|blue] ribbon", "night sky", "city lights", "reflection", "rain",
    "umbrella", "absurdres", "highres", "very aesthetic", "newest", "{{{ornate}}}",
};
constexpr std::size_t kTagCount = sizeof(kTags) / sizeof(kTags[0]);

// A prompt of about `approxChars` characters: tags, line breaks, a few Japanese words.
std::u16string promptText(Random& rng, std::size_t approxChars) {
    std::u16string s;
    // The length is tested before each addition, so the last tag may carry the text past
    // approxChars. Separators go in front of an entry, never after the last one, and a length of 0
    // gives an empty string.
    while (s.size() < approxChars) {
        // On average one separator in nine breaks the line, so the JSON also contains \n escapes.
        if (!s.empty()) s += (rng.below(9) == 0) ? u",\n" : u", ";
        if (rng.below(11) == 0) {
            s += u"\u685c\u306e\u4e0b\u3067\u5fae\u7b11\u3080\u5c11\u5973";  // 桜の下で微笑む少女
        } else {
            s += asciiToUtf16(kTags[rng.below(kTagCount)]);
        }
    }
    return s;
}

// Appends nodes to one JSON object as text. Calls must come as beginNode, then the inputs, then
// endNode; nothing checks this. The object's closing brace is left to the caller, so out is not
// valid JSON until that is added.
struct GraphWriter {
    std::string out;
    bool firstNode = true;

    void beginNode(int id, std::string_view classType) {
        out += firstNode ? "{" : ", ";
        firstNode = false;
        appendJsonString(out, std::to_string(id));
        out += ": {\"inputs\": {";
        // class_type is written after the inputs, so the name is copied here and held until
        // endNode.
        pendingClass = classType;
        firstInput = true;
    }
    void key(std::string_view name) {
        if (!firstInput) out += ", ";
        firstInput = false;
        appendJsonString(out, name);
        out += ": ";
    }
    void str(std::string_view name, std::string_view v) { key(name); appendJsonString(out, v); }
    void text(std::string_view name, std::u16string_view v) { key(name); appendJsonString(out, v); }
    // The value goes out unquoted and exactly as given, which keeps spellings such as
    // 0.7000000000000001. The caller must pass a valid JSON number.
    void num(std::string_view name, std::string_view v) { key(name); out += v; }
    // A link is an array of the source node's id as a string and its output slot as a number: node
    // 1, slot 2 gives ["1", 2].
    void link(std::string_view name, int node, int slot) {
        key(name);
        out += "[";
        appendJsonString(out, std::to_string(node));
        out += ", " + std::to_string(slot) + "]";
    }
    void endNode() {
        out += "}, \"class_type\": ";
        appendJsonString(out, pendingClass);
        out += ", \"_meta\": {\"title\": ";
        appendJsonString(out, pendingClass);
        out += "}}";
    }

    std::string pendingClass;
    bool firstInput = true;
};

// One text-to-image pipeline with a LoRA chain, hires pass and save: the shape
// of a workflow that people keep growing. Returns the next free node id.
int appendPipeline(GraphWriter& g, Random& rng, int id) {
    // All twelve ids are taken before any node is written, so links can name any node of the
    // pipeline. Starting at id 1, ckpt is 1, save is 12 and the function returns 13.
    const int ckpt = id++, lora1 = id++, lora2 = id++, pos = id++, neg = id++, latent = id++, sampler = id++,
              decode = id++, upscale = id++, sampler2 = id++, decode2 = id++, save = id++;
    g.beginNode(ckpt, "CheckpointLoaderSimple");
    g.str("ckpt_name", "sdxl/animagine-xl-3.1.safetensors");
    g.endNode();
    g.beginNode(lora1, "LoraLoader");
    g.str("lora_name", "style/watercolor_v2.safetensors");
    g.num("strength_model", "0.7000000000000001");
    g.num("strength_clip", "1");
    g.link("model", ckpt, 0);
    g.link("clip", ckpt, 1);
    g.endNode();
    g.beginNode(lora2, "LoraLoader");
    g.str("lora_name", "detail/add_detail.safetensors");
    g.num("strength_model", "0.45");
    g.num("strength_clip", "0.45");
    g.link("model", lora1, 0);
    g.link("clip", lora1, 1);
    g.endNode();
    g.beginNode(pos, "CLIPTextEncode");
    // Between 900 and 2699 characters are asked for here, and between 200 and 599 for the negative
    // prompt, so pipelines differ in size.
    g.text("text", promptText(rng, 900 + rng.below(1800)));
    g.link("clip", lora2, 1);
    g.endNode();
    g.beginNode(neg, "CLIPTextEncode");
    g.text("text", promptText(rng, 200 + rng.below(400)));
    g.link("clip", lora2, 1);
    g.endNode();
    g.beginNode(latent, "EmptyLatentImage");
    g.num("width", "832");
    g.num("height", "1216");
    g.num("batch_size", "1");
    g.endNode();
    // The first pass samples the empty latent at full denoise. The second starts from the upscaled
    // result of the first, with fewer steps and a denoise of 0.45; both share the model and the
    // two prompts.
    for (int pass = 0; pass < 2; ++pass) {
        g.beginNode(pass == 0 ? sampler : sampler2, "KSampler");
        // The remainder keeps the seed to at most 15 digits.
        g.num("seed", std::to_string(rng.next() % 1000000000000000ull));
        g.num("steps", pass == 0 ? "28" : "14");
        g.num("cfg", pass == 0 ? "7.5" : "5");
        g.str("sampler_name", "dpmpp_2m_sde_gpu");
        g.str("scheduler", "karras");
        g.num("denoise", pass == 0 ? "1" : "0.45");
        g.link("model", lora2, 0);
        g.link("positive", pos, 0);
        g.link("negative", neg, 0);
        g.link("latent_image", pass == 0 ? latent : upscale, 0);
        g.endNode();
        if (pass == 0) {
            g.beginNode(decode, "VAEDecode");
            g.link("samples", sampler, 0);
            g.link("vae", ckpt, 2);
            g.endNode();
            g.beginNode(upscale, "LatentUpscaleBy");
            g.str("upscale_method", "nearest-exact");
            g.num("scale_by", "1.5");
            g.link("samples", sampler, 0);
            g.endNode();
        }
    }
    g.beginNode(decode2, "VAEDecode");
    g.link("samples", sampler2, 0);
    g.link("vae", ckpt, 2);
    g.endNode();
    g.beginNode(save, "SaveImage");
    g.str("filename_prefix", "ComfyUI/%date:yyyy-MM-dd%/hires");
    g.link("images", decode2, 0);
    g.endNode();
    return id;
}

}  // namespace

Bytes pictureScanlines(std::uint32_t width, std::uint32_t height, std::uint64_t seed) {
    Random rng(seed);
    // One filter byte plus three bytes per pixel: a width of 1024 gives rows of 3073 bytes, and
    // 1536 rows make 4,720,128 bytes.
    const std::size_t row = 1 + std::size_t{width} * 3;
    Bytes raw(row * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* p = raw.data() + y * row;
        *p++ = 0;
        for (std::uint32_t x = 0; x < width; ++x) {
            // One draw serves a whole pixel; the three channels take separate bits of it, so their
            // noise is independent.
            const std::uint64_t noise = rng.next();
            // Gradients give deflate long matches; 3 bits of noise per channel keep
            // the ratio near that of a rendered picture (about 2 MB for 1024 x 1536).
            p[0] = static_cast<std::uint8_t>(((x * 255u) / width + (noise & 7)) & 0xFF);
            // The gradient reaches 254 and the noise adds up to 7, so the mask can wrap: 254 + 7 =
            // 261 becomes 5. Red behaves the same way, while blue stays below 134 and never wraps.
            p[1] = static_cast<std::uint8_t>(((y * 255u) / height + ((noise >> 8) & 7)) & 0xFF);
            p[2] = static_cast<std::uint8_t>((((x + y) * 127u) / (width + height) + ((noise >> 16) & 7)) & 0xFF);
            p += 3;
        }
    }
    return raw;
}

// Fixed text without random parts. The quoted hash lists contain commas of their own, so the
// settings line cannot be parsed by splitting at every comma.
std::string webUiParameters() {
    return "masterpiece, best quality, 1girl, solo, long hair, looking at viewer, smile, blue eyes, "
           "school uniform, cherry blossoms, outdoors, (detailed background:1.2), depth of field, "
           "sunlight, wind, floating hair, <lora:add_detail:0.6>, <lora:watercolor_v2:0.4>, "
           "(watercolor:0.8), [red|blue] ribbon, absurdres, highres\n"
           "Negative prompt: (worst quality, low quality:1.4), lowres, bad anatomy, bad hands, text, "
           "error, missing fingers, extra digit, fewer digits, cropped, jpeg artifacts, signature, "
           "watermark, username, blurry, easynegative, ng_deepnegative_v1_75t\n"
           "Steps: 28, Sampler: DPM++ 2M Karras, CFG scale: 7, Seed: 1234567890, Size: 1024x1536, "
           "Model hash: 7ca4bba71f, Model: animagine-xl-3.1, VAE hash: 235745af8d, VAE: sdxl_vae.safetensors, "
           "Denoising strength: 0.45, Clip skip: 2, ADetailer model: face_yolov8n.pt, "
           "ADetailer confidence: 0.3, ADetailer dilate erode: 4, ADetailer mask blur: 4, "
           "ADetailer denoising strength: 0.4, ADetailer inpaint only masked: True, "
           "ADetailer inpaint padding: 32, ADetailer version: 24.1.2, Hires upscale: 1.5, "
           "Hires steps: 14, Hires upscaler: R-ESRGAN 4x+ Anime6B, "
           "Lora hashes: \"add_detail: 7c6bad76eb54, watercolor_v2: 1a2b3c4d5e6f\", "
           "TI hashes: \"easynegative: c74b4e810b03, ng_deepnegative_v1_75t: 54e7e4826d53\", "
           "Version: v1.9.4";
}

std::string comfyPromptGraph(std::size_t targetBytes) {
    // With a fixed seed, equal targets give equal graphs, and a larger target begins with the same
    // pipelines as a smaller one.
    Random rng(0xC0FFEE);
    GraphWriter g;
    int id = 1;
    for (;;) {
        // Grow by whole pipelines and drop the one that overshoots, so the
        // graph stays valid and just under the target.
        const std::size_t mark = g.out.size();
        // Saved with the length because a rollback to an empty string must also bring back the
        // opening brace for the next node.
        const bool wasFirst = g.firstNode;
        id = appendPipeline(g, rng, id);
        // The extra 1 is the closing brace added on return. For a target of 20,000, nodes of
        // 19,999 bytes are kept and nodes of 20,000 are dropped.
        if (g.out.size() + 1 > targetBytes) {
            g.out.resize(mark);
            g.firstNode = wasFirst;
            break;
        }
    }
    // When not even one pipeline fits, the result is an empty but valid object.
    return g.firstNode ? std::string("{}") : g.out + "}";
}

// Order::Big is given twice and must stay the same in both places, so that the UTF-16 text has the
// byte order of the TIFF block around it.
Bytes exifWithUserComment(std::u16string_view text) {
    // IFD0 holds only the Exif IFD pointer, the Exif IFD only the UserComment.
    return fixtures::tiffFile(Order::Big, {},
                              {fixtures::undefinedField(fixtures::kUserCommentTag, fixtures::unicodeComment(text, Order::Big))});
}

// VP8X holds a flag byte, three reserved bytes and the canvas size less one, so a width of 1024 is
// stored as 1023, FF 03 00. Width and height must be at least 1, or the subtraction wraps. vp8Data
// is taken as it is and not compared with the size.
Bytes webpContainer(const Bytes& vp8Data, std::uint32_t width, std::uint32_t height, const Bytes& exif) {
    Bytes vp8x = {0x08, 0, 0, 0};  // EXIF present
    appendU24Le(vp8x, width - 1);
    appendU24Le(vp8x, height - 1);
    return fixtures::webpFile({fixtures::riffChunk("VP8X", vp8x), fixtures::riffChunk("VP8 ", vp8Data),
                               fixtures::riffChunk("EXIF", concat({fixtures::exifHeader(), exif}))});
}

Bytes jpegWithExif(const Bytes& exif, std::uint32_t width, std::uint32_t height, std::size_t scanBytes,
                   std::uint64_t seed) {
    using fixtures::jpegSegment;
    Bytes out = concat({{0xFF, 0xD8}, fixtures::jfifApp0(), fixtures::jpegApp1Exif(exif)});
    for (std::uint8_t table = 0; table < 2; ++table) {
        Bytes dqt = {table};
        // Each row of eight entries shares a value, from 1 for the first eight to 8 for the last.
        // None is 0, which would be an invalid quantizer.
        for (int i = 0; i < 64; ++i) dqt.push_back(static_cast<std::uint8_t>(1 + i / 8));
        append(out, jpegSegment(0xDB, dqt));
    }
    Bytes sof = {8};
    // SOF0 stores height before width, each in 16 bits, so the casts cut off dimensions above
    // 65535.
    appendU16(sof, static_cast<std::uint16_t>(height), Order::Big);
    appendU16(sof, static_cast<std::uint16_t>(width), Order::Big);
    // Three components: the first is sampled 2 x 2 and uses quantization table 0, the other two 1
    // x 1 with table 1, which is 4:2:0 subsampling.
    append(sof, {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    append(out, jpegSegment(0xC0, sof));
    Bytes dht = {0x00};
    for (int i = 0; i < 16; ++i) dht.push_back(i == 2 ? 12 : 0);
    for (std::uint8_t v = 0; v < 12; ++v) dht.push_back(v);
    append(out, jpegSegment(0xC4, dht));
    append(out, jpegSegment(0xDA, {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}));
    Random rng(seed);
    // scanBytes counts the data before stuffing. Each 0xFF adds a zero byte, about one in 256, so
    // the output is slightly longer.
    Bytes scan(scanBytes);
    rng.fill(scan.data(), scan.size());
    for (std::uint8_t b : scan) {
        out.push_back(b);
        if (b == 0xFF) out.push_back(0x00);  // byte stuffing inside entropy-coded data
    }
    // Stuffing leaves no marker inside the scan data, so a reader looking for the next marker
    // after SOS finds this EOI.
    append(out, {0xFF, 0xD9});
    return out;
}

std::u16string asciiToUtf16(std::string_view text) { return std::u16string(text.begin(), text.end()); }

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One check covers both failures: a stream that did not open is already in a failed state, and
    // write leaves it so.
    if (!f) throw std::runtime_error("cannot write " + path);
}

// Goes through the binary overload, so a \n in the text stays a single byte on Windows too.
void writeFile(const std::string& path, std::string_view text) {
    writeFile(path, Bytes(text.begin(), text.end()));
}

}  // namespace viewer::bench
