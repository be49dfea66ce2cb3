#include "favorites/favorite.h"

#include <array>
#include <stdexcept>

#include "core/ascii_case.h"

namespace viewer {

namespace {

// Characters Windows refuses in file names, besides those below U+0020.
constexpr std::u16string_view kForbiddenNameCharacters = u"\\/:*?\"<>|";

// Windows maps these base names to devices in every folder, whatever the
// extension, so "con.json" would open the console instead of a file.
constexpr std::array<std::u16string_view, 4> kDeviceNames = {u"CON", u"PRN", u"AUX", u"NUL"};

bool isDeviceName(std::u16string_view base) {
    for (std::u16string_view device : kDeviceNames) {
        if (equalsIgnoringAsciiCase(base, device)) return true;
    }
    // COM0-COM9 and LPT0-LPT9: only the ASCII digit counts; superscript digits
    // and COM10 are ordinary names.
    if (base.size() == 4 && (equalsIgnoringAsciiCase(base.substr(0, 3), u"COM") ||
                             equalsIgnoringAsciiCase(base.substr(0, 3), u"LPT"))) {
        return base[3] >= u'0' && base[3] <= u'9';
    }
    return false;
}

}  // namespace

Favorite newFavorite() {
    Favorite favorite;
    favorite.kind = kKindPrompt;
    favorite.originType = kOriginManual;
    favorite.originLabel = kOriginManualLabel;
    return favorite;
}

bool isValidNameSegment(std::u16string_view text) {
    if (text.empty() || text.size() > kMaxNameSegmentUnits) return false;
    // Windows drops a trailing dot or space when it opens a file, so such a name
    // would silently name another file. This also refuses "." and "..".
    if (text.back() == u'.' || text.back() == u' ') return false;
    for (char16_t c : text) {
        if (c < 0x20) return false;
        if (kForbiddenNameCharacters.find(c) != std::u16string_view::npos) return false;
    }
    const std::size_t dot = text.find(u'.');
    return !isDeviceName(text.substr(0, dot));
}

void validateFavorite(const Favorite& favorite) {
    if (!isValidNameSegment(favorite.name) || (!favorite.category.empty() && !isValidNameSegment(favorite.category))) {
        throw std::runtime_error(kInvalidNameMessage);
    }
    if (favorite.kind != kKindPrompt && favorite.kind != kKindFull) throw std::runtime_error(kInvalidKindMessage);
    // Each part is at most max_size, so a sum of three cannot wrap size_t.
    const std::size_t bodyUnits = favorite.prompt.size() + favorite.negative.size() + favorite.text.size();
    if (bodyUnits > kMaxFavoriteBodyUnits) throw std::runtime_error(kBodyTooLongMessage);
    if (favorite.originType.size() > kMaxOriginTypeUnits || favorite.originLabel.size() > kMaxOriginLabelUnits ||
        favorite.originImage.size() > kMaxOriginImageUnits || favorite.created.size() > kMaxTimestampUnits ||
        favorite.updated.size() > kMaxTimestampUnits) {
        throw std::runtime_error(kOriginTooLongMessage);
    }
}

}  // namespace viewer
