/*
 * Reads a description that closes with "Job ID: " and a UUID, the one sign by which the format is
 * recognised. The tail is checked first, working back from the end, and whatever precedes it is
 * cut at each " --" plus letter into a prompt and its parameters. The text is handled as views,
 * and copies are made just for the result.
 */
#include <algorithm>

#include "core/text.h"
#include "metadata/generators/description_generators.h"

namespace viewer {

namespace {

constexpr std::u16string_view kJobIdMarker = u"Job ID: ";
constexpr std::u16string_view kParameterMark = u" --";
// 8-4-4-4-12 hexadecimal digits.
constexpr std::size_t kUuidUnits = 36;
constexpr std::u16string_view kJobIdKey = u"Job ID";
constexpr std::u16string_view kAuthorKey = u"Author";

bool isHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool isLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool isUuid(std::u16string_view text) {
    if (text.size() != kUuidUnits) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != u'-' : !isHexDigit(text[i])) return false;
    }
    return true;
}

// The next " --" followed by a letter from `from` on: where a parameter
// starts. A dash inside the prompt ("well -- lit") is not one.
std::size_t nextParameter(std::u16string_view text, std::size_t from) {
    // The search resumes one unit after a rejected mark, so in "a -- --ar 1:1" the first mark
    // fails on the space and the second is found.
    for (std::size_t at = text.find(kParameterMark, from); at != std::u16string_view::npos;
         at = text.find(kParameterMark, at + 1)) {
        const std::size_t letter = at + kParameterMark.size();
        if (letter < text.size() && isLetter(text[letter])) return at;
    }
    return std::u16string_view::npos;
}

}  // namespace

std::optional<GenerationInfo> readMidjourneyDescription(std::u16string_view description,
                                                        std::optional<std::u16string_view> author) {
    std::u16string_view text = description;
    while (!text.empty() && isAsciiWhitespace(text.back())) text.remove_suffix(1);
    // Keeps the unsigned subtractions below from wrapping: marker and id need 8 + 36 = 44 units.
    if (text.size() < kJobIdMarker.size() + kUuidUnits) return std::nullopt;
    const std::u16string_view jobId = text.substr(text.size() - kUuidUnits);
    const std::u16string_view beforeId = text.substr(0, text.size() - kUuidUnits);
    if (!isUuid(jobId) || !beforeId.ends_with(kJobIdMarker)) return std::nullopt;
    // Prompt and parameters end where " Job ID:" starts.
    const std::u16string_view body = beforeId.substr(0, beforeId.size() - kJobIdMarker.size());

    GenerationInfo info;
    info.generator = kMidjourneyGenerator;
    std::size_t at = nextParameter(body, 0);
    // Without parameters `at` is npos, and substr then takes the whole body as the prompt.
    info.prompt = trimWhitespace(body.substr(0, at));
    while (at != std::u16string_view::npos) {
        const std::size_t nameStart = at + kParameterMark.size();
        const std::size_t next = nextParameter(body, nameStart);
        // In "a cat --ar 16:9 --v 6", at = 5, nameStart = 8 and next = 15, giving "ar 16:9".
        const std::u16string_view parameter = body.substr(nameStart, next == std::u16string_view::npos ? body.size() - nameStart : next - nameStart);
        // A switch without a value has no space; min turns npos into the size, so the second
        // substr yields an empty value instead of throwing.
        const std::size_t space = std::min(parameter.find(u' '), parameter.size());
        // Two places stay free for the job id and author, which are appended without a check.
        if (info.settings.size() < kMaxListEntries - 2) {
            info.settings.push_back({std::u16string(parameter.substr(0, space)), trimWhitespace(parameter.substr(space))});
        }
        at = next;
    }
    info.settings.push_back({std::u16string(kJobIdKey), std::u16string(jobId)});
    if (author) info.settings.push_back({std::u16string(kAuthorKey), std::u16string(*author)});
    return info;
}

}  // namespace viewer
