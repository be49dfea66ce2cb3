// Making one image's thumbnail from its file bytes with the program's own
// decoders: libwebp's scaled decode for WebP (the first frame of an
// animation), WIC otherwise, the JPEG decoder's own scaling where it has it,
// and area averaging for what is still larger.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "imaging/webp_image.h"
#include "thumbnails/decode_budget.h"

namespace viewer {

// Every image decoded for a thumbnail, counted so that tests and benchmarks
// can tell a cached opening from one that decodes.
std::atomic<std::uint64_t>& thumbnailDecodes();

// The thumbnail's pixels, at most kThumbnailLongSide on the long side (a
// smaller image at its own size). Raises std::runtime_error with the
// decoders' messages, also for an image beyond their limits; the calling
// thread must have COM initialised.
WebpImage makeThumbnail(std::span<const std::uint8_t> bytes, DecodeBudget& budget);

// The platform half: a non-WebP image decoded into premultiplied BGRA at its
// own size or, where the codec scales as it decodes, at the smallest size it
// offers whose long side is still at least `longSide`. Full-size pixels are
// held under a lease of `budget`, handed back in `lease`.
WebpImage decodeForThumbnail(std::span<const std::uint8_t> bytes, std::uint32_t longSide, DecodeBudget& budget,
                             DecodeBudget::Lease& lease);

}  // namespace viewer
