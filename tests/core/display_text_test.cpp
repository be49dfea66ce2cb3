/*
 * Checks that toDisplayText puts a carriage return before each line feed that lacks one, and
 * leaves existing pairs and lone carriage returns as they are.
 */
#include "core/display_text.h"

#include <gtest/gtest.h>

#include <string>

namespace viewer {
namespace {

TEST(ToDisplayText, GivesEveryBareLineFeedACarriageReturn) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"", u""},
        {u"a\nb", u"a\r\nb"},
        {u"\n\n", u"\r\n\r\n"},
        {u"a\r\nb", u"a\r\nb"},
        {u"a\r\r\nb", u"a\r\r\nb"},
        {u"a\rb", u"a\rb"},
        {u"end\n", u"end\r\n"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(toDisplayText(in), want);
}

}  // namespace
}  // namespace viewer
