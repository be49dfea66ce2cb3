/*
 * Turns the search fields of one image into a row of text cells and writes such rows as CSV or
 * JSON Lines. exportRowOf fills the row in the order of kExportColumns, and both writers walk it
 * by index, so the two orders must stay equal. Stored texts pass through utf8Of on the way into a
 * row; the writers copy bytes as they find them and only add what their format needs.
 */
#include "archive/export_rows.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "archive/image_values.h"
#include "archive/local_time.h"

namespace viewer {
namespace {

// Stored texts are WTF-8 (wtf8.h); a cell must be UTF-8, so each lone
// surrogate (ED A0..BF xx) becomes U+FFFD. Everything else is UTF-8 already.
std::string utf8Of(std::string_view wtf8) {
    std::string out;
    out.reserve(wtf8.size());
    for (std::size_t i = 0; i < wtf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(wtf8[i]);
        // ED followed by 80..9F is an ordinary character and is kept; only A0..BF marks a
        // surrogate. The step of 2 plus the loop's own passes all three bytes.
        if (b == 0xED && i + 2 < wtf8.size() && (static_cast<unsigned char>(wtf8[i + 1]) & 0xE0) == 0xA0) {
            out += "\xEF\xBF\xBD";
            i += 2;
            continue;
        }
        out.push_back(wtf8[i]);
    }
    return out;
}

// Several values of one column, each once in the order first met, joined with "; ".
struct Joined {
    std::vector<std::string> values;
    // Duplicates are looked for after the conversion, so two values that become the same cell text
    // are listed once.
    void add(std::string_view value) {
        if (value.empty()) return;
        std::string text = utf8Of(value);
        if (std::find(values.begin(), values.end(), text) == values.end()) values.push_back(std::move(text));
    }
    std::string text() const {
        std::string out;
        // An empty `out` stands for "first value", which holds because add() refuses empty values.
        for (const std::string& value : values) out += (out.empty() ? "" : "; ") + value;
        return out;
    }
};

// Only the key is folded; the names are compared as given and must already be in folded form.
bool keyIsOneOf(std::string_view key, std::initializer_list<std::string_view> lowerNames) {
    const std::string folded = foldedText(key);
    return std::find(lowerNames.begin(), lowerNames.end(), folded) != lowerNames.end();
}

bool isPlainNumber(std::string_view text) {
    double ignored = 0;
    return readDecimal(text, ignored);
}

void appendJsonText(std::string& out, std::string_view utf8) {
    out.push_back('"');
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (b < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

}  // namespace

// `path` is stored as given, without utf8Of, so the caller must pass UTF-8.
ExportRow exportRowOf(const SearchFields& fields, std::string_view path, std::string_view novelAiSource, std::int64_t mtimeNanoseconds) {
    ExportRow row;
    enum Column { Path, Modified, Generator, Model, Sampler, Steps, Cfg, Seed, Size, Prompt, Negative };
    row[Path] = std::string(path);
    row[Modified] = isoLocalTime(mtimeNanoseconds);
    // An image without info still gets a row: path and time are filled and the other cells stay
    // empty.
    if (!fields.hasInfo) return row;
    row[Generator] = utf8Of(fields.generator);
    Joined models, samplers, sizes, steps, cfgs, seeds;
    for (const ImageValue& value : imageValuesOf(fields, novelAiSource, false).values) {
        if (value.kind == ValueKind::Model) models.add(value.spelling);
        if (value.kind == ValueKind::Sampler) samplers.add(value.spelling);
        if (value.kind == ValueKind::Size) sizes.add(value.spelling);
    }
    // Several keys may feed one column: "seed" 1 and "noise_seed" 2 give "1; 2", while "cfg scale"
    // 7 and "cfg" 7 give "7".
    for (const auto& [key, value] : fields.settings) {
        if (keyIsOneOf(key, {"steps"})) steps.add(value);
        if (keyIsOneOf(key, {"cfg scale", "cfg", "scale"})) cfgs.add(value);
        if (keyIsOneOf(key, {"seed", "noise_seed"})) seeds.add(value);
    }
    row[Model] = models.text();
    row[Sampler] = samplers.text();
    row[Steps] = steps.text();
    row[Cfg] = cfgs.text();
    row[Seed] = seeds.text();
    row[Size] = sizes.text();
    row[Prompt] = utf8Of(fields.prompt);
    row[Negative] = utf8Of(fields.negative);
    return row;
}

std::string csvCell(std::string_view text) {
    std::string cell;
    const bool startsLikeFormula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    // The prefix goes in before the quoting test, so a cell may get both: =SUM(A1,B1) becomes
    // '=SUM(A1,B1) and is then quoted for its comma.
    if (startsLikeFormula && !isPlainNumber(text)) cell.push_back('\'');
    cell += text;
    if (cell.find_first_of("\",\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (const char c : cell) {
        // A quote inside a quoted cell is doubled: a"b is written as "a""b".
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::string csvHeader() {
    std::string out;
    // The names are written without csvCell, so a column name must not need quoting.
    for (const std::string_view column : kExportColumns) {
        if (!out.empty()) out.push_back(',');
        out += column;
    }
    return out + "\r\n";
}

std::string csvLine(const ExportRow& row) {
    std::string out;
    for (std::size_t i = 0; i < row.size(); ++i) {
        // The index decides on the comma, not an empty `out` as in the header: a first cell may be
        // empty and must still be followed by one.
        if (i) out.push_back(',');
        out += csvCell(row[i]);
    }
    return out + "\r\n";
}

// Each column is written, empty ones as "". Values do not pass through csvCell, so no apostrophe
// is added, and escaped line breaks keep a row on one line.
std::string jsonExportLine(const ExportRow& row) {
    std::string out = "{";
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i) out.push_back(',');
        appendJsonText(out, kExportColumns[i]);
        out.push_back(':');
        appendJsonText(out, row[i]);
    }
    return out + "}\n";
}

}  // namespace viewer
