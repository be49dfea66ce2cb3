/*
 * Turns lists of counted values into aligned text or one JSON object. Both formatters take label
 * or key from kFacetKinds, leave out a list whose kind is not in that table, and keep the order of
 * lists and entries they are given.
 */
#include "tools/info/facets_format.h"

#include <algorithm>

#include "archive/indexer.h"
#include "archive/wtf8.h"
#include "tools/info/info_format.h"

namespace viewer {
namespace {

const FacetKindInfo* infoOf(ValueKind kind) {
    for (const FacetKindInfo& info : kFacetKinds) {
        if (info.kind == kind) return &info;
    }
    return nullptr;
}

}  // namespace

std::string formatFacetsText(const std::vector<FacetList>& facets) {
    std::string out;
    for (const FacetList& list : facets) {
        const FacetKindInfo* info = infoOf(list.kind);
        if (!info) continue;
        out += info->label;
        out += '\n';
        // The width is found per list before any line is written, so the padding below cannot go
        // negative: with a widest count of 5 characters, a count of 2 gets 3 extra spaces.
        std::size_t width = 0;
        for (const FacetEntry& entry : list.entries) width = std::max(width, groupedNumber(static_cast<std::size_t>(entry.count)).size());
        if (list.entries.empty()) out += "  （なし）\n";
        for (const FacetEntry& entry : list.entries) {
            const std::string count = groupedNumber(static_cast<std::size_t>(entry.count));
            out += "  " + std::string(width - count.size(), ' ') + count + "  " + terminalLine(fromWtf8(entry.text)) + "\n";
        }
        out += '\n';
    }
    return out;
}

std::string formatFacetsJson(const std::vector<FacetList>& facets) {
    std::string out = "{";
    bool firstKind = true;
    for (const FacetList& list : facets) {
        const FacetKindInfo* info = infoOf(list.kind);
        if (!info) continue;
        // A flag instead of the loop index, because a skipped first list would otherwise leave a
        // comma right after the brace.
        if (!firstKind) out += ',';
        firstKind = false;
        out += '"' + std::string(info->key) + "\":[";
        for (std::size_t i = 0; i < list.entries.size(); ++i) {
            if (i) out += ',';
            out += "{\"value\":" + jsonString(fromWtf8(list.entries[i].text)) + ",\"count\":" + std::to_string(list.entries[i].count) + "}";
        }
        out += ']';
    }
    return out + "}\n";
}

}  // namespace viewer
