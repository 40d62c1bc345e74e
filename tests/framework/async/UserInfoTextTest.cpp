// The size rule of a client's user info: what a cut keeps, and that the name is never what goes.
#include "framework/async/UserInfoText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

hxDict Info(const Pairs& pairs) {
    hxDict info;
    for (const auto& [key, value] : pairs) info.Set(key.c_str(), value.c_str());
    return info;
}

Pairs PairsOf(const hxDict& info) {
    Pairs pairs;
    for (int i = 0; i < info.Count(); i++) pairs.emplace_back(info.PairAt(i)->Key().Text(), info.PairAt(i)->Value().Text());
    return pairs;
}

}  // namespace

TEST(UserInfoText, ACutKeepsTheNameAndWholeKeysInOrder) {
    const std::string a(40, 'a'), b(30, 'b'), c(10, 'c');
    struct Case {
        const char* what;
        Pairs info;
        int limit;
        Pairs kept;
        const char* leftOut;
    };
    const Case cases[] = {
        {"fits as it is", {{"k1", a}, {"ui_name", "ann"}}, 52, {{"k1", a}, {"ui_name", "ann"}}, ""},
        // The name goes first whatever its place; a key that does not fit leaves room for later ones.
        {"over: the name is kept", {{"k1", a}, {"k2", b}, {"ui_name", "ann"}, {"k3", c}}, 64,
         {{"ui_name", "ann"}, {"k1", a}, {"k3", c}}, "k2"},
        {"a name alone too long is cut", {{"ui_name", std::string(80, 'n')}, {"k1", c}}, 27,
         {{"ui_name", std::string(20, 'n')}}, "k1"},
        {"no name: keys in order", {{"k1", a}, {"k2", b}, {"k3", c}}, 54, {{"k1", a}, {"k3", c}}, "k2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxStr leftOut("stale");
        const hxDict fitted = FitUserInfo(Info(c.info), c.limit, leftOut);
        EXPECT_EQ(PairsOf(fitted), c.kept);
        EXPECT_STREQ(leftOut.Text(), c.leftOut);
        EXPECT_LE(UserInfoText(fitted), c.limit);
    }
}
