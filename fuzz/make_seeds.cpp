// Writes seed corpora for the fuzz harnesses from image files:
//   make_seeds OUT IMAGE...
// For every image, OUT/png_text, OUT/webp_user_comment, OUT/jpeg_exif,
// OUT/exif_ifd0 and OUT/read_image_metadata get a metadata-only copy (pixel
// data cut away, so the seeds stay small and mutations land in the structures
// the readers walk), and the texts the image carries go to the text harnesses'
// folders. The stealth harnesses get small PNGs whole (their pixels are what
// they read) and a few pictures made here with each form of hidden bits.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/text.h"
#include "metadata/containers/byte_cursor.h"
#include "metadata/containers/jpeg_parts.h"
#include "metadata/containers/c2pa_store.h"
#include "metadata/containers/exif_ifd0_texts.h"
#include "metadata/containers/exif_user_comment.h"
#include "metadata/containers/jpeg_segments.h"
#include "metadata/containers/riff_chunks.h"
#include "metadata/read_image_metadata.h"
#include "testing/c2pa_fixtures.h"
#include "testing/stealth_fixtures.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using viewer::ByteCursor;

// Images at most this large are also kept whole.
constexpr std::size_t kWholeSeedBytes = 64 * 1024;
// PNGs at most this large are kept whole for the stealth decoder.
constexpr std::size_t kWholeStealthSeedBytes = 256 * 1024;

// Writes v as four bytes, high byte first when big is set and low byte first otherwise: 16 becomes
// 00 00 00 10 or 10 00 00 00. PNG lengths need the first form, RIFF sizes the second.
void putU32(Bytes& out, std::uint32_t v, bool big) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (big ? 24 - 8 * i : 8 * i)));
}

void append(Bytes& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Every chunk kept, image data chunks emptied; CRCs are left as they were
// (the reader does not check them).
Bytes slimPng(std::span<const std::uint8_t> file) {
    // The signature is copied unchanged. The file must hold at least 8 bytes, which main checks
    // before calling.
    Bytes out(file.begin(), file.begin() + 8);
    ByteCursor c{file, 8};
    // Twelve bytes are the smallest possible chunk (length, type and CRC, no data), so the length
    // and type reads below can be dereferenced without a test.
    while (viewer::remaining(c) >= 12) {
        const std::uint32_t length = *viewer::readU32Be(c);
        const auto type = *viewer::readBytes(c, 4);
        // At least 4 bytes remain here, so the subtraction cannot wrap, while length + 4 could
        // overflow for a huge length. With 20 bytes left, a length of 16 passes and 17 ends the
        // copy, dropping the cut-off chunk.
        if (length > viewer::remaining(c) - 4) break;
        const auto data = *viewer::readBytes(c, length);
        const auto crc = *viewer::readBytes(c, 4);
        const bool image = viewer::bytesEqual(type, "IDAT");
        // The length must be written as 0 together with the omitted data, or a reader would take
        // the following chunks for image data.
        putU32(out, image ? 0 : length, true);
        append(out, type);
        if (!image) append(out, data);
        append(out, crc);
        // Tested after the copy, so the end chunk is kept and whatever trails it is dropped.
        if (viewer::bytesEqual(type, "IEND")) break;
    }
    return out;
}

// Bitstream chunks emptied, frame chunks cut to their 16-byte frame header.
Bytes slimWebp(std::span<const std::uint8_t> file) {
    // Needs 12 bytes: "RIFF", the size and "WEBP". The size copied here is still that of the full
    // file and is replaced after the loop.
    Bytes out(file.begin(), file.begin() + 12);
    ByteCursor c{file, 12};
    while (viewer::remaining(c) >= 8) {
        const auto id = *viewer::readBytes(c, 4);
        const std::uint32_t size = *viewer::readU32Le(c);
        const auto data = viewer::readBytes(c, size);
        // A chunk that claims more bytes than the file has ends the copy; the chunks before it are
        // kept.
        if (!data) break;
        // RIFF pads odd-sized data with one byte that the size does not count. The input is
        // skipped by the original size, while the output below is padded by the kept size: a
        // 7-byte ALPH chunk has a pad byte here but is written with size 0 and none.
        if (size % 2 != 0) viewer::skip(c, 1);
        std::span<const std::uint8_t> kept = *data;
        if (viewer::bytesEqual(id, "VP8 ") || viewer::bytesEqual(id, "VP8L") || viewer::bytesEqual(id, "ALPH")) {
            kept = kept.first(0);
        } else if (viewer::bytesEqual(id, "ANMF")) {
            // A frame chunk shorter than 16 bytes is kept as it is, since first() must not be
            // asked for more than the span holds.
            kept = kept.first(std::min<std::size_t>(kept.size(), 16));
        }
        append(out, id);
        putU32(out, static_cast<std::uint32_t>(kept.size()), false);
        append(out, kept);
        if (kept.size() % 2 != 0) out.push_back(0);
    }
    // The RIFF size leaves out its own field and the "RIFF" before it. With no chunks, out has 12
    // bytes and the size is 4, so the subtraction never wraps.
    const std::uint32_t riffSize = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    return out;
}

// The segments before the scan, then the end marker.
Bytes slimJpeg(std::span<const std::uint8_t> file) {
    Bytes out(file.begin(), file.begin() + 2);
    ByteCursor c{file, 2};
    // A marker and a length field take 4 bytes, so both reads below succeed.
    while (viewer::remaining(c) >= 4) {
        const auto head = *viewer::readBytes(c, 2);
        // 0xDA starts the scan and 0xD9 ends the image. The loop stops before copying either, and
        // also where the next byte is not a marker's 0xFF.
        if (head[0] != 0xFF || head[1] == 0xDA || head[1] == 0xD9) break;
        // A JPEG segment length counts its own two bytes. Reading it through a copy leaves c in
        // front of the field, so the read of the segment takes field and payload together: a
        // length of 16 gives 2 length bytes and 14 of payload.
        ByteCursor lengthAt = c;
        const std::uint16_t length = *viewer::readU16Be(lengthAt);
        if (length < 2) break;
        const auto segment = viewer::readBytes(c, length);
        if (!segment) break;
        append(out, head);
        append(out, *segment);
    }
    // Added however the loop ended, so a file without a usable segment still gives the four bytes
    // FF D8 FF D9.
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

// Creates the missing folders first, because opening an ofstream does not. A file already at the
// path is replaced, so a repeated run refreshes the seeds.
void writeFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const fs::path& path, std::u16string_view text) {
    try {
        // Converted before writeFile is called, so a text that is rejected leaves neither a file
        // nor a folder behind.
        const std::string utf8 = viewer::toUtf8(text);
        writeFile(path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()));
    } catch (const std::runtime_error&) {
        // A text with a lone surrogate has no UTF-8 form; it is not a seed.
    }
}

// Returns the first entry when a name occurs more than once, and null when there is none, which
// keeps a missing text apart from an empty one. The pointer refers into meta.texts and holds only
// while that list is unchanged.
const std::u16string* firstText(const viewer::ImageMetadata& meta, std::u16string_view name) {
    for (const auto& entry : meta.texts) {
        if (entry.name == name) return &entry.text;
    }
    return nullptr;
}

// A text behind the one-byte selector some harnesses take first.
void writeSelected(const fs::path& path, char selector, std::u16string_view text) {
    // Built by count, so a '\x00' selector is kept as a real unit. Selectors must be ASCII to stay
    // a single byte in UTF-8.
    std::u16string selected(1, static_cast<char16_t>(selector));
    selected += text;
    writeText(path, selected);
}

// Pictures holding each form of hidden bits, for the PNG harness as files and
// for the collector harness as its raw input (width - 1, height - 1 in two
// bytes, channels, then the pixels row by row).
void writeStealthSeeds(const fs::path& outDir) {
    using namespace viewer::fixtures;
    // The signature and gzip must agree: the "comp" rows hide compressed text, the "info" rows
    // plain text. The Alpha form needs 4 channels, while Rgb works with 3 or 4.
    struct Seed {
        const char* name;
        std::uint32_t width, height;
        int channels;
        StealthForm form;
        const char* signature;
        bool gzip;
    };
    // Alpha hides one bit per pixel and Rgb three, so 8 x 400 gives 3200 bits and 16 x 64 gives
    // 3072. The text below takes 66 bytes, or 528 bits, before its header; a longer text may need
    // larger pictures.
    const Seed seeds[] = {
        {"alpha-info", 8, 400, 4, StealthForm::Alpha, "stealth_pnginfo", false},
        {"alpha-comp", 24, 40, 4, StealthForm::Alpha, "stealth_pngcomp", true},
        {"rgb-info", 16, 64, 3, StealthForm::Rgb, "stealth_rgbinfo", false},
        {"rgb-comp-in-rgba", 16, 64, 4, StealthForm::Rgb, "stealth_rgbcomp", true},
    };
    const Bytes text = bytesOf("a fox\nNegative prompt: blurry\nSteps: 20, Sampler: Euler a, Seed: 1");
    for (const Seed& s : seeds) {
        Bytes pixels = stealthPicture(s.width, s.height, s.channels);
        // Changes pixels in place, so it must come before both writes; the PNG and the raw seed
        // then hold the same hidden stream.
        hideBits(pixels, s.width, s.height, s.channels, s.form, stealthStream(s.signature, s.gzip ? gzipCompress(text) : text));
        writeFile(outDir / "stealth_png" / (std::string(s.name) + ".png"), rgbPng(pixels, s.width, s.height, s.channels));
        // Must match how the collector harness decodes its first four bytes. For 8 x 400 with
        // alpha they are 07 01 8F 01, as 399 is 0x018F.
        Bytes raw = {static_cast<std::uint8_t>(s.width - 1), static_cast<std::uint8_t>((s.height - 1) >> 8),
                     static_cast<std::uint8_t>(s.height - 1), static_cast<std::uint8_t>(s.channels == 4 ? 1 : 0)};
        append(raw, pixels);
        writeFile(outDir / "stealth_bits" / (std::string(s.name) + ".bin"), raw);
    }
}

// Manifest stores for the C2PA harness, and the CBOR of their assertions for
// the CBOR harness: a generated picture's (versions 2 and 1) and a camera's.
void writeC2paSeeds(const fs::path& outDir) {
    using namespace viewer::fixtures;
    // The actions and the claim are encoded separately because each is used twice: boxed inside
    // the store and alone as a CBOR seed.
    const Bytes v1Actions = c2paActions({{"c2pa.created", cborText("Adobe Firefly"),
                                          std::string(kIptcSourceTypes) + "compositeWithTrainedAlgorithmicMedia"}});
    const Bytes v1Claim = cborMap({{"claim_generator", cborText("Adobe_Firefly c2pa-rs/0.25")},
                                   {"claim_generator_info", cborArray({c2paAgent("Adobe Firefly", "3.1")})}});
    const Bytes v1Store = c2paStore({c2paManifest("urn:c2pa:v1", {c2paCborBox("c2pa.actions", v1Actions)},
                                                  c2paCborBox("c2pa.claim", v1Claim))});
    writeFile(outDir / "c2pa_manifest" / "generated-v2.jumbf", generatedStore());
    writeFile(outDir / "c2pa_manifest" / "generated-v1.jumbf", v1Store);
    writeFile(outDir / "c2pa_manifest" / "camera.jumbf", cameraStore());
    writeFile(outDir / "cbor" / "actions-v1.cbor", v1Actions);
    writeFile(outDir / "cbor" / "claim-v1.cbor", v1Claim);
}

}  // namespace

// Each image is recognised by its first bytes, cut down and written for the container harnesses
// before its metadata is parsed, so an image the parser rejects still leaves those seeds. The
// made-up stealth and C2PA seeds do not depend on the images and follow once at the end.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_seeds OUT IMAGE...\n");
        return 2;
    }
    const fs::path outDir = argv[1];
    int written = 0;
    for (int i = 2; i < argc; ++i) {
        const fs::path image = argv[i];
        std::ifstream in(image, std::ios::binary);
        // A file that cannot be opened reads as empty, matches no format below and is passed over.
        const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The extension stays in the name, so a.png and a.webp do not overwrite each other's
        // seeds.
        const std::string stem = image.filename().string();
        const auto bytes = std::span<const std::uint8_t>(file);

        std::vector<std::string> readers = {"read_image_metadata"};
        Bytes slim;
        // Filled for WebP and JPEG only; a PNG skips the Exif text seeds further down.
        std::optional<std::vector<std::uint8_t>> tiff;
        // The size tests in these branches are also the preconditions of the slim functions, which
        // copy 8, 12 or 2 header bytes unchecked.
        if (file.size() >= 8 && file[0] == 0x89 && file[1] == 0x50) {
            slim = slimPng(bytes);
            readers.push_back("png_text");
            if (file.size() <= kWholeStealthSeedBytes) writeFile(outDir / "stealth_png" / stem, bytes);
        } else if (file.size() >= 12 && viewer::startsWith(bytes, "RIFF") && viewer::bytesEqual(bytes.subspan(8, 4), "WEBP")) {
            slim = slimWebp(bytes);
            readers.push_back("webp_user_comment");
            readers.push_back("exif_ifd0");
            tiff = viewer::readWebpExifTiff(viewer::MemoryByteSource(bytes));
        } else if (file.size() >= 2 && file[0] == 0xFF && file[1] == 0xD8) {
            slim = slimJpeg(bytes);
            readers.push_back("jpeg_exif");
            readers.push_back("exif_ifd0");
            tiff = viewer::readJpegExifTiff(viewer::MemoryByteSource(bytes));
        } else {
            continue;
        }
        for (const std::string& reader : readers) {
            // The suffix keeps the cut copy apart from the whole one, which goes to the same
            // folder under the plain name.
            writeFile(outDir / reader / (stem + ".slim"), slim);
            if (file.size() <= kWholeSeedBytes) writeFile(outDir / reader / stem, bytes);
            // Counts once per reader folder, whole copy or not: 2 for a PNG, 3 for a WebP or JPEG.
            written += 1;
        }
        // A C2PA manifest store the file carries, for the manifest harness.
        {
            const viewer::MemoryByteSource source(bytes);
            // The three container readers are tried in turn whatever the format found above, and
            // the first store wins.
            std::optional<std::vector<std::uint8_t>> store = viewer::readPngC2paStore(source);
            if (!store) store = viewer::readWebpC2paStore(source);
            if (!store) store = viewer::readJpegC2paStore(source);
            if (store) writeFile(outDir / "c2pa_manifest" / (stem + ".jumbf"), *store);
        }

        viewer::ImageMetadata meta;
        try {
            meta = viewer::readImageMetadataFromBytes(bytes);
        } catch (const std::runtime_error&) {
            continue;
        }
        // Several of these texts share a folder, so each gets its own suffix to keep one from
        // replacing another.
        if (tiff) {
            const viewer::ExifIfd0Texts ifd0 = viewer::readExifIfd0Texts(*tiff);
            if (ifd0.prompt) writeText(outDir / "json_user_comment" / (stem + "-ifd0-prompt.txt"), *ifd0.prompt);
            if (ifd0.userComment) writeText(outDir / "json_user_comment" / (stem + "-ifd0-comment.txt"), *ifd0.userComment);
            if (ifd0.workflow) writeText(outDir / "comfy_editor_workflow" / (stem + "-ifd0.txt"), *ifd0.workflow);
            if (const auto comment = viewer::readExifUserCommentText(*tiff)) {
                writeText(outDir / "json_user_comment" / (stem + "-comment.txt"), *comment);
                writeText(outDir / "swarmui" / (stem + "-comment.txt"), *comment);
            }
        }
        // Looked up before the loop because the scheme is a separate entry that may come after
        // "parameters" in the list.
        const bool fooocusScheme = firstText(meta, u"fooocus_scheme") != nullptr;
        for (std::size_t k = 0; k < meta.texts.size(); ++k) {
            const auto& entry = meta.texts[k];
            // The index keeps entries with the same name apart: the third text of a.png becomes
            // a.png-2.txt.
            const std::string name = stem + "-" + std::to_string(k) + ".txt";
            // These tests are not exclusive. A "parameters" text starting with a brace goes to the
            // webui_parameters, swarmui, fooocus and json folders, and to the two that take every
            // text.
            if (entry.name == u"parameters" || entry.name == u"UserComment") writeText(outDir / "webui_parameters" / name, entry.text);
            if (entry.name == u"prompt" || entry.name == u"workflow") writeText(outDir / "comfy_workflow" / name, entry.text);
            if (entry.name == u"workflow") writeText(outDir / "comfy_editor_workflow" / name, entry.text);
            if (entry.name == u"UserComment") writeText(outDir / "json_user_comment" / name, entry.text);
            if (entry.name == u"parameters") {
                writeText(outDir / "swarmui" / name, entry.text);
                writeSelected(outDir / "fooocus" / name, fooocusScheme ? '\x01' : '\x00', entry.text);
            }
            if (entry.name == u"invokeai_metadata") writeSelected(outDir / "invokeai" / name, 'm', entry.text);
            if (entry.name == u"sd-metadata") writeSelected(outDir / "invokeai" / name, 's', entry.text);
            if (entry.name == u"Dream") writeSelected(outDir / "invokeai" / name, 'd', entry.text);
            // The empty test must come first, as front() on an empty string is undefined.
            if (!entry.text.empty() && (entry.text.front() == u'{' || entry.text.front() == u'[')) {
                writeText(outDir / "json" / name, entry.text);
            }
            writeText(outDir / "wildcard_references" / name, entry.text);
            writeText(outDir / "text" / name, entry.text);
        }
        if (const auto* comment = firstText(meta, u"Comment")) {
            std::u16string joined = *comment;
            // The harness splits its input at the first zero byte. The separator is added even
            // without a Description, which then reads as empty.
            joined.push_back(u'\0');
            if (const auto* description = firstText(meta, u"Description")) joined += *description;
            writeText(outDir / "novelai_comment" / (stem + ".txt"), joined);
        }
    }
    writeStealthSeeds(outDir);
    writeC2paSeeds(outDir);
    // The count covers the container seeds only, not the texts, manifests or made-up pictures.
    std::printf("seeds from %d reader inputs\n", written);
    return 0;
}
