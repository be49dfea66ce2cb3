// readPngTextChunks over a whole file in memory.
#include "fuzz/fuzz_support.h"
#include "metadata/containers/png_text.h"

// There are two accepted outcomes: a list within the limits, or a std::runtime_error with a
// message from the list below. An exception of another type is not caught here.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    try {
        const std::vector<TextEntry> entries = readPngTextChunks(fuzz::bytesOf(data, size));
        // The limits hold for every list the reader returns.
        FUZZ_CHECK(entries.size() <= kMaxTextEntries);
        // Counts the units of the texts alone; the names are not part of this sum.
        std::size_t total = 0;
        for (const TextEntry& entry : entries) {
            FUZZ_CHECK(!entry.name.empty());
            total += entry.text.size();
        }
        FUZZ_CHECK(total <= kMaxTextUnits);
    } catch (const std::runtime_error& error) {
        // The list has to keep pace with the messages the reader can throw.
        fuzz::requireKnownMessage(error, {
            "PNGファイルとして読み取れません。",
            "PNGファイルの情報が途中で切れています。",
            "生成情報が読み取り上限を超えています。",
            "PNGの情報名が不正です。",
            "PNGの情報の圧縮方式に対応していません。",
            "PNGのテキスト情報が不正です。",
            "圧縮された生成情報が壊れているか、4MBの上限を超えています。",
            "生成情報の合計が読み取り上限を超えています。",
        });
    }
    return 0;
}
