// The texts of one indexed image that a search looks at, in the form they are
// compared in: WTF-8, letter case as the image wrote it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "metadata/image_metadata.h"

namespace viewer {

struct SearchFields {
    bool hasInfo = false;  // the image carried generation information (its prompt may still be empty)
    std::string path;  // the stored path, as the file system names it
    std::string prompt;
    std::string negative;
    std::string generator;
    std::vector<std::string> sourceTexts;  // prompts and negatives of the other prompt sources
    std::vector<std::pair<std::string, std::string>> settings;  // key, value in source order
};

// The same texts as views into the bytes of encodeSearchFields (or into a
// SearchFields), so the matcher can sift many images without copying any.
struct SearchFieldsView {
    bool hasInfo = false;
    std::string_view path;
    std::string_view prompt;
    std::string_view negative;
    std::string_view generator;
    std::vector<std::string_view> sourceTexts;
    std::vector<std::pair<std::string_view, std::string_view>> settings;
};

SearchFieldsView viewOf(const SearchFields& fields);
// Fills `out` (its lists are reused) from encodeSearchFields bytes, which must
// outlive it; false, `out` unspecified, on bytes that are not such a form (a
// damaged record, which the caller skips and counts).
[[nodiscard]] bool decodeSearchFieldsView(std::string_view bytes, SearchFieldsView& out);

// What a search finds of one read image. An image that could not be read has
// no metadata and is found by its path alone.
SearchFields searchFieldsOf(std::string path, const std::optional<ImageMetadata>& meta);

// The part of a stored path after its last separator.
std::string_view fileNamePart(std::string_view path);

// The byte form of encodeSearchFields and packStoredTexts (stored_record.h):
// raised when either changes, so that an index rebuilds its full-text tables
// from records it can still read.
inline constexpr std::int64_t kStoredFormVersion = 1;

// A compact byte form for the index; decode raises std::runtime_error on bytes
// that are not such a form.
std::string encodeSearchFields(const SearchFields& fields);
SearchFields decodeSearchFields(std::string_view bytes);

}  // namespace viewer
