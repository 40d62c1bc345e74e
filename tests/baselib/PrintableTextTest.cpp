// Control characters taken out of a peer's text: what stays, and newlines where lines are allowed.
#include "baselib/text/PrintableText.h"

#include <gtest/gtest.h>

#include <string>

TEST(PrintableTextTest, ControlCharactersGoAndColourEscapesStay) {
    const struct {
        std::string text;
        bool keepNewlines;
        const char* want;
    } cases[] = {
        {"plain ^1red^0 text", false, "plain ^1red^0 text"},
        {"\x1b[2Jcleared\x1b]0;title\x07", false, "[2Jcleared]0;title"},
        {"one\ntwo\r\n", false, "onetwo"},
        {"one\ntwo\r\n", true, "one\ntwo\n"},
        {"tab\there\x7f\x01\x1f", true, "tabhere"},
        {"caf\xc3\xa9 \x9b", false, "caf\xc3\xa9 \x9b"},   // bytes past ASCII are left to the font
        {"", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(StripControlCharacters(c.text.c_str(), c.keepNewlines).Text(), c.want) << c.text;
    }
    EXPECT_STREQ(StripControlCharacters(nullptr).Text(), "");
}
