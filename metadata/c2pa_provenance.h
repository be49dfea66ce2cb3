// The generation information of a C2PA manifest: only for a picture its
// actions mark as generated media, since a camera's or an editor's manifest
// says nothing about generation. The signature is not verified, and the
// settings say so.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "metadata/containers/c2pa_manifest.h"
#include "metadata/generators/generation_info.h"

namespace viewer {

inline constexpr std::u16string_view kC2paClaimGeneratorKey = u"C2PA claim generator";
inline constexpr std::u16string_view kC2paActionKey = u"C2PA action";
inline constexpr std::u16string_view kC2paSourceTypeKey = u"C2PA digital source type";
inline constexpr std::u16string_view kC2paSignatureKey = u"C2PA signature";
inline constexpr std::u16string_view kC2paUnverified = u"未検証";

std::optional<GenerationInfo> c2paGenerationInfo(const C2paManifest& manifest);

// readC2paManifest, then the above.
std::optional<GenerationInfo> readC2paProvenance(std::span<const std::uint8_t> store);

}  // namespace viewer
