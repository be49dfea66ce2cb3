// ComfyUI's editor graph, the "workflow" text: {"nodes": [...], "links": [...]}.
// A node has an "id", a "type", "inputs" (each with a "name", a "type" and the
// id of the "link" that feeds it, or null), "outputs" and "widgets_values",
// the values of its widgets by position. A link is
// [id, origin node, origin slot, target node, target slot, type], or the same
// as an object with "id", "origin_id" and "origin_slot".
//
// The prompts are found from the first sampler: its "positive" and "negative"
// inputs lead, link by link, to the node that holds the text. Settings come
// only from node types whose widget order is known; a widget whose input is
// linked holds a stale value and gives nothing.
#include <array>

#include "core/ascii_case.h"
#include "metadata/generators/json_generators.h"
#include "metadata/generators/setting_labels.h"

namespace viewer {

namespace {

using Kind = JsonValue::Kind;

// Nodes examined along one prompt chain; also what ends a cycle of links.
constexpr int kMaxPromptHops = 8;
// Node modes that keep a node from running: muted, bypassed.
constexpr std::array<std::u16string_view, 2> kInactiveModes = {u"2", u"4"};
// Inputs that carry the text itself into an encoder when it is linked.
constexpr std::array<std::u16string_view, 3> kTextInputs = {u"text", u"text_g", u"prompt"};

// A widget at a position of a node type's widgets_values, as a setting.
struct WidgetSetting {
    std::u16string_view widget;  // the input name it has once linked
    std::size_t index;
    std::u16string_view label;
};

// Sampler widgets; the seed widget is followed by its "control after generate"
// value, which older graphs do not store. Layouts of both lengths are known.
struct SamplerLayout {
    std::u16string_view type;
    std::size_t length;     // widgets_values length with the control value
    std::size_t seedIndex;  // widgets after it sit one place earlier without it
    std::array<WidgetSetting, 6> settings;
};

constexpr std::array<SamplerLayout, 2> kSamplerLayouts = {{
    {u"KSampler",
     7,
     0,
     {{{u"seed", 0, u"Seed"},
       {u"steps", 2, u"Steps"},
       {u"cfg", 3, u"CFG scale"},
       {u"sampler_name", 4, u"Sampler"},
       {u"scheduler", 5, u"Schedule type"},
       {u"denoise", 6, u"Denoising strength"}}}},
    {u"KSamplerAdvanced",
     10,
     1,
     {{{u"noise_seed", 1, u"Seed"},
       {u"steps", 3, u"Steps"},
       {u"cfg", 4, u"CFG scale"},
       {u"sampler_name", 5, u"Sampler"},
       {u"scheduler", 6, u"Schedule type"},
       {}}}},
}};

struct LoaderLayout {
    std::u16string_view type;
    WidgetSetting setting;
};

constexpr std::array<LoaderLayout, 5> kLoaderLayouts = {{
    {u"CheckpointLoaderSimple", {u"ckpt_name", 0, u"Model"}},
    {u"CheckpointLoader", {u"ckpt_name", 1, u"Model"}},
    {u"UNETLoader", {u"unet_name", 0, u"Model"}},
    {u"LoraLoader", {u"lora_name", 0, u"lora"}},
    {u"LoraLoaderModelOnly", {u"lora_name", 0, u"lora"}},
}};
constexpr std::array<std::u16string_view, 2> kLatentTypes = {u"EmptyLatentImage", u"EmptySD3LatentImage"};

// Nodes known to hold several texts, one per output: the output's name tells
// which widget is the one that output passes on.
struct TextHolder {
    std::u16string_view type;
    std::u16string_view output;
    std::size_t index;
};
constexpr std::array<TextHolder, 2> kTextHolders = {{
    {u"SDPromptReader", u"POSITIVE", 3},
    {u"SDPromptReader", u"NEGATIVE", 4},
}};

struct Graph {
    std::span<const JsonValue> nodes;
    std::span<const JsonValue> links;  // may be empty
};

struct LinkEnd {
    const JsonValue* node = nullptr;
    std::size_t slot = 0;
};

std::u16string_view typeOf(const JsonValue* node) { return stringMember(node, u"type").value_or(std::u16string_view()); }

bool isActive(const JsonValue& node) {
    const std::optional<std::u16string> mode = scalarText(findMember(&node, u"mode"));
    if (!mode) return true;
    for (std::u16string_view inactive : kInactiveModes) {
        if (*mode == inactive) return false;
    }
    return true;
}

// The items of the node's array of this name; none when it is missing or no array.
std::span<const JsonValue> arrayOf(const JsonValue* node, std::u16string_view key) {
    const JsonValue* value = findMember(node, key);
    return value ? value->items() : std::span<const JsonValue>();
}

bool isLink(const JsonValue* link) { return link && link->kind() != Kind::Null; }

const JsonValue* findNode(const Graph& graph, std::u16string_view id) {
    for (const JsonValue& node : graph.nodes) {
        const std::optional<std::u16string> nodeId = scalarText(findMember(&node, u"id"));
        if (nodeId && *nodeId == id) return &node;
    }
    return nullptr;
}

std::optional<std::size_t> indexOf(const JsonValue* value) {
    if (!value || value->kind() != Kind::Number) return std::nullopt;
    std::size_t n = 0;
    for (char16_t c : value->numberText()) {
        if (c < u'0' || c > u'9' || n > 65535) return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - u'0');
    }
    return n;
}

// Where the link of this id starts.
std::optional<LinkEnd> linkOrigin(const Graph& graph, const JsonValue* linkId) {
    const std::optional<std::u16string> id = scalarText(linkId);
    if (!id) return std::nullopt;
    for (const JsonValue& link : graph.links) {
        const JsonValue *thisId = nullptr, *origin = nullptr, *slot = nullptr;
        if (link.kind() == Kind::Array && link.items().size() >= 3) {
            thisId = &link.items()[0];
            origin = &link.items()[1];
            slot = &link.items()[2];
        } else if (link.kind() == Kind::Object) {
            thisId = findMember(&link, u"id");
            origin = findMember(&link, u"origin_id");
            slot = findMember(&link, u"origin_slot");
        } else {
            continue;
        }
        const std::optional<std::u16string> text = scalarText(thisId);
        if (!text || *text != *id) continue;
        const std::optional<std::u16string> originId = scalarText(origin);
        const std::optional<std::size_t> originSlot = indexOf(slot);
        if (!originId || !originSlot) return std::nullopt;
        const JsonValue* node = findNode(graph, *originId);
        if (!node) return std::nullopt;
        return LinkEnd{node, *originSlot};
    }
    return std::nullopt;
}

// The node's input of this name, if it is linked: the link id.
const JsonValue* linkedInput(const JsonValue* node, std::u16string_view name) {
    for (const JsonValue& input : arrayOf(node, u"inputs")) {
        if (stringMember(&input, u"name") != name) continue;
        const JsonValue* link = findMember(&input, u"link");
        return isLink(link) ? link : nullptr;
    }
    return nullptr;
}

// A widget turned into an input and linked holds a stale value.
bool widgetIsLinked(const JsonValue* node, std::u16string_view widget) {
    for (const JsonValue& input : arrayOf(node, u"inputs")) {
        if (stringMember(findMember(&input, u"widget"), u"name") != widget) continue;
        return isLink(findMember(&input, u"link"));
    }
    return false;
}

const JsonValue* widgetValue(const JsonValue* node, std::size_t index) {
    const std::span<const JsonValue> values = arrayOf(node, u"widgets_values");
    return index < values.size() ? &values[index] : nullptr;
}

std::u16string_view outputName(const JsonValue* node, std::size_t slot) {
    const std::span<const JsonValue> outputs = arrayOf(node, u"outputs");
    if (slot >= outputs.size()) return {};
    return stringMember(&outputs[slot], u"name").value_or(std::u16string_view());
}

// The one string among the node's widget values; none when it has several,
// since their meaning depends on the node type.
std::optional<std::u16string_view> onlyStringWidget(const JsonValue* node) {
    std::optional<std::u16string_view> found;
    for (const JsonValue& value : arrayOf(node, u"widgets_values")) {
        if (value.kind() != Kind::String) continue;
        if (found) return std::nullopt;
        found = value.string();
    }
    return found;
}

// The first linked input carrying conditioning (combining and area nodes,
// guidance and reference nodes pass their first one on).
const JsonValue* conditioningInput(const JsonValue* node) {
    for (const JsonValue& input : arrayOf(node, u"inputs")) {
        if (stringMember(&input, u"type") != u"CONDITIONING") continue;
        const JsonValue* link = findMember(&input, u"link");
        if (isLink(link)) return link;
    }
    return nullptr;
}

std::u16string resolveEditorText(const Graph& graph, const JsonValue* linkId) {
    std::optional<LinkEnd> at = linkOrigin(graph, linkId);
    for (int hops = 0; at && hops < kMaxPromptHops; ++hops) {
        const JsonValue* node = at->node;
        const std::u16string_view output = outputName(node, at->slot);
        const JsonValue* next = nullptr;
        // A node that passes each input on through the output of the same name
        // (a control-net node's "positive" and "negative", a reroute's "").
        for (const JsonValue& input : arrayOf(node, u"inputs")) {
            const std::optional<std::u16string_view> name = stringMember(&input, u"name");
            if (name && equalsIgnoringAsciiCase(*name, output)) {
                const JsonValue* link = findMember(&input, u"link");
                if (isLink(link)) next = link;
                break;
            }
        }
        for (std::size_t i = 0; !next && i < kTextInputs.size(); ++i) next = linkedInput(node, kTextInputs[i]);
        if (!next) {
            const std::u16string_view type = typeOf(node);
            for (const TextHolder& holder : kTextHolders) {
                if (holder.type != type || holder.output != output) continue;
                const JsonValue* value = widgetValue(node, holder.index);
                return value ? std::u16string(value->string()) : std::u16string();
            }
            if (const std::optional<std::u16string_view> text = onlyStringWidget(node)) return std::u16string(*text);
            next = conditioningInput(node);
        }
        if (!next) return {};
        at = linkOrigin(graph, next);
    }
    return {};
}

void appendWidget(std::vector<SettingEntry>& settings, const JsonValue* node, const WidgetSetting& w, std::size_t index) {
    if (w.label.empty() || widgetIsLinked(node, w.widget)) return;
    std::optional<std::u16string> text = scalarText(widgetValue(node, index));
    if (text) appendSetting(settings, w.label, std::move(*text));
}

void appendSamplerSettings(std::vector<SettingEntry>& settings, const JsonValue* sampler) {
    const std::u16string_view type = typeOf(sampler);
    const JsonValue* values = findMember(sampler, u"widgets_values");
    if (!values || values->kind() != Kind::Array) return;
    const std::size_t count = values->items().size();
    for (const SamplerLayout& layout : kSamplerLayouts) {
        if (layout.type != type) continue;
        const bool hasControl = count == layout.length;
        if (!hasControl && count != layout.length - 1) return;  // an unknown version of the node
        for (const WidgetSetting& w : layout.settings) {
            const std::size_t index = !hasControl && w.index > layout.seedIndex ? w.index - 1 : w.index;
            appendWidget(settings, sampler, w, index);
        }
        return;
    }
}

void appendNodeSettings(std::vector<SettingEntry>& settings, const JsonValue* node) {
    const std::u16string_view type = typeOf(node);
    for (const LoaderLayout& loader : kLoaderLayouts) {
        if (loader.type == type) {
            appendWidget(settings, node, loader.setting, loader.setting.index);
            return;
        }
    }
    for (std::u16string_view latent : kLatentTypes) {
        if (latent != type || widgetIsLinked(node, u"width") || widgetIsLinked(node, u"height")) continue;
        const std::optional<std::u16string> width = scalarText(widgetValue(node, 0));
        const std::optional<std::u16string> height = scalarText(widgetValue(node, 1));
        if (width && height) appendSetting(settings, kSizeLabel, *width + u"x" + *height);
        return;
    }
}

}  // namespace

std::optional<GenerationInfo> readComfyEditorGraph(const JsonValue* root) {
    const JsonValue* nodes = findMember(root, u"nodes");
    if (!nodes || nodes->kind() != Kind::Array) return std::nullopt;
    const JsonValue* links = findMember(root, u"links");
    const Graph graph{nodes->items(), links ? links->items() : std::span<const JsonValue>()};

    // The first running node that samples from a linked prompt.
    const JsonValue* sampler = nullptr;
    for (const JsonValue& node : graph.nodes) {
        if (typeOf(&node).find(u"Sampler") == std::u16string_view::npos || !isActive(node)) continue;
        if (linkedInput(&node, u"positive")) {
            sampler = &node;
            break;
        }
    }

    GenerationInfo info;
    info.generator = u"ComfyUI";
    if (sampler) {
        info.prompt = resolveEditorText(graph, linkedInput(sampler, u"positive"));
        if (const JsonValue* negative = linkedInput(sampler, u"negative")) info.negativePrompt = resolveEditorText(graph, negative);
        appendSamplerSettings(info.settings, sampler);
    }
    for (const JsonValue& node : graph.nodes) {
        if (isActive(node)) appendNodeSettings(info.settings, &node);
    }
    if (!sampler && info.settings.empty()) return std::nullopt;
    return info;
}

std::optional<GenerationInfo> readComfyEditorWorkflow(std::u16string_view json) {
    const JsonPtr root = parseJsonLimited(json);
    if (!root || root->kind() != Kind::Object) return std::nullopt;
    return readComfyEditorGraph(root.get());
}

}  // namespace viewer
