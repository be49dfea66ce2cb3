#include "metadata/generators/comfy_text_trace.h"

#include <algorithm>
#include <array>
#include <optional>

#include "metadata/generators/generator_parsers.h"

namespace viewer {

namespace {

using Kind = JsonValue::Kind;

// Inputs that hold an encoder's text (the later ones are the per-model inputs
// of SD3, Flux and HiDream encoders), tried in this order.
constexpr std::array<std::u16string_view, 8> kTextInputs = {
    u"text", u"text_g", u"prompt", u"positive", u"t5xxl", u"clip_l", u"clip_g", u"llama"};
// Conditioning nodes that combine two branches; both carry text.
constexpr std::array<std::array<std::u16string_view, 2>, 2> kBranchPairs = {{
    {u"conditioning_1", u"conditioning_2"},
    {u"conditioning_to", u"conditioning_from"},
}};
// Links followed upstream after the sampler input's own name.
constexpr std::array<std::u16string_view, 3> kConditioningLinks = {u"conditioning", u"conditioning_1",
                                                                   u"conditioning_to"};
// String primitives keep their text under one of these.
constexpr std::array<std::u16string_view, 3> kStringInputs = {u"value", u"string", u"text"};
// A node that hands one input on unchanged (PreviewAny's "source").
constexpr std::array<std::u16string_view, 4> kPassThroughInputs = {u"source", u"value", u"string", u"text"};

std::u16string_view classOf(const JsonValue* node) {
    return stringMember(node, u"class_type").value_or(std::u16string_view());
}

bool contains(std::u16string_view haystack, std::u16string_view needle) {
    return haystack.find(needle) != std::u16string_view::npos;
}

bool isLink(const JsonValue* value) { return value && value->kind() == Kind::Array; }

class Trace {
public:
    Trace(const JsonValue* root, std::u16string_view samplerInput, std::vector<GeneratedTextInput>& generated)
        : root_(root), samplerInput_(samplerInput), generated_(generated) {}

    bool exhausted() const { return exhausted_; }

    // A node reached by a conditioning link.
    std::u16string conditioning(const JsonValue* link) {
        const JsonValue* node = enter(link);
        if (!node) return {};
        const Leave leave{chain_};
        const JsonValue* inputs = nodeInputs(node);
        if (!inputs) return {};
        for (std::u16string_view name : kTextInputs) {
            std::u16string text = stringValue(findMember(inputs, name));
            if (!text.empty()) return text;
        }
        for (const auto& pair : kBranchPairs) {
            const JsonValue* first = findMember(inputs, pair[0]);
            const JsonValue* second = findMember(inputs, pair[1]);
            if (!isLink(first) || !isLink(second)) continue;
            std::u16string text = conditioning(first);
            const std::u16string other = conditioning(second);
            if (!text.empty() && !other.empty()) text += u'\n';
            return text + other;
        }
        if (const JsonValue* own = findMember(inputs, samplerInput_); isLink(own)) return conditioning(own);
        for (std::u16string_view name : kConditioningLinks) {
            if (const JsonValue* value = findMember(inputs, name); isLink(value)) return conditioning(value);
        }
        return {};
    }

    // A string literal as it stands, a link as a string source.
    std::u16string stringValue(const JsonValue* value) {
        if (!value) return {};
        if (value->kind() == Kind::String) return std::u16string(value->string());
        if (value->kind() == Kind::Array) return stringSource(value);
        return {};
    }

private:
    // Pops the node entered last when a visit ends.
    struct Leave {
        std::vector<const JsonValue*>& chain;
        ~Leave() { chain.pop_back(); }
    };

    // The node a link leads to, put on the chain; none for a missing node, a
    // node on the chain already, or once the visits are spent.
    const JsonValue* enter(const JsonValue* link) {
        if (exhausted_) return nullptr;
        const JsonValue* node = resolveLink(root_, link);
        if (!node || node->kind() != Kind::Object) return nullptr;
        if (std::find(chain_.begin(), chain_.end(), node) != chain_.end()) return nullptr;
        if (++visits_ > kMaxTraceVisits) {
            exhausted_ = true;
            return nullptr;
        }
        chain_.push_back(node);
        return node;
    }

    // The inputs of a node that may give text; none for a node whose output
    // holds no text the file could show. A text-generation node's request is
    // noted here, wherever it is reached from.
    const JsonValue* nodeInputs(const JsonValue* node) {
        const std::u16string_view type = classOf(node);
        if (conditioningCarriesNoText(type)) return nullptr;
        const JsonValue* inputs = findMember(node, u"inputs");
        if (contains(type, u"TextGenerate")) {
            noteGenerated(node, inputs);
            return nullptr;
        }
        return inputs;
    }

    void noteGenerated(const JsonValue* node, const JsonValue* inputs) {
        const auto known = [&](const GeneratedTextInput& g) { return g.node == node; };
        if (std::any_of(generated_.begin(), generated_.end(), known)) return;
        // Noted before its input is read, so a cycle back to it adds nothing.
        generated_.push_back({node, {}});
        const std::size_t at = generated_.size() - 1;
        std::u16string prompt = stringValue(findMember(inputs, u"prompt"));
        generated_[at].prompt = std::move(prompt);
    }

    // A boolean literal, or a link to a node whose "value" input is one.
    std::optional<bool> switchState(const JsonValue* value) const {
        if (value && value->kind() == Kind::Boolean) return value->boolean();
        if (!isLink(value)) return std::nullopt;
        const JsonValue* state = findMember(findMember(resolveLink(root_, value), u"inputs"), u"value");
        if (state && state->kind() == Kind::Boolean) return state->boolean();
        return std::nullopt;
    }

    std::u16string stringSource(const JsonValue* link) {
        const JsonValue* node = enter(link);
        if (!node) return {};
        const Leave leave{chain_};
        const JsonValue* inputs = nodeInputs(node);
        if (!inputs) return {};
        const std::u16string_view type = classOf(node);
        if (type == u"StringConcatenate") {
            std::u16string text = stringValue(findMember(inputs, u"string_a"));
            text += stringValue(findMember(inputs, u"delimiter"));
            return text + stringValue(findMember(inputs, u"string_b"));
        }
        if (contains(type, u"Switch")) {
            if (const JsonValue* input = findMember(inputs, u"switch")) {
                const std::optional<bool> state = switchState(input);
                if (!state) return {};
                return stringValue(findMember(inputs, *state ? u"on_true" : u"on_false"));
            }
        }
        for (std::u16string_view name : kStringInputs) {
            if (const auto text = stringMember(inputs, name)) return std::u16string(*text);
        }
        // Which of two links a node hands on cannot be told from the graph.
        const JsonValue* passed = nullptr;
        int links = 0;
        for (std::u16string_view name : kPassThroughInputs) {
            if (const JsonValue* value = findMember(inputs, name); isLink(value)) {
                passed = value;
                ++links;
            }
        }
        return links == 1 ? stringSource(passed) : std::u16string();
    }

    const JsonValue* root_;
    std::u16string_view samplerInput_;
    std::vector<GeneratedTextInput>& generated_;
    std::vector<const JsonValue*> chain_;
    int visits_ = 0;
    bool exhausted_ = false;
};

}  // namespace

bool conditioningCarriesNoText(std::u16string_view nodeClass) { return contains(nodeClass, u"ZeroOut"); }

std::u16string traceSamplerText(const JsonValue* root, const JsonValue* link, std::u16string_view samplerInput,
                                std::vector<GeneratedTextInput>& generated) {
    const std::size_t before = generated.size();
    Trace trace(root, samplerInput, generated);
    std::u16string text = trace.conditioning(link);
    if (!trace.exhausted()) return text;
    generated.resize(before);
    return {};
}

}  // namespace viewer
