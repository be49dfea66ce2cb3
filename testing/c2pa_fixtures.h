// Writers of CBOR items, JUMBF boxes and C2PA manifest stores, and of the
// places files keep a store in (a PNG caBX chunk, JPEG APP11 segments, a WebP
// C2PA chunk), so that each test shows the manifest it reads.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/fixture_writers.h"

namespace viewer::fixtures {

// ---- CBOR ----

inline Bytes cborHead(std::uint8_t major, std::uint64_t value) {
    const auto initial = static_cast<std::uint8_t>(major << 5);
    if (value < 24) return {static_cast<std::uint8_t>(initial | value)};
    int width = value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFF ? 4 : 8;
    const std::uint8_t info = width == 1 ? 24 : width == 2 ? 25 : width == 4 ? 26 : 27;
    Bytes out = {static_cast<std::uint8_t>(initial | info)};
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return out;
}

inline Bytes cborText(std::string_view text) { return concat({cborHead(3, text.size()), bytesOf(text)}); }
inline Bytes cborBytes(const Bytes& bytes) { return concat({cborHead(2, bytes.size()), bytes}); }
inline Bytes cborUnsigned(std::uint64_t value) { return cborHead(0, value); }

inline Bytes cborArray(const std::vector<Bytes>& items) {
    Bytes out = cborHead(4, items.size());
    for (const Bytes& item : items) append(out, item);
    return out;
}

// Text keys, in the order given.
inline Bytes cborMap(const std::vector<std::pair<std::string, Bytes>>& members) {
    Bytes out = cborHead(5, members.size());
    for (const auto& [key, value] : members) append(out, concat({cborText(key), value}));
    return out;
}

// Tag 0 (a date-time text), as manifests write an action's "when".
inline Bytes cborDate(std::string_view text) { return concat({cborHead(6, 0), cborText(text)}); }

// ---- JUMBF ----

inline Bytes jumbfBox(std::string_view type, const Bytes& body) {
    Bytes out;
    appendU32(out, static_cast<std::uint32_t>(body.size() + 8), Order::Big);
    append(out, bytesOf(type));
    append(out, body);
    return out;
}

// The content-type UUIDs C2PA gives its superboxes: four ASCII letters, then
// the common ISO suffix.
inline Bytes jumbfUuid(std::string_view fourLetters) {
    return concat({bytesOf(fourLetters), {0x00, 0x11, 0x00, 0x10, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}});
}

// A superbox: a description (UUID, toggles "requestable, labelled", the
// label) and the content boxes.
inline Bytes jumbfSuperbox(std::string_view uuidLetters, std::string_view label, const std::vector<Bytes>& content) {
    Bytes description = concat({jumbfUuid(uuidLetters), {0x03}, bytesOf(label), {0}});
    Bytes body = jumbfBox("jumd", description);
    for (const Bytes& box : content) append(body, box);
    return jumbfBox("jumb", body);
}

// An assertion or claim holding one CBOR item.
inline Bytes c2paCborBox(std::string_view label, const Bytes& cbor) {
    return jumbfSuperbox("cbor", label, {jumbfBox("cbor", cbor)});
}

// One action map: "action", and "softwareAgent" / "digitalSourceType" when given.
struct C2paActionSpec {
    std::string action;
    Bytes softwareAgent;  // a CBOR item, or empty for none
    std::string digitalSourceType;
};

inline constexpr std::string_view kIptcSourceTypes = "http://cv.iptc.org/newscodes/digitalsourcetype/";

inline Bytes c2paActions(const std::vector<C2paActionSpec>& actions) {
    std::vector<Bytes> items;
    for (const C2paActionSpec& a : actions) {
        std::vector<std::pair<std::string, Bytes>> members = {{"action", cborText(a.action)},
                                                              {"when", cborDate("2026-06-05T00:00:00Z")}};
        if (!a.softwareAgent.empty()) members.emplace_back("softwareAgent", a.softwareAgent);
        if (!a.digitalSourceType.empty()) members.emplace_back("digitalSourceType", cborText(a.digitalSourceType));
        items.push_back(cborMap(members));
    }
    return cborMap({{"actions", cborArray(items)}});
}

inline Bytes c2paAgent(std::string_view name, std::string_view version) {
    if (version.empty()) return cborMap({{"name", cborText(name)}});
    return cborMap({{"name", cborText(name)}, {"version", cborText(version)}});
}

// A manifest: the assertion store (the given assertion superboxes), then the
// claim superbox (empty: none) and a signature box that is never read.
inline Bytes c2paManifest(std::string_view urn, const std::vector<Bytes>& assertions, const Bytes& claim,
                          std::size_t signatureBytes = 16) {
    std::vector<Bytes> content = {jumbfSuperbox("c2as", "c2pa.assertions", assertions)};
    if (!claim.empty()) content.push_back(claim);
    content.push_back(jumbfSuperbox("c2cs", "c2pa.signature", {jumbfBox("cbor", cborBytes(Bytes(signatureBytes, 0xA5)))}));
    return jumbfSuperbox("c2ma", urn, content);
}

inline Bytes c2paStore(const std::vector<Bytes>& manifests) { return jumbfSuperbox("c2pa", "c2pa", manifests); }

// The store of a generated picture as an image service writes it: a v2 claim
// and v2 actions created by `agent`.
inline Bytes generatedStore(std::string_view agentName = "gpt-image", std::string_view agentVersion = "2.0") {
    const Bytes actions = c2paActions({
        {"c2pa.created", c2paAgent(agentName, agentVersion), std::string(kIptcSourceTypes) + "trainedAlgorithmicMedia"},
        {"c2pa.converted", {}, ""},
    });
    const Bytes claim = cborMap({{"claim_generator_info", c2paAgent("OpenAI Media Service API", "")}});
    return c2paStore({c2paManifest("urn:c2pa:1", {c2paCborBox("c2pa.actions.v2", actions)},
                                   c2paCborBox("c2pa.claim.v2", claim))});
}

// A camera's store: digitalCapture, nothing generated.
inline Bytes cameraStore() {
    const Bytes actions =
        c2paActions({{"c2pa.created", c2paAgent("Camera firmware", "1.2"), std::string(kIptcSourceTypes) + "digitalCapture"}});
    const Bytes claim = cborMap({{"claim_generator", cborText("Camera/1.2 c2pa-rs/0.30")}});
    return c2paStore({c2paManifest("urn:c2pa:cam", {c2paCborBox("c2pa.actions.v2", actions)},
                                   c2paCborBox("c2pa.claim.v2", claim))});
}

// ---- where files keep a store ----

inline Bytes pngWithC2pa(const Bytes& store) { return pngWithChunks({pngChunk("caBX", store)}); }

inline Bytes webpWithC2pa(const Bytes& store) {
    // A VP8L chunk of a 1x1 image, enough for the container walk.
    return webpFile({riffChunk("VP8L", {0x2F, 0x00, 0x00, 0x00, 0x00}), riffChunk("C2PA", store)});
}

// APP11 segments of JPEG XT boxes: "JP", the box instance, the packet
// sequence number from 1, then the box, whose 8-byte header every packet
// after the first repeats before carrying on with the body.
inline std::vector<Bytes> app11Segments(const Bytes& box, std::size_t bodyPerSegment, std::uint16_t instance = 1) {
    const Bytes header(box.begin(), box.begin() + 8);
    std::vector<Bytes> segments;
    std::uint32_t sequence = 1;
    for (std::size_t at = 8; at < box.size() || segments.empty(); at += bodyPerSegment, ++sequence) {
        Bytes payload = bytesOf("JP");
        appendU16(payload, instance, Order::Big);
        appendU32(payload, sequence, Order::Big);
        append(payload, header);
        const std::size_t n = std::min(bodyPerSegment, box.size() - at);
        payload.insert(payload.end(), box.begin() + static_cast<std::ptrdiff_t>(at),
                       box.begin() + static_cast<std::ptrdiff_t>(at + n));
        segments.push_back(jpegSegment(0xEB, payload));
    }
    return segments;
}

inline Bytes jpegWithSegments(const std::vector<Bytes>& segments) {
    Bytes out = {0xFF, 0xD8};
    for (const Bytes& segment : segments) append(out, segment);
    append(out, jpegImageSegments());
    return out;
}

inline Bytes jpegWithC2pa(const Bytes& store, std::size_t bodyPerSegment = 65000) {
    return jpegWithSegments(app11Segments(store, bodyPerSegment));
}

}  // namespace viewer::fixtures
