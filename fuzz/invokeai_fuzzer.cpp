// InvokeAI's three texts; the first byte chooses which reader gets the rest:
// 'm' invokeai_metadata, 's' sd-metadata, anything else Dream.
#include "fuzz/json_generators_check.h"
#include "metadata/generators/json_generators.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    if (size == 0) return 0;
    const std::u16string text = fuzz::textOf(fuzz::bytesOf(data + 1, size - 1));
    std::optional<GenerationInfo> info;
    if (data[0] == 'm') {
        info = readInvokeAiMetadata(text);
    } else if (data[0] == 's') {
        info = readInvokeAiSdMetadata(text);
    } else {
        info = readInvokeAiDream(text);
        // The bracketed words leave the prompt: none is left whole in it.
        if (info) FUZZ_CHECK(info->prompt.size() <= text.size());
    }
    fuzz::checkResult(info, {u"InvokeAI"});
    return 0;
}
