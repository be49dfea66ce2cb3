// A C2PA manifest store, read as far as the actions and the claim:
//
//   jumb "c2pa"                       the store
//     jumb "urn:c2pa:..."             one manifest per signer; the last is the active one
//       jumb "c2pa.assertions"
//         jumb "c2pa.actions.v2"      cbor {"actions": [{"action", "softwareAgent", "digitalSourceType"}, ...]}
//         ...
//       jumb "c2pa.claim.v2"          cbor {"claim_generator_info": {"name", "version"}, ...}
//       jumb "c2pa.signature"         COSE, not read
#include "metadata/containers/c2pa_manifest.h"

#include <array>
#include <limits>
#include <string_view>

#include "core/text.h"
#include "metadata/containers/cbor_reader.h"
#include "metadata/containers/jumbf_boxes.h"

namespace viewer {

namespace {

constexpr std::string_view kStoreLabel = "c2pa";
constexpr std::array<std::string_view, 1> kAssertionStoreLabels = {"c2pa.assertions"};
constexpr std::array<std::string_view, 2> kActionsLabels = {"c2pa.actions.v2", "c2pa.actions"};
constexpr std::array<std::string_view, 2> kClaimLabels = {"c2pa.claim.v2", "c2pa.claim"};
// A second assertion of one kind is labelled "c2pa.actions__1", "__2", ...
constexpr std::string_view kInstanceSeparator = "__";

// The instance number of `label` as one of the `base` assertion, the plain
// label being instance 0.
std::optional<std::uint64_t> instanceOf(std::string_view label, std::string_view base) {
    if (!label.starts_with(base)) return std::nullopt;
    std::string_view suffix = label.substr(base.size());
    if (suffix.empty()) return 0;
    if (!suffix.starts_with(kInstanceSeparator)) return std::nullopt;
    suffix.remove_prefix(kInstanceSeparator.size());
    if (suffix.empty()) return std::nullopt;
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t instance = 0;
    for (char c : suffix) {
        if (c < '0' || c > '9') return std::nullopt;
        // Absurdly long numbers all rank last.
        instance = instance > kLast / 10 - 1 ? kLast : instance * 10 + static_cast<unsigned>(c - '0');
    }
    return instance;
}

// The first instance of the first of `labels` that the superbox holds.
std::optional<JumbfSuperbox> findAssertion(const JumbfSuperbox& parent, std::span<const std::string_view> labels) {
    for (std::string_view base : labels) {
        std::optional<JumbfSuperbox> best;
        std::uint64_t bestInstance = 0;
        JumbfChildren children{ByteCursor{parent.content, 0}};
        while (const auto child = nextJumbfSuperbox(children)) {
            const auto instance = instanceOf(child->label, base);
            if (!instance || (best && *instance >= bestInstance)) continue;
            best = child;
            bestInstance = *instance;
        }
        if (best) return best;
    }
    return std::nullopt;
}

// The CBOR content of an assertion or claim. A box that is there but does not
// hold one whole CBOR item makes the manifest unreadable.
struct Content {
    bool present = false;
    std::optional<CborItem> item;
};

Content cborContent(const std::optional<JumbfSuperbox>& superbox) {
    if (!superbox) return {};
    const auto body = jumbfContentBox(*superbox, "cbor");
    return {true, body ? readCborDocument(*body) : std::nullopt};
}

std::optional<std::u16string> wideText(const std::optional<CborItem>& item) {
    const auto text = cborText(item);
    if (!text) return std::nullopt;
    return toWide(*text);
}

// "name version" of a generator-info map; no result without a name.
std::optional<std::u16string> nameAndVersion(const CborItem& info) {
    std::optional<std::u16string> text = wideText(cborMember(info, "name"));
    if (!text) return std::nullopt;
    if (const auto version = wideText(cborMember(info, "version"))) {
        *text += u' ';
        *text += *version;
    }
    return text;
}

// An action's agent: a generator-info map (actions v2), or a plain string (v1).
std::optional<std::u16string> softwareAgent(const CborItem& action) {
    const auto agent = cborMember(action, "softwareAgent");
    if (!agent) return std::nullopt;
    if (auto text = wideText(agent)) return text;
    return nameAndVersion(*agent);
}

std::optional<std::u16string> claimGenerator(const CborItem& claim) {
    if (auto info = cborMember(claim, "claim_generator_info")) {
        // Version 1 claims hold a list of them; the first is the claim's maker.
        if (info->type == CborType::Array) {
            CborItems items = cborItems(*info);
            info = nextCborItem(items);
        }
        if (info) {
            if (auto text = nameAndVersion(*info)) return text;
        }
    }
    return wideText(cborMember(claim, "claim_generator"));
}

std::vector<C2paAction> readActions(const CborItem& assertion) {
    std::vector<C2paAction> actions;
    const auto list = cborMember(assertion, "actions");
    if (!list || list->type != CborType::Array) return actions;
    CborItems items = cborItems(*list);
    for (std::size_t i = 0; i < kMaxC2paActions; ++i) {
        const auto action = nextCborItem(items);
        if (!action) break;
        if (action->type != CborType::Map) continue;
        actions.push_back({wideText(cborMember(*action, "action")), softwareAgent(*action),
                           wideText(cborMember(*action, "digitalSourceType"))});
    }
    return actions;
}

// The store's last manifest, the one that describes the file as it is now.
std::optional<JumbfSuperbox> activeManifest(const JumbfSuperbox& store) {
    std::optional<JumbfSuperbox> last;
    JumbfChildren children{ByteCursor{store.content, 0}};
    while (const auto manifest = nextJumbfSuperbox(children)) last = manifest;
    return last;
}

}  // namespace

std::optional<C2paManifest> readC2paManifest(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxC2paStoreBytes) return std::nullopt;
    const auto store = readJumbfTree(bytes);
    if (!store || store->label != kStoreLabel) return std::nullopt;
    const auto manifest = activeManifest(*store);
    if (!manifest) return std::nullopt;
    const auto assertions = findAssertion(*manifest, kAssertionStoreLabels);
    if (!assertions) return std::nullopt;

    const Content actions = cborContent(findAssertion(*assertions, kActionsLabels));
    if (!actions.item) return std::nullopt;
    const Content claim = cborContent(findAssertion(*manifest, kClaimLabels));
    if (claim.present && !claim.item) return std::nullopt;

    C2paManifest out;
    out.actions = readActions(*actions.item);
    if (claim.item) out.claimGenerator = claimGenerator(*claim.item);
    return out;
}

}  // namespace viewer
