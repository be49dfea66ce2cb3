// ComfyUI's editor graph ("workflow"): links followed from the sampler,
// widget values read by position.
#include "fuzz/json_generators_check.h"
#include "metadata/generators/json_generators.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    const std::u16string text = fuzz::textOf(fuzz::bytesOf(data, size));
    const auto info = readComfyEditorWorkflow(text);
    fuzz::checkResult(info, {u"ComfyUI"});
    // Prompts come from the text's own strings, never from beyond it.
    if (info) FUZZ_CHECK(info->prompt.size() <= text.size() && info->negativePrompt.size() <= text.size());
    return 0;
}
