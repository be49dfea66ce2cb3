// The name the registration dialog proposes for a prompt: its meaningful
// comma-separated tags, without comment lines, angle-bracket tags (LoRA and
// embedding references), attention weights in brackets and quality tags,
// cut to a short file name.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace viewer {

// Tags that say how good an image should be, not what it shows; compared with
// the lower-cased token. Tokens starting with "score_" are dropped as well.
inline constexpr std::array<std::u16string_view, 9> kQualityTags = {
    u"masterpiece",    u"best quality",    u"high quality", u"very aesthetic", u"absurdres",
    u"highres",        u"ultra detailed",  u"amazing quality", u"newest",
};

// A suggested name stays short enough to read in the list.
inline constexpr std::size_t kMaxSuggestedNameUnits = 28;
// Used when neither the prompt nor the fallback gives a valid name.
inline constexpr char16_t kDefaultFavoriteName[] = u"お気に入り";

// White space as the Windows C runtime's iswspace classifies UTF-16 units:
// tab to carriage return, space, no-break space, ogham space mark, the
// spaces U+2000 to U+200A, the line and paragraph separators, the narrow
// no-break space, the medium mathematical space and the ideographic space.
// Written out so that every build treats a Japanese full-width space alike.
bool isWideSpace(char16_t c);

// One token of the prompt: trimmed; while enclosed in (…) or […], unwrapped,
// and a trailing attention weight (":1.2") removed; dropped when empty, a
// quality tag or a "score_" tag; otherwise appended to `result` after ", ".
void appendNameToken(std::u16string_view token, std::u16string& result);

// The suggested name for `prompt`, or for `fallback` (the display name of the
// prompt source) when the prompt gives nothing; "お気に入り" when the result
// breaks the name rule.
std::u16string suggestFavoriteName(std::u16string_view prompt, std::u16string_view fallback);

}  // namespace viewer
