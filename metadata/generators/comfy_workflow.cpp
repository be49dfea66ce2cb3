// ComfyUI "prompt" graph: one JSON object whose members are the nodes, keyed
// by node id. Each node has a "class_type" and an "inputs" object; an input is
// a literal or a link [sourceId, outputIndex].
//
// Cost: the graph is parsed once; the sampler search and the settings walk
// are one pass each over the nodes. Following links looks node ids up by a
// linear scan of the root, but only for the two prompt chains of one sampler,
// each at most kMaxPromptHops long, and where those give no text the second
// look (comfy_text_trace.h) makes at most kMaxTraceVisits per input, so a
// read stays linear in the graph size however many nodes it has.
#include "metadata/generators/generator_parsers.h"

#include <array>

#include "metadata/generators/comfy_text_trace.h"

namespace viewer {

namespace {

using Kind = JsonValue::Kind;

constexpr std::u16string_view kComfyGenerator = u"ComfyUI";
// Nodes examined along one prompt chain; also what ends a cycle of links.
constexpr int kMaxPromptHops = 8;

// Sampler inputs copied as settings, in this order, under the same keys.
constexpr std::array<std::u16string_view, 7> kSamplerSettings = {
    u"seed", u"noise_seed", u"steps", u"cfg", u"sampler_name", u"scheduler", u"denoise"};
// Inputs that hold the prompt text itself, tried in this order.
constexpr std::array<std::u16string_view, 4> kTextInputs = {u"text", u"text_g", u"prompt", u"positive"};
// Inputs followed upstream when no text input is a string. "clip" comes before
// "text", so an encoder whose text is itself linked leads to its CLIP source.
constexpr std::array<std::u16string_view, 4> kLinkInputs = {u"conditioning", u"conditioning_1", u"clip", u"text"};

std::u16string_view classOf(const JsonValue* node) {
    return stringMember(node, u"class_type").value_or(std::u16string_view());
}

bool contains(std::u16string_view haystack, std::u16string_view needle) {
    return haystack.find(needle) != std::u16string_view::npos;
}

// A loader's file name as one setting; an empty name adds nothing.
void addNamed(std::vector<SettingEntry>& settings, const JsonValue* inputs, std::u16string_view input,
              std::u16string_view key) {
    std::optional<std::u16string> text = scalarText(findMember(inputs, input));
    if (!text || text->empty() || settings.size() >= kMaxListEntries) return;
    settings.push_back(SettingEntry{std::u16string(key), std::move(*text)});
}

void addNodeSettings(std::vector<SettingEntry>& settings, std::u16string_view type, const JsonValue* inputs) {
    if (contains(type, u"CheckpointLoader")) {
        addNamed(settings, inputs, u"ckpt_name", u"model");
    } else if (contains(type, u"UNETLoader")) {
        addNamed(settings, inputs, u"unet_name", u"model");
    } else if (contains(type, u"LoraLoader")) {
        addNamed(settings, inputs, u"lora_name", u"lora");
    } else if (contains(type, u"LatentImage")) {
        const std::optional<std::u16string> width = scalarText(findMember(inputs, u"width"));
        const std::optional<std::u16string> height = scalarText(findMember(inputs, u"height"));
        // Unlike the loader names, the size is appended past the cap and with
        // empty sides ("x768"). The count stays bounded by the nodes that fit
        // in a text of kMaxJsonTextUnits.
        if (width && height) settings.push_back(SettingEntry{u"size", *width + u"x" + *height});
    }
}

}  // namespace

const JsonValue* resolveLink(const JsonValue* root, const JsonValue* link) {
    if (!link || link->items().empty()) return nullptr;
    const std::optional<std::u16string> id = scalarText(&link->items().front());
    if (!id) return nullptr;
    return findMember(root, *id);
}

std::u16string resolveText(const JsonValue* root, const JsonValue* link) {
    const JsonValue* node = resolveLink(root, link);
    if (!node) return {};
    for (int hops = 0; hops < kMaxPromptHops && node->kind() == Kind::Object;) {
        // A zeroed conditioning is the empty prompt, whatever fed it: the
        // negative input of a guidance-free sampler is the positive encoder
        // zeroed, not that encoder's text.
        if (conditioningCarriesNoText(classOf(node))) return {};
        const JsonValue* inputs = findMember(node, u"inputs");
        if (!inputs) return {};
        for (std::u16string_view name : kTextInputs) {
            if (const std::optional<std::u16string_view> text = stringMember(inputs, name)) return std::u16string(*text);
        }
        const JsonValue* next = nullptr;
        for (std::u16string_view name : kLinkInputs) {
            const JsonValue* value = findMember(inputs, name);
            if (value && value->kind() == Kind::Array) {
                next = resolveLink(root, value);
                if (!next) return {};
                break;
            }
        }
        if (!next) return {};
        node = next;
        ++hops;
    }
    return {};
}

std::optional<GenerationInfo> readComfyWorkflow(std::u16string_view text) {
    const JsonPtr root = parseJsonLimited(text);
    return readComfyGraph(root.get());
}

std::optional<GenerationInfo> readComfyGraph(const JsonValue* root) {
    if (!root || root->members().empty()) return std::nullopt;

    // The first node that samples from a prompt; a node that merely selects a
    // sampler (class containing "Sampler" but no "positive") is not it.
    const JsonValue* samplerInputs = nullptr;
    for (const JsonMember& node : root->members()) {
        if (!contains(classOf(&node.value()), u"Sampler")) continue;
        const JsonValue* inputs = findMember(&node.value(), u"inputs");
        if (inputs && findMember(inputs, u"positive")) {
            samplerInputs = inputs;
            break;
        }
    }

    GenerationInfo info;
    info.generator = kComfyGenerator;
    if (samplerInputs) {
        const JsonValue* positive = findMember(samplerInputs, u"positive");
        const JsonValue* negative = findMember(samplerInputs, u"negative");
        info.prompt = resolveText(root, positive);
        info.negativePrompt = resolveText(root, negative);
        // Encoders fed by string, switch and text-generation nodes; a text the
        // first reading found stays as it is.
        std::vector<GeneratedTextInput> generated;
        if (info.prompt.empty()) info.prompt = traceSamplerText(root, positive, u"positive", generated);
        if (info.negativePrompt.empty()) info.negativePrompt = traceSamplerText(root, negative, u"negative", generated);
        for (GeneratedTextInput& request : generated) {
            if (!request.prompt.empty()) info.generatedTextInputs.push_back(std::move(request.prompt));
        }
        for (std::u16string_view key : kSamplerSettings) {
            // A linked input (an array) has no scalar text and adds nothing.
            std::optional<std::u16string> value = scalarText(findMember(samplerInputs, key));
            if (value) info.settings.push_back(SettingEntry{std::u16string(key), std::move(*value)});
        }
    }
    for (const JsonMember& node : root->members()) {
        const JsonValue* inputs = findMember(&node.value(), u"inputs");
        if (inputs) addNodeSettings(info.settings, classOf(&node.value()), inputs);
    }

    if (!samplerInputs && info.settings.empty()) return std::nullopt;
    return info;
}

}  // namespace viewer
