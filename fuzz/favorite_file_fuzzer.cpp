// The favorite-file reader over the bytes of one file. Whatever it accepts
// must survive a save: the record written by favoriteToJson reads back to the
// same record.
#include "favorites/favorite_file.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr std::u16string_view kPath = u"C:\\favorites\\people\\memo.json";

// Compares only the body the kind uses: prompt and negative for kKindPrompt, text otherwise. The
// unused body, the category and the path take no part.
bool sameRecord(const viewer::Favorite& a, const viewer::Favorite& b) {
    const bool bodies = a.kind == viewer::kKindPrompt ? a.prompt == b.prompt && a.negative == b.negative : a.text == b.text;
    return bodies && a.kind == b.kind && a.name == b.name && a.originType == b.originType &&
           a.originLabel == b.originLabel && a.originImage == b.originImage && a.created == b.created &&
           a.updated == b.updated;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace viewer;
    const std::u16string text = fuzz::textOf(fuzz::bytesOf(data, size));
    Favorite favorite;
    try {
        favorite = parseFavoriteFile(text, kPath);
    } catch (const std::runtime_error& error) {
        // A refusal is a normal outcome, but only with one of these messages; other exception
        // types pass this catch and end the run.
        fuzz::requireKnownMessage(error, {kUnreadableFavoriteMessage, kInvalidFavoriteMemberMessage, kMissingOriginMessage,
                                          kInvalidNameMessage, kInvalidKindMessage, kBodyTooLongMessage,
                                          kOriginTooLongMessage});
        return 0;
    }
    // The name must match the file name, memo.json giving memo, for any accepted text.
    FUZZ_CHECK(favorite.name == u"memo" && favorite.path == kPath);
    FUZZ_CHECK(favorite.kind == kKindPrompt || favorite.kind == kKindFull);
    FUZZ_CHECK(favorite.loadError.empty() && !favorite.isOldTemplate);

    const std::u16string written = favoriteToJson(favorite);
    FUZZ_CHECK(!written.empty() && written.back() == u'\n');
    // The first line feed must be the last character, so line breaks inside a prompt have to be
    // written escaped.
    FUZZ_CHECK(written.find(u'\n') == written.size() - 1 && written.find(u'\r') == std::u16string::npos);
    // No try surrounds this parse: a refusal of the record just written escapes and ends the run.
    const Favorite again = parseFavoriteFile(written, kPath);
    FUZZ_CHECK(sameRecord(favorite, again));
    return 0;
}
