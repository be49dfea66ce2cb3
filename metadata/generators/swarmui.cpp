// SwarmUI's parameters: {"sui_image_params": {"prompt", "negativeprompt",
// every other parameter}, "sui_extra_data": {...}, "sui_models": [...]}. Only
// the image parameters are read; the extra data is timing and dates.
#include <array>

#include "metadata/generators/json_generators.h"
#include "metadata/generators/setting_labels.h"

namespace viewer {

namespace {

// Parameters without a row keep their own name. Width and height need no row for the joined entry,
// which gets its label from kSizeLabel.
constexpr std::array<SettingLabel, 8> kSwarmLabels = {{
    {u"steps", u"Steps"},
    {u"cfgscale", u"CFG scale"},
    {u"seed", u"Seed"},
    {u"sampler", u"Sampler"},
    {u"scheduler", u"Schedule type"},
    {u"model", u"Model"},
    {u"vae", u"VAE"},
    {u"swarm_version", u"Version"},
}};
constexpr std::array<std::u16string_view, 2> kPromptMembers = {u"prompt", u"negativeprompt"};

}  // namespace

std::optional<GenerationInfo> readSwarmUiObject(const JsonValue* root) {
    // Without an object under this member the result is nullopt, which tells the caller that the
    // JSON is not this generator's.
    const JsonValue* params = findMember(root, u"sui_image_params");
    if (!params || params->kind() != JsonValue::Kind::Object) return std::nullopt;
    GenerationInfo info;
    info.generator = kSwarmUiGenerator;
    // A missing prompt becomes empty text rather than a failure, so the settings are still shown.
    info.prompt = stringMember(params, u"prompt").value_or(u"");
    info.negativePrompt = stringMember(params, u"negativeprompt").value_or(u"");
    // The initialiser follows the field order of JsonSettingsRules: labels, skip, width, height.
    // namedObjects stays empty, so parameters that are objects are left out.
    appendJsonSettings(params, {kSwarmLabels, kPromptMembers, u"width", u"height"}, info.settings);
    return info;
}

std::optional<GenerationInfo> readSwarmUiParameters(std::u16string_view json) {
    const JsonPtr root = parseJsonLimited(json);
    if (!root || root->kind() != JsonValue::Kind::Object) return std::nullopt;
    return readSwarmUiObject(root.get());
}

}  // namespace viewer
