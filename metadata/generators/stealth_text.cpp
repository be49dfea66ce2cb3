/*
 * Text that starts with a brace and parses as a JSON object goes to the NovelAI reader, and its
 * answer is final; any other text, broken JSON included, goes to the WebUI parser.
 */
#include "metadata/generators/stealth_text.h"

#include "core/json.h"
#include "metadata/generators/generator_parsers.h"
#include "metadata/generators/json_generators.h"

namespace viewer {

std::optional<GenerationInfo> readStealthGenerationInfo(std::u16string_view text) {
    if (!text.empty() && text.front() == u'{') {
        const JsonPtr root = parseJsonLimited(text);
        if (root && root->kind() == JsonValue::Kind::Object) return readNovelAiTexts(root.get());
    }
    return parseWebUiParameters(text);
}

}  // namespace viewer
