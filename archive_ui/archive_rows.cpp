/*
 * Prepares what a result list displays, from search fields and plain numbers, without calling any
 * window function. Stored texts are converted to UTF-16 before they are cut, because the limits
 * count UTF-16 units and a cut must not split a surrogate pair. The fitting functions get their
 * text measurement as a callback and search by halving, which relies on a longer candidate not
 * measuring narrower than a shorter one.
 */
#include "archive_ui/archive_rows.h"

#include <algorithm>

#include "archive/indexer.h"
#include "archive/wtf8.h"
#include "core/text.h"

namespace viewer {

ResultRowTexts resultRowTexts(const SearchFields& fields, bool unreadable) {
    ResultRowTexts row;
    const std::string_view name = fileNamePart(fields.path);
    row.fileName = fromWtf8(name);
    std::string_view folder = std::string_view(fields.path).substr(0, fields.path.size() - name.size());
    // The separator, but not a root's own ("/", "C:\\").
    const bool root = folder.size() == 1 || (folder.size() == 3 && folder[1] == ':');
    if (!folder.empty() && !root) folder.remove_suffix(1);
    row.folder = fromWtf8(folder);
    // Being unreadable wins over any generation info; an image with info but an empty generator
    // shows an empty text.
    row.generator = unreadable ? u"読めません" : fields.hasInfo ? fromWtf8(fields.generator) : u"（生成情報なし）";
    std::u16string prompt = fromWtf8(fields.prompt);
    if (prompt.size() > kPromptColumnUnits) {
        std::size_t cut = kPromptColumnUnits;
        // Never half of a surrogate pair.
        if (prompt[cut - 1] >= 0xD800 && prompt[cut - 1] <= 0xDBFF) --cut;
        prompt.resize(cut);
    }
    // Replaced one for one, so CR LF becomes two spaces and the length set above still holds.
    for (char16_t& c : prompt) {
        if (c == u'\n' || c == u'\r') c = u' ';
    }
    row.prompt = std::move(prompt);
    return row;
}

namespace {

constexpr char16_t kEllipsis = u'…';

bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// When not even one unit fits beside the ellipsis, the ellipsis is returned alone, even if it is
// wider than the width.
std::u16string fitFromStart(std::u16string_view text, int width, const std::function<int(std::u16string_view)>& measure) {
    if (measure(text) <= width) return std::u16string(text);
    // The longest tail that fits with the ellipsis, found by halving.
    std::size_t low = 0, high = text.size();  // tails of `low` units fit, of `high + 1` do not
    while (low < high) {
        // Rounded up so that low = mid makes progress: with low 3 and high 4, rounding down would
        // try 3 forever.
        const std::size_t mid = (low + high + 1) / 2;
        std::u16string candidate(1, kEllipsis);
        candidate += text.substr(text.size() - mid);
        if (measure(candidate) <= width) low = mid;
        else high = mid - 1;
    }
    std::size_t from = text.size() - low;
    if (from < text.size() && isLowSurrogate(text[from])) ++from;  // never half of a pair
    return kEllipsis + std::u16string(text.substr(from));
}

std::u16string fitInMiddle(std::u16string_view text, int width, const std::function<int(std::u16string_view)>& measure) {
    if (measure(text) <= width) return std::u16string(text);
    // Here keep counts the units kept from both ends together, the odd one going to the start: 5
    // keeps 3 and 2. A cut inside a surrogate pair moves away from the middle, so the result may
    // hold fewer units than keep.
    auto joined = [&](std::size_t keep) {
        const std::size_t head = (keep + 1) / 2;
        std::size_t tail = keep - head;
        std::size_t headEnd = head;
        if (headEnd > 0 && headEnd < text.size() && isLowSurrogate(text[headEnd])) --headEnd;
        std::size_t tailStart = text.size() - tail;
        if (tailStart < text.size() && isLowSurrogate(text[tailStart])) ++tailStart;
        return std::u16string(text.substr(0, headEnd)) + kEllipsis + std::u16string(text.substr(tailStart));
    };
    std::size_t low = 0, high = text.size() - 1;
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (measure(joined(mid)) <= width) low = mid;
        else high = mid - 1;
    }
    return joined(low);
}

// Needs at least one column and a valid promptColumn. With listWidth 600, reserved 20, natural
// widths 200, 100, 300, 100 and the prompt third, usable is 580 and the prompt gets 300. The last
// column keeps its 100, which leaves 180 for the first two, so they shrink to 120 and 60.
std::vector<int> resultColumnWidths(int listWidth, int reserved, std::span<const int> natural, std::size_t promptColumn) {
    const std::size_t last = natural.size() - 1;  // the time: always its whole text
    const int usable = std::max(0, listWidth - reserved);
    int others = 0;
    for (std::size_t c = 0; c < natural.size(); ++c) others += c == promptColumn ? 0 : natural[c];
    // Half is taken of the full list width, not of the usable part, so the outer min is needed
    // when the reserved part is large.
    const int prompt = std::min(usable, std::max(usable - others, (listWidth + 1) / 2));
    std::vector<int> widths(natural.begin(), natural.end());
    widths[promptColumn] = prompt;
    const int left = std::max(0, usable - prompt - (last == promptColumn ? 0 : natural[last]));
    const int shrinking = others - (last == promptColumn ? 0 : natural[last]);
    // As left is not negative, shrinking is above zero here and can be divided by; rounding down
    // keeps the shrunk columns within left.
    if (shrinking > left) {
        for (std::size_t c = 0; c < natural.size(); ++c) {
            if (c != promptColumn && c != last) widths[c] = natural[c] * left / shrinking;
        }
    }
    return widths;
}

// Both counts are shown as given; nothing here holds done to at most total.
std::u16string indexingStatus(std::size_t done, std::size_t total) {
    return toWide(groupedNumber(done) + " / " + groupedNumber(total) + " 件を読み込み中…");
}

std::u16string removalStatus(std::size_t done, std::size_t total) {
    return toWide(groupedNumber(done) + " / " + groupedNumber(total) + " 件を索引から外しています…");
}

std::u16string resultCountStatus(std::size_t count) { return toWide(groupedNumber(count) + " 件"); }

}  // namespace viewer
