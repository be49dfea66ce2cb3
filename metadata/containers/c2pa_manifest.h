// C2PA provenance as a file carries it: a JUMBF manifest store (superbox
// "c2pa") whose active, last manifest holds an actions assertion and a claim,
// both CBOR. This reads what those say about how the picture was made; the
// manifest's signature is not verified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/units.h"

namespace viewer {

// A store holds claims, assertions and a certificate chain, and sometimes a
// thumbnail; 4 MiB is far beyond that, as for an embedded text.
inline constexpr std::size_t kMaxC2paStoreBytes = 4 * kMiB;
// Actions looked at in one assertion; real manifests list a handful.
inline constexpr std::size_t kMaxC2paActions = 120;

struct C2paAction {
    std::optional<std::u16string> action;             // "c2pa.created", "c2pa.converted", ...
    std::optional<std::u16string> softwareAgent;      // "name version" of an agent map, or the agent string
    std::optional<std::u16string> digitalSourceType;  // the IPTC URI as written
};

struct C2paManifest {
    // The first kMaxC2paActions entries of the list, those that are maps, in order.
    std::vector<C2paAction> actions;
    // The claim's generator info ("name version"; the first of a list), else
    // its claim_generator string.
    std::optional<std::u16string> claimGenerator;
};

// The actions (label c2pa.actions.v2, else c2pa.actions; of several
// instances, "label__1", ..., the first) and the claim (c2pa.claim.v2, else
// c2pa.claim) of the store's active manifest. No result for bytes that are
// not a well-formed store within the limits above or whose active manifest
// has no readable actions.
std::optional<C2paManifest> readC2paManifest(std::span<const std::uint8_t> store);

}  // namespace viewer
