// readComfyWorkflow over one decoded "prompt" text.
#include "fuzz/fuzz_support.h"
#include "metadata/generators/comfy_text_trace.h"
#include "metadata/generators/generator_parsers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    const auto info = readComfyWorkflow(fuzz::textOf(fuzz::bytesOf(data, size)));
    if (!info) return 0;
    FUZZ_CHECK(info->generator == u"ComfyUI");
    // "size" entries are appended without the list limit; every other one is capped.
    std::size_t capped = 0;
    for (const SettingEntry& setting : info->settings) {
        FUZZ_CHECK(!setting.key.empty());
        if (setting.key != u"size") ++capped;
    }
    FUZZ_CHECK(capped <= kMaxListEntries);
    // Each trace visits at most kMaxTraceVisits nodes, and each request comes
    // from a node visited; an empty request is never kept.
    FUZZ_CHECK(info->generatedTextInputs.size() <= 2 * static_cast<std::size_t>(kMaxTraceVisits));
    for (const std::u16string& request : info->generatedTextInputs) FUZZ_CHECK(!request.empty());
    return 0;
}
