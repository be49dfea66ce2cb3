/*
 * Builds the texts the archive window shows: a result row from stored fields, and the status
 * line's counts.
 */
#include "archive_ui/archive_rows.h"

#include "archive/indexer.h"
#include "archive/wtf8.h"
#include "core/text.h"

namespace viewer {

ResultRowTexts resultRowTexts(const SearchFields& fields) {
    ResultRowTexts row;
    row.fileName = fromWtf8(fileNamePart(fields.path));
    // An image with information but no generator name gets an empty cell instead.
    row.generator = fields.hasInfo ? fromWtf8(fields.generator) : u"（生成情報なし）";
    std::u16string prompt = fromWtf8(fields.prompt);
    if (prompt.size() > kPromptColumnUnits) {
        // If the unit at index 99 is the first half of a pair, the cut moves from 100 to 99.
        std::size_t cut = kPromptColumnUnits;
        // Never half of a surrogate pair.
        if (prompt[cut - 1] >= 0xD800 && prompt[cut - 1] <= 0xDBFF) --cut;
        prompt.resize(cut);
    }
    // Characters are replaced one for one, so CR LF becomes two spaces.
    for (char16_t& c : prompt) {
        if (c == u'\n' || c == u'\r') c = u' ';
    }
    row.prompt = std::move(prompt);
    return row;
}

std::u16string indexingStatus(std::size_t done, std::size_t total) {
    return toWide(groupedNumber(done) + " / " + groupedNumber(total) + " 件を読み込み中…");
}

std::u16string resultCountStatus(std::size_t count) { return toWide(groupedNumber(count) + " 件"); }

}  // namespace viewer
