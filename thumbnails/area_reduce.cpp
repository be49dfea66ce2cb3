/*
 * Shrinks four-byte pixels by working out, for each axis on its own, which source indices an
 * output index covers and with what weight. The reduction applies the row weights to blend source
 * rows into one full-width row, then the column weights to turn that row into output pixels.
 * Fitting an image chooses the target size first and runs the reduction only when that size
 * differs.
 */
#include "thumbnails/area_reduce.h"

#include <algorithm>
#include <stdexcept>

#include "imaging/scaled_size.h"

namespace viewer {

namespace {

// One output pixel's share of the source along one axis: the source indices
// it covers and how much of each, in units of one source pixel.
struct Span {
    // The weight at position k belongs to source index first + k, so the weights must stay
    // contiguous.
    std::uint32_t first = 0;
    std::vector<float> weights;
};

// With 5 source pixels for 2 outputs the scale is 2.5: output 0 takes indices 0, 1, 2 with weights
// 0.4, 0.4, 0.2, and output 1 starts at index 2 with 0.2, 0.4, 0.4. A span's weights add up to
// about 1, so the sums need no division later.
std::vector<Span> coverage(std::uint32_t srcLength, std::uint32_t dstLength) {
    std::vector<Span> spans(dstLength);
    const double scale = static_cast<double>(srcLength) / dstLength;
    for (std::uint32_t i = 0; i < dstLength; ++i) {
        const double begin = i * scale;
        const double end = std::min<double>(srcLength, (i + 1) * scale);
        Span& span = spans[i];
        span.first = static_cast<std::uint32_t>(begin);
        for (std::uint32_t s = span.first; s < srcLength && s < end; ++s) {
            const double covered = std::min<double>(end, s + 1) - std::max<double>(begin, s);
            if (covered > 0) span.weights.push_back(static_cast<float>(covered / scale));
        }
    }
    return spans;
}

}  // namespace

std::vector<std::uint8_t> reduceByAreaAverage(std::span<const std::uint8_t> src, std::uint32_t srcWidth,
                                              std::uint32_t srcHeight, std::uint32_t dstWidth, std::uint32_t dstHeight) {
    if (!srcWidth || !srcHeight || !dstWidth || !dstHeight) throw std::invalid_argument("reduceByAreaAverage: empty size");
    if (dstWidth > srcWidth || dstHeight > srcHeight) throw std::invalid_argument("reduceByAreaAverage: enlargement");
    const std::size_t srcRow = std::size_t{srcWidth} * 4;
    // Dividing the span's size avoids a row length times height that could overflow; the zero
    // check above keeps the divisor from being 0.
    if (src.size() / srcRow < srcHeight) throw std::invalid_argument("reduceByAreaAverage: short source");

    const std::vector<Span> columns = coverage(srcWidth, dstWidth);
    const std::vector<Span> rows = coverage(srcHeight, dstHeight);
    std::vector<std::uint8_t> dst(std::size_t{dstWidth} * dstHeight * 4);
    // One output row at a time: the source rows it covers are summed into a
    // full-width row of floats, then each output pixel sums its columns.
    std::vector<float> band(srcRow);
    for (std::uint32_t y = 0; y < dstHeight; ++y) {
        std::fill(band.begin(), band.end(), 0.0f);
        const Span& rowSpan = rows[y];
        for (std::size_t k = 0; k < rowSpan.weights.size(); ++k) {
            const std::uint8_t* line = src.data() + (rowSpan.first + k) * srcRow;
            const float w = rowSpan.weights[k];
            for (std::size_t i = 0; i < srcRow; ++i) band[i] += w * line[i];
        }
        std::uint8_t* out = dst.data() + std::size_t{y} * dstWidth * 4;
        for (std::uint32_t x = 0; x < dstWidth; ++x) {
            const Span& columnSpan = columns[x];
            float sum[4] = {};
            for (std::size_t k = 0; k < columnSpan.weights.size(); ++k) {
                const float* pixel = band.data() + (columnSpan.first + k) * 4;
                const float w = columnSpan.weights[k];
                for (int c = 0; c < 4; ++c) sum[c] += w * pixel[c];
            }
            // The cast truncates, so adding 0.5 rounds to nearest; the clamp holds 254.6 + 0.5 at
            // 255.
            for (int c = 0; c < 4; ++c) out[x * 4 + c] = static_cast<std::uint8_t>(std::clamp(sum[c] + 0.5f, 0.0f, 255.0f));
        }
    }
    return dst;
}

WebpImage fitByAreaAverage(WebpImage image, std::uint32_t longSide) {
    const ImageSize size = scaledSize(image.width, image.height, longSide);
    if (longSide == 0 || (size.width == image.width && size.height == image.height)) return image;
    WebpImage fitted;
    // The image's stride is not passed on, so its rows must be tightly packed.
    fitted.pixels = reduceByAreaAverage(image.pixels, image.width, image.height, size.width, size.height);
    fitted.width = size.width;
    fitted.height = size.height;
    fitted.stride = size.width * 4;
    fitted.bitsPerPixel = image.bitsPerPixel;
    fitted.frameDurations = {0};
    return fitted;
}

}  // namespace viewer
