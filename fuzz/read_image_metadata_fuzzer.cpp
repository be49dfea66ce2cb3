// readImageMetadata over a file held in memory: format detection, the three
// readers, the choice of the generation text and its parser, and the further
// readers (a C2PA manifest last) where those find nothing.
#include "fuzz/fuzz_support.h"
#include "metadata/c2pa_provenance.h"
#include "metadata/containers/png_text.h"
#include "metadata/read_image_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    try {
        const ImageMetadata meta = readImageMetadataFromBytes(fuzz::bytesOf(data, size));
        FUZZ_CHECK(meta.texts.size() <= kMaxTextEntries);
        // Only a further reader's result carries the text it was read from.
        if (meta.sourceText) FUZZ_CHECK(meta.info.has_value());
        if (meta.info) {
            const std::u16string& g = meta.info->generator;
            // A C2PA manifest names its generator itself, and always says
            // that its signature was not verified.
            const auto& settings = meta.info->settings;
            const bool provenance = !settings.empty() && settings.back().key == kC2paSignatureKey &&
                                    settings.back().value == kC2paUnverified;
            FUZZ_CHECK(g == u"Stable Diffusion WebUI" || g == u"NovelAI" || g == u"ComfyUI" || g == u"InvokeAI" ||
                       g == u"Fooocus" || g == u"RuinedFooocus" || g == u"SwarmUI" || provenance);
            // NovelAI keys are the Comment's member names as written, and JSON
            // allows an empty one; the other parsers never produce an empty key.
            if (meta.info->generator != u"NovelAI") {
                for (const SettingEntry& setting : meta.info->settings) FUZZ_CHECK(!setting.key.empty());
            }
        }
    } catch (const std::runtime_error& error) {
        fuzz::requireKnownMessage(error, {
            "対応形式はPNG・WebP・JPEGです。",
            "PNGファイルとして読み取れません。",
            "PNGファイルの情報が途中で切れています。",
            "生成情報が読み取り上限を超えています。",
            "PNGの情報名が不正です。",
            "PNGの情報の圧縮方式に対応していません。",
            "PNGのテキスト情報が不正です。",
            "圧縮された生成情報が壊れているか、4MBの上限を超えています。",
            "生成情報の合計が読み取り上限を超えています。",
            "JPEGの情報を読み取れません。",
        });
    }
    return 0;
}
