/*
 * Flattens facet counts into the rows of one list and writes the query text that belongs to each
 * value. facetRows emits a heading per kind, then that kind's values, each with the term facetTerm
 * builds for it; queryWithTerm then joins such a term to an existing query. The two status
 * functions stand apart and only format numbers into sentences.
 */
#include "archive_ui/facet_rows.h"

#include <algorithm>

#include "archive/indexer.h"
#include "archive/wtf8.h"
#include "core/text.h"

namespace viewer {
namespace {

std::u16string_view fieldOf(ValueKind kind) {
    switch (kind) {
    case ValueKind::Generator: return u"generator:";
    case ValueKind::Model: return u"model:";
    case ValueKind::Sampler: return u"sampler:";
    case ValueKind::Lora: return u"lora:";
    case ValueKind::Tag: return u"tag:";
    case ValueKind::Size: return u"size:";
    case ValueKind::Has: break;
    }
    return u"has:";
}

// The ideographic space counts too, so a value holding one is quoted and a trailing one is trimmed
// from a query.
bool isSpace(char16_t c) { return c == u' ' || c == u'\u3000'; }

std::u16string grouped(std::size_t n) { return toWide(std::string_view(groupedNumber(n))); }

}  // namespace

std::u16string facetTerm(ValueKind kind, std::u16string_view value) {
    // The query has no escape for a quote inside quotes: the longest run
    // without one is looked for, which still finds the value.
    std::u16string_view text = value;
    if (value.find(u'"') != std::u16string_view::npos) {
        std::u16string_view longest;
        std::size_t start = 0;
        // For a"bcd"e the runs are a, bcd and e, and bcd is kept; of equally long runs the first
        // wins.
        while (start <= value.size()) {
            const std::size_t end = std::min(value.find(u'"', start), value.size());
            if (end - start > longest.size()) longest = value.substr(start, end - start);
            start = end + 1;
        }
        text = longest;
    }
    std::u16string term(fieldOf(kind));
    // Empty text is quoted as well, giving tag:"" instead of a bare field name. A value made only
    // of quotes ends up here.
    const bool quote = std::any_of(text.begin(), text.end(), isSpace) || text.empty();
    if (quote) term += u'"';
    term += text;
    if (quote) term += u'"';
    return term;
}

std::u16string queryWithTerm(std::u16string_view query, std::u16string_view term) {
    std::u16string out(query);
    while (!out.empty() && isSpace(out.back())) out.pop_back();
    if (!out.empty()) out += u' ';
    out += term;
    return out;
}

std::vector<FacetRow> facetRows(const std::vector<FacetList>& facets) {
    std::vector<FacetRow> rows;
    for (const FacetList& list : facets) {
        const auto info = std::find_if(std::begin(kFacetKinds), std::end(kFacetKinds), [&](const FacetKindInfo& k) { return k.kind == list.kind; });
        // A kind without an entry in kFacetKinds has no label, so its values are left out with it.
        if (info == std::end(kFacetKinds)) continue;
        rows.push_back({true, toWide(info->label), 0, {}});
        for (const FacetEntry& entry : list.entries) {
            const std::u16string text = fromWtf8(entry.text);
            rows.push_back({false, text, entry.count, facetTerm(list.kind, text)});
        }
    }
    return rows;
}

std::u16string exportProgressStatus(std::size_t done, std::size_t total) {
    return u"書き出し中… " + grouped(done) + u" / " + grouped(total) + u" 件";
}

std::u16string exportDoneStatus(std::size_t rows) { return grouped(rows) + u" 件を書き出しました"; }

}  // namespace viewer
