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
    const JsonValue* nodes = nullptr;  // array
    const JsonValue* links = nullptr;  // array, may be null
};

struct LinkEnd {
    JsonPtr node;
    std::size_t slot = 0;
};

std::u16string_view typeOf(const JsonPtr& node) {
    const JsonPtr type = findMember(node, u"type");
    return type && type->kind == Kind::String ? std::u16string_view(type->string) : std::u16string_view();
}

bool isActive(const JsonPtr& node) {
    const std::optional<std::u16string> mode = scalarText(findMember(node, u"mode"));
    if (!mode) return true;
    for (std::u16string_view inactive : kInactiveModes) {
        if (*mode == inactive) return false;
    }
    return true;
}

const std::span<const JsonPtr>* arrayOf(const JsonPtr& node, std::u16string_view key) {
    const JsonPtr value = findMember(node, key);
    return value && value->kind == Kind::Array ? &value->items : nullptr;
}

JsonPtr findNode(const Graph& graph, std::u16string_view id) {
    for (const JsonPtr& node : graph.nodes->items) {
        const std::optional<std::u16string> nodeId = scalarText(findMember(node, u"id"));
        if (nodeId && *nodeId == id) return node;
    }
    return nullptr;
}

std::optional<std::size_t> indexOf(const JsonPtr& value) {
    if (!value || value->kind != Kind::Number) return std::nullopt;
    std::size_t n = 0;
    for (char16_t c : value->numberText) {
        if (c < u'0' || c > u'9' || n > 65535) return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - u'0');
    }
    return n;
}

// Where the link of this id starts.
std::optional<LinkEnd> linkOrigin(const Graph& graph, const JsonPtr& linkId) {
    const std::optional<std::u16string> id = scalarText(linkId);
    if (!id || !graph.links) return std::nullopt;
    for (const JsonPtr& link : graph.links->items) {
        JsonPtr thisId, origin, slot;
        if (link->kind == Kind::Array && link->items.size() >= 3) {
            thisId = link->items[0];
            origin = link->items[1];
            slot = link->items[2];
        } else if (link->kind == Kind::Object) {
            thisId = findMember(link, u"id");
            origin = findMember(link, u"origin_id");
            slot = findMember(link, u"origin_slot");
        } else {
            continue;
        }
        const std::optional<std::u16string> text = scalarText(thisId);
        if (!text || *text != *id) continue;
        const std::optional<std::u16string> originId = scalarText(origin);
        const std::optional<std::size_t> originSlot = indexOf(slot);
        if (!originId || !originSlot) return std::nullopt;
        JsonPtr node = findNode(graph, *originId);
        if (!node) return std::nullopt;
        return LinkEnd{std::move(node), *originSlot};
    }
    return std::nullopt;
}

// The node's input of this name, if it is linked: the link id.
JsonPtr linkedInput(const JsonPtr& node, std::u16string_view name) {
    const std::span<const JsonPtr>* inputs = arrayOf(node, u"inputs");
    if (!inputs) return nullptr;
    for (const JsonPtr& input : *inputs) {
        const JsonPtr inputName = findMember(input, u"name");
        if (!inputName || inputName->kind != Kind::String || inputName->string != name) continue;
        JsonPtr link = findMember(input, u"link");
        return link && link->kind != Kind::Null ? link : nullptr;
    }
    return nullptr;
}

// A widget turned into an input and linked holds a stale value.
bool widgetIsLinked(const JsonPtr& node, std::u16string_view widget) {
    const std::span<const JsonPtr>* inputs = arrayOf(node, u"inputs");
    if (!inputs) return false;
    for (const JsonPtr& input : *inputs) {
        const JsonPtr w = findMember(findMember(input, u"widget"), u"name");
        if (!w || w->kind != Kind::String || w->string != widget) continue;
        const JsonPtr link = findMember(input, u"link");
        return link && link->kind != Kind::Null;
    }
    return false;
}

JsonPtr widgetValue(const JsonPtr& node, std::size_t index) {
    const std::span<const JsonPtr>* values = arrayOf(node, u"widgets_values");
    return values && index < values->size() ? (*values)[index] : nullptr;
}

std::u16string_view outputName(const JsonPtr& node, std::size_t slot) {
    const std::span<const JsonPtr>* outputs = arrayOf(node, u"outputs");
    if (!outputs || slot >= outputs->size()) return {};
    const JsonPtr name = findMember((*outputs)[slot], u"name");
    return name && name->kind == Kind::String ? std::u16string_view(name->string) : std::u16string_view();
}

// The one string among the node's widget values; none when it has several,
// since their meaning depends on the node type.
const std::u16string_view* onlyStringWidget(const JsonPtr& node) {
    const std::span<const JsonPtr>* values = arrayOf(node, u"widgets_values");
    if (!values) return nullptr;
    const std::u16string_view* found = nullptr;
    for (const JsonPtr& value : *values) {
        if (value->kind != Kind::String) continue;
        if (found) return nullptr;
        found = &value->string;
    }
    return found;
}

// The first linked input carrying conditioning (combining and area nodes,
// guidance and reference nodes pass their first one on).
JsonPtr conditioningInput(const JsonPtr& node) {
    const std::span<const JsonPtr>* inputs = arrayOf(node, u"inputs");
    if (!inputs) return nullptr;
    for (const JsonPtr& input : *inputs) {
        const JsonPtr type = findMember(input, u"type");
        if (!type || type->kind != Kind::String || type->string != u"CONDITIONING") continue;
        JsonPtr link = findMember(input, u"link");
        if (link && link->kind != Kind::Null) return link;
    }
    return nullptr;
}

std::u16string resolveEditorText(const Graph& graph, const JsonPtr& linkId) {
    std::optional<LinkEnd> at = linkOrigin(graph, linkId);
    for (int hops = 0; at && hops < kMaxPromptHops; ++hops) {
        const JsonPtr& node = at->node;
        const std::u16string_view output = outputName(node, at->slot);
        JsonPtr next;
        // A node that passes each input on through the output of the same name
        // (a control-net node's "positive" and "negative", a reroute's "").
        const std::span<const JsonPtr>* inputs = arrayOf(node, u"inputs");
        if (inputs) {
            for (const JsonPtr& input : *inputs) {
                const JsonPtr name = findMember(input, u"name");
                if (name && name->kind == Kind::String && equalsIgnoringAsciiCase(name->string, output)) {
                    const JsonPtr link = findMember(input, u"link");
                    if (link && link->kind != Kind::Null) next = link;
                    break;
                }
            }
        }
        for (std::size_t i = 0; !next && i < kTextInputs.size(); ++i) next = linkedInput(node, kTextInputs[i]);
        if (!next) {
            const std::u16string_view type = typeOf(node);
            for (const TextHolder& holder : kTextHolders) {
                if (holder.type != type || holder.output != output) continue;
                const JsonPtr value = widgetValue(node, holder.index);
                return value && value->kind == Kind::String ? std::u16string(value->string) : std::u16string();
            }
            if (const std::u16string_view* text = onlyStringWidget(node)) return std::u16string(*text);
            next = conditioningInput(node);
        }
        if (!next) return {};
        at = linkOrigin(graph, next);
    }
    return {};
}

void appendWidget(std::vector<SettingEntry>& settings, const JsonPtr& node, const WidgetSetting& w, std::size_t index) {
    if (w.label.empty() || widgetIsLinked(node, w.widget)) return;
    std::optional<std::u16string> text = scalarText(widgetValue(node, index));
    if (text) appendSetting(settings, w.label, std::move(*text));
}

void appendSamplerSettings(std::vector<SettingEntry>& settings, const JsonPtr& sampler) {
    const std::u16string_view type = typeOf(sampler);
    const std::span<const JsonPtr>* values = arrayOf(sampler, u"widgets_values");
    if (!values) return;
    for (const SamplerLayout& layout : kSamplerLayouts) {
        if (layout.type != type) continue;
        const bool hasControl = values->size() == layout.length;
        if (!hasControl && values->size() != layout.length - 1) return;  // an unknown version of the node
        for (const WidgetSetting& w : layout.settings) {
            const std::size_t index = !hasControl && w.index > layout.seedIndex ? w.index - 1 : w.index;
            appendWidget(settings, sampler, w, index);
        }
        return;
    }
}

void appendNodeSettings(std::vector<SettingEntry>& settings, const JsonPtr& node) {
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

std::optional<GenerationInfo> readComfyEditorGraph(const JsonPtr& root) {
    const JsonPtr nodes = findMember(root, u"nodes");
    if (!nodes || nodes->kind != Kind::Array) return std::nullopt;
    const JsonPtr links = findMember(root, u"links");
    const Graph graph{nodes.get(), links && links->kind == Kind::Array ? links.get() : nullptr};

    // The first running node that samples from a linked prompt.
    JsonPtr sampler;
    for (const JsonPtr& node : nodes->items) {
        if (typeOf(node).find(u"Sampler") == std::u16string_view::npos || !isActive(node)) continue;
        if (linkedInput(node, u"positive")) {
            sampler = node;
            break;
        }
    }

    GenerationInfo info;
    info.generator = u"ComfyUI";
    if (sampler) {
        info.prompt = resolveEditorText(graph, linkedInput(sampler, u"positive"));
        if (const JsonPtr negative = linkedInput(sampler, u"negative")) info.negativePrompt = resolveEditorText(graph, negative);
        appendSamplerSettings(info.settings, sampler);
    }
    for (const JsonPtr& node : nodes->items) {
        if (isActive(node)) appendNodeSettings(info.settings, node);
    }
    if (!sampler && info.settings.empty()) return std::nullopt;
    return info;
}

std::optional<GenerationInfo> readComfyEditorWorkflow(std::u16string_view json) {
    const JsonPtr root = parseJsonLimited(json);
    if (!root || root->kind != Kind::Object) return std::nullopt;
    return readComfyEditorGraph(root);
}

}  // namespace viewer
