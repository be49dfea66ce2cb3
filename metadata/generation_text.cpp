#include "metadata/generation_text.h"

#include <string_view>

#include "metadata/generators/generator_parsers.h"

namespace viewer {

namespace {

// Names are compared exactly (UTF-16 code units, case-sensitive, untrimmed).
const TextEntry* firstEntryNamed(const ImageMetadata& meta, std::u16string_view name) {
    for (const TextEntry& entry : meta.texts) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

// NovelAI names itself in "Software"; without it, a Comment that opens a JSON
// object at its very first code unit is taken as NovelAI's.
bool isNovelAiComment(const ImageMetadata& meta, const TextEntry& comment) {
    const TextEntry* software = firstEntryNamed(meta, u"Software");
    if (software && software->text.find(u"NovelAI") != std::u16string::npos) return true;
    return !comment.text.empty() && comment.text.front() == u'{';
}

}  // namespace

std::optional<GenerationInfo> selectGenerationInfo(const ImageMetadata& meta) {
    if (const TextEntry* parameters = firstEntryNamed(meta, u"parameters")) {
        // A "parameters" text without a settings line does not block the others.
        if (auto info = parseWebUiParameters(parameters->text)) return info;
    }
    if (const TextEntry* comment = firstEntryNamed(meta, u"Comment"); comment && isNovelAiComment(meta, *comment)) {
        const TextEntry* description = firstEntryNamed(meta, u"Description");
        if (auto info = readNovelAiComment(comment->text, description ? std::u16string_view(description->text)
                                                                       : std::u16string_view()))
            return info;
    }
    if (const TextEntry* prompt = firstEntryNamed(meta, u"prompt")) return readComfyWorkflow(prompt->text);
    return std::nullopt;
}

std::u16string fullGenerationText(const ImageMetadata& meta) {
    if (!meta.info) return {};
    if (meta.sourceText) return *meta.sourceText;
    // The text as the generator wrote it, whichever entry the information came from.
    for (const TextEntry& entry : meta.texts) {
        if (entry.name == u"parameters" || entry.name == u"UserComment") return entry.text;
    }
    return writtenOutGenerationText(*meta.info);
}

std::u16string writtenOutGenerationText(const GenerationInfo& info) {
    std::u16string text = info.prompt;
    text += u"\nNegative prompt: ";
    text += info.negativePrompt;
    text += u"\nGenerator: ";
    text += info.generator;
    text += u'\n';
    for (const SettingEntry& setting : info.settings) {
        text += setting.key;
        text += u": ";
        text += setting.value;
        text += u'\n';
    }
    return text;
}

}  // namespace viewer
