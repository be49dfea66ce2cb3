/*
 * Turns a manifest's claims into the generator name and settings list of a GenerationInfo. Store
 * bytes are parsed first, and the resulting manifest then passes a gate: at least one action must
 * carry a listed source type, or nothing is returned. After that the generator is chosen and the
 * settings are appended in a fixed order: claim generator, action names, source type, signature
 * state.
 */
#include "metadata/c2pa_provenance.h"

#include <algorithm>
#include <array>
#include <string>

namespace viewer {

namespace {

constexpr std::u16string_view kCreatedAction = u"c2pa.created";

// IPTC digital source types (the last part of their URI) of pictures made by
// a generator rather than a camera or a person.
constexpr std::array<std::u16string_view, 4> kGeneratedSourceTypes = {
    u"trainedAlgorithmicMedia", u"compositeWithTrainedAlgorithmicMedia", u"algorithmicMedia", u"compositeSynthetic"};

std::u16string_view lastPathPart(std::u16string_view uri) {
    const std::size_t slash = uri.rfind(u'/');
    // "x/y/algorithmicMedia" gives "algorithmicMedia"; a trailing slash gives an empty part, which
    // matches no listed type.
    return slash == std::u16string_view::npos ? uri : uri.substr(slash + 1);
}

bool isGenerated(const C2paAction& action) {
    if (!action.digitalSourceType) return false;
    return std::find(kGeneratedSourceTypes.begin(), kGeneratedSourceTypes.end(), lastPathPart(*action.digitalSourceType)) !=
           kGeneratedSourceTypes.end();
}

}  // namespace

std::optional<GenerationInfo> c2paGenerationInfo(const C2paManifest& manifest) {
    if (std::none_of(manifest.actions.begin(), manifest.actions.end(), isGenerated)) return std::nullopt;

    GenerationInfo info;
    // An action without a name compares unequal to kCreatedAction, so it is passed over. Only the
    // first match is consulted: if its agent is absent or empty, the claim generator is used
    // instead, and without that too the generator keeps its default.
    const auto created = std::find_if(manifest.actions.begin(), manifest.actions.end(),
                                      [](const C2paAction& a) { return a.action == kCreatedAction; });
    if (created != manifest.actions.end() && created->softwareAgent && !created->softwareAgent->empty()) {
        info.generator = *created->softwareAgent;
    } else if (manifest.claimGenerator) {
        info.generator = *manifest.claimGenerator;
    }

    if (manifest.claimGenerator) info.settings.push_back({std::u16string(kC2paClaimGeneratorKey), *manifest.claimGenerator});
    // Each named action adds its own entry, so this key can repeat, in manifest order.
    for (const C2paAction& action : manifest.actions) {
        if (action.action) info.settings.push_back({std::u16string(kC2paActionKey), *action.action});
    }
    // The gate above needs an action with a source type, so this search finds one.
    const auto typed = std::find_if(manifest.actions.begin(), manifest.actions.end(),
                                    [](const C2paAction& a) { return a.digitalSourceType.has_value(); });
    if (typed != manifest.actions.end()) {
        info.settings.push_back({std::u16string(kC2paSourceTypeKey), std::u16string(lastPathPart(*typed->digitalSourceType))});
    }
    info.settings.push_back({std::u16string(kC2paSignatureKey), std::u16string(kC2paUnverified)});
    return info;
}

std::optional<GenerationInfo> readC2paProvenance(std::span<const std::uint8_t> store) {
    const std::optional<C2paManifest> manifest = readC2paManifest(store);
    // No result can mean either an unreadable store or a manifest without generated media.
    return manifest ? c2paGenerationInfo(*manifest) : std::nullopt;
}

}  // namespace viewer
