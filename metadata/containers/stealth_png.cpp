// Feeds the rows of a PNG to the stealth collector through libspng, and turns
// the payload into text.
#include <libdeflate.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/image_limits.h"
#include "core/prefault.h"
#include "core/text.h"
#include "core/units.h"
#include "core/windowed_byte_source.h"
#include "metadata/containers/byte_cursor.h"
#include "metadata/containers/png_chunks.h"
#include "metadata/containers/png_unfilter.h"
#include "metadata/containers/stealth_bits.h"

namespace viewer {

namespace {

// Only IHDR, PLTE, IDAT and IEND reach the decoder, so its chunk cache holds a
// palette at most.
constexpr std::size_t kDecoderChunkLimit = 64 * 1024;
constexpr std::uint8_t kColourRgb = 2;
constexpr std::uint8_t kColourRgba = 6;
// The decoder's reads of the file go through a window of this size.
constexpr std::size_t kReadWindowBytes = 64 * 1024;
// The window a gzip payload is inflated through.
constexpr std::size_t kInflateWindowBytes = 64 * 1024;
// Deflate's worst expansion is a few bytes per 64 KiB stored block and a
// ninth for fixed Huffman codes; image data that takes more room than this
// beside what it inflates to is not read whole, but row by row, as before.
constexpr std::uint64_t wholeStreamCeiling(std::uint64_t inflated) { return inflated + inflated / 4 + 64 * 1024; }
// The rows libspng decodes before the rest is inflated whole: the first byte
// of a signature in the alpha bits (three in the RGB bits). A picture without
// hidden bits is given up by then and never inflated whole.
constexpr std::uint32_t kRowsBeforeWhole = 8;

struct SpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngFree>;

// The file as the decoder sees it: the signature and the critical chunks
// only, read from the file as the decoder asks for them. Text and other
// ancillary chunks were read by the text reader already; skipping them keeps
// the decoder from parsing, inflating and caching them a second time. Reads
// go through a window, so the decoder's many small requests (chunk headers,
// parts of IDAT) cost a read of the file per window; a decode that stops at
// the first rows reads little more than those rows' image data.
struct CriticalStream {
    using Piece = PngLayout::Critical;
    const ByteSource* file = nullptr;
    std::vector<Piece> pieces;
    std::uint64_t walkOnAt = 0;  // where the critical chunks after `pieces` start; 0 when there are none
    bool walkedOn = false;       // `pieces` no longer starts at the signature
    std::unique_ptr<WindowedByteSource> walkWindow;  // the walk on's reads of the file
    std::size_t piece = 0;
    std::uint64_t offset = 0;  // within the piece
    std::vector<std::uint8_t> window;
    std::uint64_t windowStart = 0;  // file offset of window[0]
    std::size_t windowFilled = 0;
    std::string readError;  // the file's read failure, reported instead of "no payload"
};

// The critical chunks from the header at `from` on, noted in `walked` up to
// the layout's bound. A chunk cut short ends the walk: the decoder meets the
// end there.
void noteCriticalFrom(const ByteSource& png, std::uint64_t from, PngLayout& walked) {
    walkPngChunksFrom(
        png, from,
        [&](const PngChunk& chunk) {
            notePngLayout(walked, chunk);
            return walked.walkOnAt == 0;
        },
        PngChunkFilter::criticalAnd({}).withoutEmptyImageData());
}

CriticalStream criticalChunks(const ByteSource& png, const PngLayout* layout) {
    CriticalStream stream;
    stream.file = &png;
    stream.pieces.push_back({0, kPngSignature.size()});
    PngLayout walked;
    if (!layout) noteCriticalFrom(png, kPngSignature.size(), walked);
    const PngLayout& noted = layout ? *layout : walked;
    stream.pieces.insert(stream.pieces.end(), noted.critical.begin(), noted.critical.end());
    stream.walkOnAt = noted.walkOnAt;
    stream.window.resize(kReadWindowBytes);
    return stream;
}

// The next critical chunks after the noted ones, walked now in place of them
// (through one window and into the same list, however often); false when
// there are none.
bool walkOn(CriticalStream& stream) {
    if (stream.walkOnAt == 0) return false;
    if (!stream.walkWindow) stream.walkWindow = std::make_unique<WindowedByteSource>(*stream.file);
    PngLayout next;
    next.critical = std::move(stream.pieces);
    next.critical.clear();
    noteCriticalFrom(*stream.walkWindow, stream.walkOnAt, next);
    stream.pieces = std::move(next.critical);
    stream.walkOnAt = next.walkOnAt;
    stream.walkedOn = true;
    stream.piece = 0;
    stream.offset = 0;
    return !stream.pieces.empty();
}

// Copies `n` bytes of the file from `at` through the window.
void copyThroughWindow(CriticalStream& stream, std::uint64_t at, std::uint8_t* out, std::size_t n) {
    while (n > 0) {
        if (at < stream.windowStart || at - stream.windowStart >= stream.windowFilled) {
            stream.windowFilled = static_cast<std::size_t>(
                std::min<std::uint64_t>(stream.window.size(), stream.file->size() - at));
            stream.file->readAt(at, std::span(stream.window).first(stream.windowFilled));
            stream.windowStart = at;
        }
        const auto from = static_cast<std::size_t>(at - stream.windowStart);
        const std::size_t count = std::min(n, stream.windowFilled - from);
        std::copy_n(stream.window.data() + from, count, out);
        out += count;
        at += count;
        n -= count;
    }
}

int readCritical(spng_ctx*, void* user, void* dest, std::size_t length) {
    auto& stream = *static_cast<CriticalStream*>(user);
    auto* out = static_cast<std::uint8_t*>(dest);
    try {
        while (length > 0) {
            if (stream.piece >= stream.pieces.size() && !walkOn(stream)) return SPNG_IO_EOF;
            const CriticalStream::Piece& piece = stream.pieces[stream.piece];
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length, piece.length - stream.offset));
            copyThroughWindow(stream, piece.offset + stream.offset, out, n);
            out += n;
            length -= n;
            stream.offset += n;
            if (stream.offset == piece.length) {
                ++stream.piece;
                stream.offset = 0;
            }
        }
    } catch (const std::runtime_error& e) {
        stream.readError = e.what();
        return SPNG_IO_ERROR;
    }
    return 0;
}

struct InflateStream {
    z_stream z{};
    bool open = false;
    InflateStream() = default;
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;
    ~InflateStream() {
        if (open) inflateEnd(&z);
    }
};

// Inflates one gzip member through `sink(bytes, count)`, which returns false
// to stop. True when the member ended and the sink took all of it.
template <typename Sink>
bool inflateGzip(std::span<const std::uint8_t> data, std::span<std::uint8_t> window, Sink sink) {
    InflateStream s;
    if (inflateInit2(&s.z, 16 + MAX_WBITS) != Z_OK) return false;
    s.open = true;
    // A payload is at most 4 MiB, so its length fits zlib's uInt everywhere.
    s.z.next_in = const_cast<Bytef*>(data.data());
    s.z.avail_in = static_cast<uInt>(data.size());
    for (;;) {
        s.z.next_out = window.data();
        s.z.avail_out = static_cast<uInt>(window.size());
        const int result = inflate(&s.z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) return false;  // damaged, or cut short
        const std::size_t produced = window.size() - s.z.avail_out;
        if (!sink(window.data(), produced)) return false;
        if (result == Z_STREAM_END) return true;
        if (produced == 0 && s.z.avail_in == 0) return false;
    }
}

// One gzip member of at most kMaxStealthInflatedBytes. The first pass only
// counts, through a small window, so a bomb (a small stream of a huge text)
// is refused once the count passes the ceiling, having allocated nothing
// beyond the window; the second fills a buffer of the size counted.
std::optional<std::vector<std::uint8_t>> gunzip(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> window(kInflateWindowBytes);
    std::size_t size = 0;
    const bool counted = inflateGzip(data, window, [&](const std::uint8_t*, std::size_t n) {
        size += n;
        return size <= kMaxStealthInflatedBytes;
    });
    if (!counted) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(size);
    const bool filled = inflateGzip(data, window, [&](const std::uint8_t* bytes, std::size_t n) {
        out.insert(out.end(), bytes, bytes + n);
        return true;
    });
    if (!filled) return std::nullopt;
    return out;
}


struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// The zlib stream of the first run of IDAT chunks, their frames left out;
// none when it is larger than `ceiling`, or when the run goes on past the
// chunks noted (a file of countless chunks, read row by row instead). The run is read in one read, into a
// buffer neither zero-filled nor faulted in page by page.
struct ImageDataStream {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
};

std::optional<ImageDataStream> readImageDataStream(const CriticalStream& stream, std::uint64_t ceiling) {
    const auto first = std::find_if(stream.pieces.begin(), stream.pieces.end(),
                                    [](const CriticalStream::Piece& p) { return p.imageData; });
    if (first == stream.pieces.end() || stream.walkedOn) return std::nullopt;
    const auto end = std::find_if(first, stream.pieces.end(), [](const CriticalStream::Piece& p) { return !p.imageData; });
    if (end == stream.pieces.end() && stream.walkOnAt != 0) return std::nullopt;
    const std::uint64_t from = first->offset;
    const std::uint64_t to = std::prev(end)->offset + std::prev(end)->length;
    // Ancillary chunks between the IDATs (which PNG forbids) count too.
    if (to - from > ceiling) return std::nullopt;
    const auto runBytes = static_cast<std::size_t>(to - from);
    ImageDataStream out{std::make_unique_for_overwrite<std::uint8_t[]>(runBytes), 0};
    const std::span<std::uint8_t> run(out.bytes.get(), runBytes);
    prefaultForWriting(run);
    stream.file->readAt(from, run);
    // Each piece is IDAT chunks one after another, walked already: their
    // headers are read again from the run, each checked against the piece.
    for (auto piece = first; piece != end; ++piece) {
        auto at = static_cast<std::size_t>(piece->offset - from);
        const auto pieceEnd = static_cast<std::size_t>(piece->offset + piece->length - from);
        while (at < pieceEnd) {
            if (pieceEnd - at < kPngChunkFrameBytes) return std::nullopt;
            const std::uint8_t* header = run.data() + at;
            const std::size_t length = (std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16) |
                                       (std::size_t{header[2]} << 8) | header[3];
            if (length > pieceEnd - at - kPngChunkFrameBytes) return std::nullopt;
            // Moved down over the frames already copied past: never overlapping ahead.
            std::copy_n(run.data() + at + kPngChunkHeaderBytes, length, run.data() + out.size);
            out.size += length;
            at += kPngChunkFrameBytes + length;
        }
    }
    return out;
}

// Rows after `fedRows` fed to the collector from the whole image data,
// inflated at once. None when libdeflate does not give exactly the picture's
// rows (damage, a stream cut short or running on, a wrong Adler-32), where
// libspng is asked to go on row by row; otherwise the outcome libspng's rows
// would have given.
std::optional<std::optional<StealthPayload>> collectRestWhole(const CriticalStream& stream, const spng_ihdr& ihdr,
                                                              int channels, std::uint32_t fedRows,
                                                              StealthCollector& collector) {
    const std::size_t rowBytes = static_cast<std::size_t>(ihdr.width) * static_cast<std::size_t>(channels);
    const std::uint64_t inflated = (std::uint64_t{rowBytes} + 1) * ihdr.height;
    if (inflated > kMaxWholeInflateBytes) return std::nullopt;
    const std::optional<ImageDataStream> compressed = readImageDataStream(stream, wholeStreamCeiling(inflated));
    if (!compressed) return std::nullopt;

    const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor) return std::nullopt;
    // Not zero-filled: libdeflate writes every byte it reports.
    const auto rows = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(inflated));
    // Every page of the rows is written once: made present at once rather
    // than one fault at a time (a sixth of reading such a picture).
    prefaultForWriting(std::span(rows.get(), static_cast<std::size_t>(inflated)));
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(
        decompressor.get(), compressed->bytes.get(), compressed->size, rows.get(), static_cast<std::size_t>(inflated),
        nullptr, &produced);
    if (result != LIBDEFLATE_SUCCESS || produced != inflated) return std::nullopt;

    const std::size_t stride = rowBytes + 1;
    const auto line = [&](std::uint32_t y) { return rows.get() + static_cast<std::size_t>(y) * stride; };
    const auto bytesOf = [&](std::uint32_t columns) {
        return std::min(rowBytes, static_cast<std::size_t>(columns) * static_cast<std::size_t>(channels));
    };
    // Row y's filter undone over its bytes [from, to), the row above being
    // undone over [0, to) already: the filters never look to the right.
    const auto undo = [&](std::uint32_t y, std::size_t from, std::size_t to) {
        const std::span<const std::uint8_t> previous =
            y == 0 ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(line(y - 1) + 1, to);
        return unfilterPngRow(line(y)[0], std::span(line(y) + 1, to), previous, static_cast<std::size_t>(channels), from);
    };
    // libspng reads each row's filter type with the row before and fails on
    // that row for a type above 4: so it is checked as early here.
    const auto nextFilterBad = [&](std::uint32_t y) { return y + 1 < ihdr.height && line(y + 1)[0] >= kPngFilterTypes; };

    // Whether anything is hidden, and how many columns it takes, is settled by
    // the columns the signature and bit count lie in (the first one, in a
    // picture of 152 rows or more). A copy of the collector reads those
    // columns alone until the counts are known; only then is the rest of each
    // needed column undone, so the header rows are not undone whole.
    StealthCollector probe = collector;
    const std::uint32_t headerColumns = collector.headerColumns();
    const std::size_t narrow = bytesOf(headerColumns);
    std::uint32_t probed = 0;  // rows undone over [0, narrow)
    for (std::uint32_t y = 0; y < ihdr.height; ++y) {
        if (!undo(y, 0, narrow)) return std::optional<StealthPayload>();
        probed = y + 1;
        if (y < fedRows) continue;
        if (nextFilterBad(y)) return std::optional<StealthPayload>();
        if (!probe.addRow(y, line(y) + 1, headerColumns) || probe.columnsNeeded()) break;
    }
    // A count still unread when the rows ran out leaves every column in play.
    const std::optional<std::uint32_t> needed = probe.columnsNeeded();
    const std::uint32_t columns = needed ? std::max(*needed, headerColumns) : StealthCollector::kAllColumns;
    const std::size_t wide = bytesOf(columns);
    for (std::uint32_t y = 0; y < ihdr.height; ++y) {
        if (!undo(y, y < probed ? std::min(narrow, wide) : 0, wide)) return std::optional<StealthPayload>();
        if (y < fedRows) continue;
        if (nextFilterBad(y)) return std::optional<StealthPayload>();
        if (!collector.addRow(y, line(y) + 1, columns)) break;
    }
    return collector.payload();
}
}  // namespace

std::optional<StealthPayload> readStealthPayload(const ByteSource& png, StealthInflate inflate, const PngLayout* layout) {
    if (png.size() < kPngSignature.size()) return std::nullopt;
    CriticalStream stream = criticalChunks(png, layout);
    const auto failed = [&]() -> std::optional<StealthPayload> {
        if (!stream.readError.empty()) throw std::runtime_error(stream.readError);
        return std::nullopt;
    };
    // Adler-32 and CRCs are not checked, as the text reader does not check CRCs.
    SpngContext ctx(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
    if (!ctx) return std::nullopt;
    spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);
    spng_set_image_limits(ctx.get(), kMaxImageDimension, kMaxImageDimension);
    spng_set_chunk_limits(ctx.get(), kDecoderChunkLimit, kDecoderChunkLimit);
    if (spng_set_png_stream(ctx.get(), readCritical, &stream) != 0) return std::nullopt;

    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return failed();
    // The writers of these bits save 8-bit RGB(A) without interlacing; the
    // column order would need every row of an interlaced picture at once.
    if (ihdr.bit_depth != 8 || ihdr.interlace_method != 0) return std::nullopt;
    if (ihdr.color_type != kColourRgb && ihdr.color_type != kColourRgba) return std::nullopt;
    if (std::uint64_t{ihdr.width} * ihdr.height * 4 > kMaxDecodedBytes) return std::nullopt;

    const int channels = ihdr.color_type == kColourRgba ? 4 : 3;
    if (spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE) != 0) return failed();
    std::vector<std::uint8_t> row(static_cast<std::size_t>(ihdr.width) * static_cast<std::size_t>(channels));
    StealthCollector collector(ihdr.width, ihdr.height, channels);
    // The first rows tell whether anything is hidden: most pictures stop
    // there. One whose first hidden byte still fits a signature goes on with
    // the whole image data inflated at once, faster than libspng row by row.
    bool wholeTried = inflate == StealthInflate::RowByRow;
    for (std::uint32_t y = 0; y < ihdr.height; ++y) {
        const int result = spng_decode_row(ctx.get(), row.data(), row.size());
        if (result != 0 && result != SPNG_EOI) return failed();
        if (!collector.addRow(y, row.data()) || result == SPNG_EOI) break;
        if (wholeTried || y + 1 < kRowsBeforeWhole) continue;
        wholeTried = true;
        if (auto outcome = collectRestWhole(stream, ihdr, channels, y + 1, collector)) return std::move(*outcome);
    }
    return collector.payload();
}

std::optional<std::u16string> readStealthText(const ByteSource& png, const PngLayout* layout) {
    std::optional<StealthPayload> payload = readStealthPayload(png, StealthInflate::WholeWhereItFits, layout);
    if (!payload) return std::nullopt;
    if (!payload->compressed) return toWide(payload->bytes);
    const std::optional<std::vector<std::uint8_t>> text = gunzip(payload->bytes);
    if (!text) return std::nullopt;
    return toWide(*text);
}

}  // namespace viewer
