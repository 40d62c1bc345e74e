// The library frame's reporting through the engine services.
#include "baselib/Lib.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <string>

TEST(LibTest, ErrorCutsLongMessagesAndThrows) {
    TestCommon().Clear();
    std::string longText(3000, 'x');
    EXPECT_THROW(hxLib::Error("%s", longText.c_str()), hxException);
    ASSERT_EQ(TestCommon().errors.size(), 1u);
    EXPECT_EQ(TestCommon().errors[0].size(), 1023u);
}

TEST(LibTest, WarningGoesThroughDeveloperWarning) {
    TestCommon().Clear();
    hxLib::Warning("value %d", 7);
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_EQ(TestCommon().warnings[0], "value 7");
}
