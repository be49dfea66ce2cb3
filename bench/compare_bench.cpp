// The comparison of two images: two WebUI PNGs with prompts of 60 tags
// compared against reading them both, and two texts of 100,000 words with no
// word in common, two prompts of 4 Mi units read as tags and 20,000 words of
// a small vocabulary (the worst case of the word search) against one pass
// over their words.
//   tarnwick-bench-compare [Google Benchmark options]   the timings
//   tarnwick-bench-compare peak                          one JSON line: peak memory of the 100,000-word comparison
//   tarnwick-bench-compare peak-tags                     the same for two prompts of 4 Mi units read as tags
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "compare/diff_text.h"
#include "compare/image_diff.h"
#include "compare/prompt_diff.h"
#include "core/text.h"
#include "metadata/read_image_metadata.h"
#include "testing/fixture_writers.h"

namespace {

namespace fs = std::filesystem;
using namespace viewer;

// A WebUI parameters text as users write them: 60 tags, a few weighted, a
// negative prompt of 20 tags and the usual settings line.
std::string webuiParameters(int variant) {
    std::string prompt = "masterpiece, best quality";
    for (int i = 0; i < 58; ++i) {
        const int tag = i < 55 ? i : i + 10 * variant;  // B changes the last three
        std::string text = "tag number " + std::to_string(tag);
        if (i % 9 == 0) text = "(" + text + ":" + (variant && i == 9 ? "1.3" : "1.2") + ")";
        else if (i % 13 == 0) text = "((" + text + "))";
        prompt += ", " + text;
    }
    std::string negative = "lowres";
    for (int i = 0; i < 19; ++i) negative += ", bad thing " + std::to_string(i);
    return prompt + "\nNegative prompt: " + negative +
           "\nSteps: 28, Sampler: DPM++ 2M, Schedule type: Karras, CFG scale: 6.5, Seed: " +
           std::to_string(1234567890 + variant) +
           ", Size: 832x1216, Model hash: 6ce0161689, Model: animagineXL_v31, VAE: sdxl_vae.safetensors, "
           "Denoising strength: 0.4, Clip skip: 2, Hires upscale: 1.5, Hires steps: 12, Hires upscaler: R-ESRGAN 4x+, "
           "Lora hashes: \"add_detail: 7c6bad76eb54\", Version: v1.10.1";
}

struct Pair {
    std::u16string a;
    std::u16string b;
};

const Pair& webuiPair() {
    static const Pair pair = [] {
        const fs::path folder = fs::temp_directory_path() / "tarnwick-bench-compare";
        fs::create_directories(folder);
        Pair p;
        for (int variant = 0; variant < 2; ++variant) {
            const fs::path path = folder / (variant ? "b.png" : "a.png");
            const fixtures::Bytes png = fixtures::pngWithChunks({fixtures::tEXt("parameters", webuiParameters(variant))});
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                        static_cast<std::streamsize>(png.size()));
            (variant ? p.b : p.a) = path.u16string();
        }
        return p;
    }();
    return pair;
}

// `lines` lines of `perLine` words each; the words of `prefix` differ from any other prefix's.
std::u16string manyWords(std::size_t words, std::size_t perLine, const std::string& prefix) {
    std::string text;
    for (std::size_t i = 0; i < words; ++i) {
        text += prefix + std::to_string(i);
        text += (i + 1) % perLine == 0 ? '\n' : ' ';
    }
    return toWide(text);
}

std::u16string smallVocabulary(std::size_t words, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, 49);
    std::string text;
    for (std::size_t i = 0; i < words; ++i) text += "w" + std::to_string(pick(random)) + (i % 40 == 39 ? "\n" : " ");
    return toWide(text);
}

// 20 words a line: too few line feeds to read as tags.
constexpr std::size_t kWordsPerLine = 20;

const Pair& disjointTexts() {
    static const Pair pair{manyWords(100'000, kWordsPerLine, "alpha"), manyWords(100'000, kWordsPerLine, "omega")};
    return pair;
}

// Prompts of 4 Mi units each, tags of 5 to 6 units with a comma: the longest
// generation text the readers take, read as some 700,000 tags a side.
const Pair& hugeTagPrompts() {
    static const Pair pair = [] {
        constexpr std::size_t kUnits = 4 * 1024 * 1024;
        Pair p;
        for (std::u16string* text : {&p.a, &p.b}) {
            std::string ascii;
            for (std::size_t i = 0; ascii.size() < kUnits; ++i) {
                ascii += (text == &p.a ? "a" : "b") + std::to_string(i % 100'000) + ", ";
            }
            ascii.resize(kUnits);
            *text = toWide(ascii);
        }
        return p;
    }();
    return pair;
}

const Pair& smallVocabularyTexts() {
    static const Pair pair{smallVocabulary(20'000, 1), smallVocabulary(20'000, 2)};
    return pair;
}

void readBoth(benchmark::State& state) {
    const Pair& p = webuiPair();
    for (auto _ : state) {
        auto a = readImageMetadata(p.a);
        auto b = readImageMetadata(p.b);
        benchmark::DoNotOptimize(a.info);
        benchmark::DoNotOptimize(b.info);
    }
}

void compareOnly(benchmark::State& state) {
    const Pair& p = webuiPair();
    const auto a = readImageMetadata(p.a).info;
    const auto b = readImageMetadata(p.b).info;
    if (!a || !b || comparePrompts(a->prompt, false, b->prompt, false).mode != PromptDiffMode::Tags) {
        state.SkipWithError("the fixture does not read as two WebUI images with tag prompts");
        return;
    }
    for (auto _ : state) {
        std::u16string text = diffPlainText(compareGenerationInfo(a, b));
        benchmark::DoNotOptimize(text.data());
    }
}

void readAndCompare(benchmark::State& state) {
    const Pair& p = webuiPair();
    for (auto _ : state) {
        const auto a = readImageMetadata(p.a).info;
        const auto b = readImageMetadata(p.b).info;
        std::u16string text = diffPlainText(compareGenerationInfo(a, b));
        benchmark::DoNotOptimize(text.data());
    }
}

// The reference for the long texts: one pass over both, counting words.
void countWords(benchmark::State& state, const Pair* p) {
    for (auto _ : state) {
        std::size_t words = 0;
        for (const std::u16string* text : {&p->a, &p->b}) {
            bool inWord = false;
            for (char16_t c : *text) {
                const bool space = c == u' ' || c == u'\n';
                words += !space && !inWord;
                inWord = !space;
            }
        }
        benchmark::DoNotOptimize(words);
    }
}

void compareTexts(benchmark::State& state, const Pair* p) {
    for (auto _ : state) {
        PromptDiff diff = comparePrompts(p->a, false, p->b, false);
        benchmark::DoNotOptimize(diff.runs.data());
        benchmark::DoNotOptimize(diff.added.data());
    }
}

BENCHMARK(readBoth)->Name("compare/webui/readBoth")->Unit(benchmark::kMicrosecond);
BENCHMARK(compareOnly)->Name("compare/webui/compare")->Unit(benchmark::kMicrosecond);
BENCHMARK(readAndCompare)->Name("compare/webui/readAndCompare")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(countWords, disjoint, &disjointTexts())->Name("compare/disjoint/countWords")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(compareTexts, disjoint, &disjointTexts())->Name("compare/disjoint/compare")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(countWords, hugeTags, &hugeTagPrompts())->Name("compare/hugeTags/countWords")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(compareTexts, hugeTags, &hugeTagPrompts())->Name("compare/hugeTags/compare")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(countWords, vocabulary, &smallVocabularyTexts())
    ->Name("compare/vocabulary/countWords")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(compareTexts, vocabulary, &smallVocabularyTexts())
    ->Name("compare/vocabulary/compare")
    ->Unit(benchmark::kMillisecond);

long statusKib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, n, field) == 0) return std::stol(line.substr(n + 1));
    }
    return -1;
}

// The peak of the comparison alone: the texts are made first, then the
// kernel's high-water mark is reset (5 to clear_refs) and read after.
int peak(const Pair& p) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long baseline = statusKib("VmRSS:");
    const PromptDiff diff = comparePrompts(p.a, false, p.b, false);
    const long peakKib = statusKib("VmHWM:");
    std::printf("{\"baseline_kib\": %ld, \"peak_kib\": %ld, \"text_units\": %zu, \"runs\": %zu}\n", baseline, peakKib,
                p.a.size() + p.b.size(), diff.runs.size());
    return diff.runs.size() + diff.added.size() > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "peak") == 0) return peak(disjointTexts());
    if (argc == 2 && std::strcmp(argv[1], "peak-tags") == 0) return peak(hugeTagPrompts());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
