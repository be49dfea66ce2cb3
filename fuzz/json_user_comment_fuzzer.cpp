// A UserComment holding JSON: NovelAI's texts, SwarmUI's parameters or a
// ComfyUI prompt graph, bare or wrapped.
#include "fuzz/json_generators_check.h"
#include "metadata/generators/json_generators.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    fuzz::checkResult(readJsonUserComment(fuzz::textOf(fuzz::bytesOf(data, size))), {u"NovelAI", u"SwarmUI", u"ComfyUI"});
    return 0;
}
