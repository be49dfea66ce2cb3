// Favorites of the sizes people keep, for libraries of thousands: a prompt of
// a few hundred to about two thousand characters with a negative prompt,
// every fifth one a whole generation text. Deterministic for an index.
#pragma once

#include <string>

#include "favorites/favorite.h"

namespace viewer::fixtures {

inline Favorite keptFavorite(int index) {
    Favorite f = newFavorite();
    static const char16_t* const tags[] = {u"masterpiece", u"best quality", u"1girl", u"solo", u"long hair",
                                           u"looking at viewer", u"(detailed background:1.2)", u"桜", u"夜景",
                                           u"<lora:add_detail:0.6>", u"depth of field", u"cinematic lighting"};
    std::u16string prompt;
    const int tagsWanted = 20 + (index * 37) % 160;
    for (int t = 0; t < tagsWanted; ++t) {
        if (t) prompt += u", ";
        prompt += tags[(index + t * 7) % 12];
    }
    if (index % 5 == 0) {
        f.kind = kKindFull;
        f.text = prompt + u"\nNegative prompt: lowres, bad anatomy\nSteps: 28, Sampler: Euler a, CFG scale: 7";
    } else {
        f.prompt = prompt;
        f.negative = u"(worst quality, low quality:1.4), lowres, bad anatomy, bad hands, text, error";
    }
    f.originType = u"generated";
    f.originLabel = u"生成後";
    f.originImage = u"C:\\Users\\me\\Pictures\\outputs\\00042-1234567890.png";
    f.created = u"2024-05-01T03:04:05Z";
    f.updated = u"2024-05-02T06:07:08Z";
    return f;
}

}  // namespace viewer::fixtures
