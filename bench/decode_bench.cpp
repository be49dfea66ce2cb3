// The 320-pixel preview of a large still WebP, decoded in process the way the
// loading thread does it (file read included). bench/run.py compares it with
// dwebp doing the same scaled decode.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "imaging/decode_image.h"

namespace {

std::string gFixtures;

constexpr std::uint32_t kPreviewMaxDimension = 320;

void decodePreviewBench(benchmark::State& state, const std::string& name) {
    const std::string path = gFixtures + "/" + name;
    const std::u16string widePath(path.begin(), path.end());
    try {
        viewer::ImageSize stored;
        const viewer::WebpImage image = viewer::decodeImage(widePath, kPreviewMaxDimension, &stored);
        if (image.width != kPreviewMaxDimension && image.height != kPreviewMaxDimension) {
            state.SkipWithError("preview is not 320 pixels on its longer side");
            return;
        }
        state.counters["stored_width"] = stored.width;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    for (auto _ : state) {
        viewer::WebpImage image = viewer::decodeImage(widePath, kPreviewMaxDimension);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [benchmark flags] FIXTURE_DIR\n", argv[0]);
        return 2;
    }
    gFixtures = argv[argc - 1];
    benchmark::RegisterBenchmark("decode/still_4000/decodeImage_320",
                                 [](benchmark::State& s) { decodePreviewBench(s, "still-4000x4000.webp"); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
