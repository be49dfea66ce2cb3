// Fooocus's and RuinedFooocus's "parameters" JSON; the first byte's lowest
// bit says whether a "fooocus_scheme" text stands beside it.
#include "fuzz/json_generators_check.h"
#include "metadata/generators/json_generators.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    if (size == 0) return 0;
    const std::u16string text = fuzz::textOf(fuzz::bytesOf(data + 1, size - 1));
    fuzz::checkResult(readFooocusParameters(text, (data[0] & 1) != 0), {u"Fooocus", u"RuinedFooocus"});
    return 0;
}
