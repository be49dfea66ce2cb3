// The sidecar parsers over a file's bytes: decoded as a sidecar is, then read
// as each kind. A parameters file gives information only with a settings
// line; SwarmUI's only from a JSON object holding "sui_image_params".
#include "fuzz/fuzz_support.h"
#include "metadata/generators/json_generators.h"
#include "metadata/sidecar_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    const auto bytes = fuzz::bytesOf(data, size);
    const std::u16string text = sidecarText(bytes);
    FUZZ_CHECK(text.size() <= size);
    if (const auto webUi = readSidecarText(SidecarKind::WebUiParameters, text)) {
        FUZZ_CHECK(text.find(u"Steps: ") != std::u16string::npos);
        FUZZ_CHECK(!webUi->settings.empty() && webUi->settings.front().key == u"Steps");
        FUZZ_CHECK(webUi->settings.size() <= kMaxListEntries);
    }
    if (const auto swarm = readSidecarText(SidecarKind::SwarmUiJson, text)) {
        FUZZ_CHECK(swarm->generator == kSwarmUiGenerator);
        FUZZ_CHECK(text.find(u"sui_image_params") != std::u16string::npos || text.find(u'\\') != std::u16string::npos);
    }
    return 0;
}
