// readC2paManifest and the generation information made from it, over the
// bytes of a JUMBF manifest store (a caBX chunk's data). A result keeps the
// limits, and generation information is only ever made for generated media and
// always says its signature was not verified.
#include "fuzz/fuzz_support.h"
#include "metadata/c2pa_provenance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    const auto manifest = readC2paManifest(fuzz::bytesOf(data, size));
    if (!manifest) return 0;
    FUZZ_CHECK(manifest->actions.size() <= kMaxC2paActions);
    const auto info = c2paGenerationInfo(*manifest);
    if (!info) return 0;
    FUZZ_CHECK(info->prompt.empty() && info->negativePrompt.empty());
    FUZZ_CHECK(info->settings.size() <= kMaxC2paActions + 3);
    FUZZ_CHECK(!info->settings.empty() && info->settings.back().key == kC2paSignatureKey &&
               info->settings.back().value == kC2paUnverified);
    bool sourceType = false;
    for (const SettingEntry& setting : info->settings) sourceType = sourceType || setting.key == kC2paSourceTypeKey;
    FUZZ_CHECK(sourceType);
    return 0;
}
