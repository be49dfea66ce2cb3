// SwarmUI's parameters JSON, as a "parameters" text or a UserComment holds it.
#include "fuzz/json_generators_check.h"
#include "metadata/generators/json_generators.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    fuzz::checkResult(readSwarmUiParameters(fuzz::textOf(fuzz::bytesOf(data, size))), {u"SwarmUI"});
    return 0;
}
