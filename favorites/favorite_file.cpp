/*
 * Turns a favorite record into its JSON document and back, and supplies the line-end and
 * time-stamp helpers for such records. Writing appends the members in a fixed order and passes
 * each string value through one escaping routine; it checks nothing, so validation is left to the
 * caller. Reading goes from bytes to decoded text to a JSON tree, copies the required members into
 * a fresh record and validates that record last. The code keeps no state between calls, and a
 * failed read throws instead of returning a partly filled record.
 */
#include "favorites/favorite_file.h"

#include <cstdio>
#include <stdexcept>

#include "core/json.h"
#include "core/text.h"
#include "core/windows_path.h"
#include "core/file_reader.h"

namespace viewer {

namespace {

void appendEscaped(std::u16string& out, std::u16string_view text) {
    static constexpr char16_t kHexDigits[] = u"0123456789abcdef";
    out += u'"';
    for (char16_t c : text) {
        switch (c) {
        case u'\t': out += u"\\t"; break;
        case u'\n': out += u"\\n"; break;
        case u'\r': out += u"\\r"; break;
        case u'"': out += u"\\\""; break;
        case u'\\': out += u"\\\\"; break;
        default:
            if (c < 0x20) {
                out += u"\\u00";
                out += kHexDigits[(c >> 4) & 0xF];
                out += kHexDigits[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += u'"';
}

// The first member `key` of `object` as a string; any other shape is a
// broken file.
std::u16string requireString(const JsonValue* object, std::u16string_view key) {
    // Only a missing result is an error; an empty string is accepted, as an unused image or
    // negative text needs.
    const std::optional<std::u16string_view> text = stringMember(object, key);
    if (!text) throw std::runtime_error(kInvalidFavoriteMemberMessage);
    return std::u16string(*text);
}

}  // namespace

std::u16string escapeJsonString(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() + 2);
    appendEscaped(out, text);
    return out;
}

std::u16string favoriteToJson(const Favorite& favorite) {
    // The same split as in parseFavoriteFile: every kind except "prompt" is stored through "text",
    // so the two must change together.
    const bool isPrompt = favorite.kind == kKindPrompt;
    std::u16string out;
    // The fixed text takes at most 119 units, quotes included, so 160 leaves some room for
    // escapes; with more of them the string simply grows.
    out.reserve(160 + favorite.kind.size() + (isPrompt ? favorite.prompt.size() + favorite.negative.size() : favorite.text.size()) +
                favorite.originType.size() + favorite.originLabel.size() + favorite.originImage.size() +
                favorite.created.size() + favorite.updated.size());
    // The version must stay a bare 1, because the parser compares the number's source text with
    // "1".
    out += u"{\"version\":1,\"kind\":";
    appendEscaped(out, favorite.kind);
    out += u',';
    if (isPrompt) {
        out += u"\"prompt\":";
        appendEscaped(out, favorite.prompt);
        out += u",\"negative\":";
        appendEscaped(out, favorite.negative);
    } else {
        out += u"\"text\":";
        appendEscaped(out, favorite.text);
    }
    out += u",\"origin\":{\"type\":";
    appendEscaped(out, favorite.originType);
    out += u",\"label\":";
    appendEscaped(out, favorite.originLabel);
    out += u",\"image\":";
    appendEscaped(out, favorite.originImage);
    out += u"},\"created\":";
    appendEscaped(out, favorite.created);
    out += u",\"updated\":";
    appendEscaped(out, favorite.updated);
    out += u"}\n";
    return out;
}

std::u16string normalizeLineEnds(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The look-ahead reads the input, not the output, so CR CR LF loses only its second CR and
        // comes out as CR LF.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        out += text[i];
    }
    return out;
}

std::u16string utcTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // Rounding down, not toward zero, keeps the time of day non-negative before 1970: half a
    // second before the epoch gives 1969-12-31T23:59:59Z.
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss clock{seconds - day};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02uT%02u:%02u:%02uZ", static_cast<unsigned>(static_cast<int>(date.year())),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(clock.hours().count()), static_cast<unsigned>(clock.minutes().count()),
                  static_cast<unsigned>(clock.seconds().count()));
    // The buffer holds only ASCII, so widening each char gives the right UTF-16 unit.
    return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

std::u16string utcTimestampNow() { return utcTimestamp(std::chrono::system_clock::now()); }

Favorite parseFavoriteFile(std::u16string_view text, std::u16string_view path) {
    // The tree must outlive the version and origin pointers taken from it below.
    const JsonPtr document = parseJson(text);
    if (!document || document->kind() != JsonValue::Kind::Object) throw std::runtime_error(kUnreadableFavoriteMessage);
    // Only the single digit: 1.0, 01, 1e0 and "1" are other versions or other writers.
    const JsonValue* version = findMember(document.get(), u"version");
    if (!version || version->kind() != JsonValue::Kind::Number || version->numberText() != u"1") {
        throw std::runtime_error(kUnreadableFavoriteMessage);
    }

    Favorite favorite = newFavorite();
    favorite.path.assign(path);
    // Only the last extension goes, so "a.b.json" gives the name "a.b".
    favorite.name = pathStem(path);
    favorite.kind = requireString(document.get(), u"kind");
    if (favorite.kind == kKindPrompt) {
        favorite.prompt = requireString(document.get(), u"prompt");
        favorite.negative = requireString(document.get(), u"negative");
    } else {
        // Any other kind reads "text"; validateFavorite refuses the kind below.
        favorite.text = requireString(document.get(), u"text");
    }
    const JsonValue* origin = findMember(document.get(), u"origin");
    if (!origin || origin->kind() != JsonValue::Kind::Object) throw std::runtime_error(kMissingOriginMessage);
    favorite.originType = requireString(origin, u"type");
    favorite.originLabel = requireString(origin, u"label");
    favorite.originImage = requireString(origin, u"image");
    favorite.created = requireString(document.get(), u"created");
    favorite.updated = requireString(document.get(), u"updated");
    // Runs after all members are read, so a missing member is reported before a bad name, an
    // unknown kind or an excessive length.
    validateFavorite(favorite);
    return favorite;
}

Favorite readFavoriteFile(std::u16string_view path) {
    const std::vector<std::uint8_t> bytes = readFileBytes(path, kMaxFavoriteFileBytes);
    return parseFavoriteFile(toWide(bytes), path);
}

}  // namespace viewer
