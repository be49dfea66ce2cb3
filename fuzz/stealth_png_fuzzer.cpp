// A PNG's hidden bits through libspng: mutated files, truncated or lying
// IHDR fields, corrupt image data, hostile counts and gzip payloads.
#include "fuzz/fuzz_support.h"
#include "metadata/containers/stealth_bits.h"
#include "metadata/generators/stealth_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    const auto bytes = fuzz::bytesOf(data, size);
    if (const auto payload = readStealthPayload(bytes)) {
        FUZZ_CHECK(!payload->bytes.empty() && payload->bytes.size() <= kMaxStealthPayloadBytes);
    }
    if (const auto text = readStealthText(bytes)) {
        FUZZ_CHECK(text->size() <= kMaxStealthInflatedBytes);
        (void)readStealthGenerationInfo(*text);
    }
    return 0;
}
