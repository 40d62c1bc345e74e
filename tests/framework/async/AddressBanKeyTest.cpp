// The ban key of an address text: every form the network layer prints, and texts that name no
// IPv4 address.
#include "framework/async/AddressBanKey.h"

#include <gtest/gtest.h>

#include <string>

TEST(AddressBanKey, KeysOfAddressTexts) {
    const struct {
        const char* address;
        const char* key;   // null: no key
    } cases[] = {
        {"localhost:28004", "ip:7F000001"},
        {"localhost", "ip:7F000001"},
        {"10.0.0.5:27001", "ip:0A000005"},
        {"255.254.1.0", "ip:FFFE0100"},
        {"256.1.1.1:5", nullptr},
        {"1.2.3:5", nullptr},
        {"1.2.3.4x", nullptr},
        {"localhostx", nullptr},
        {"bot", nullptr},
        {"bad address", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // Twelve bytes are exactly enough: eleven characters of key and the terminator.
        char key[12] = "unchanged";
        const bool made = FormatAddressBanKey(c.address, key);
        SCOPED_TRACE(c.address != nullptr ? c.address : "(null)");
        EXPECT_EQ(made, c.key != nullptr);
        if (c.key != nullptr) {
            EXPECT_STREQ(key, c.key);
        }
    }
}

TEST(AddressBanKey, OnlyTheKeysFormIsTakenForAKey) {
    EXPECT_TRUE(IsAddressBanKey("ip:7F000001"));
    // The prefix matches in either case, but its colon is required, as the next line shows.
    EXPECT_TRUE(IsAddressBanKey("IP:0A000005"));
    EXPECT_FALSE(IsAddressBanKey("ipx0A000005"));
    EXPECT_FALSE(IsAddressBanKey("BANNEDGUID1"));
    EXPECT_FALSE(IsAddressBanKey(""));
    EXPECT_FALSE(IsAddressBanKey(nullptr));
}
