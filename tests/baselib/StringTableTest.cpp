// hxStringTable: loading ".lang" text, skipping keys that are not "#str_" ids, the later of two
// equal keys winning, and lookups of keys, plain texts and unknown ids.
#include "baselib/containers/StringTable.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class StringTableTest : public testing::Test {
protected:
    void SetUp() override {
        TestFileSystem().Clear();
        TestCommon().Clear();
    }
    void TearDown() override { TestFileSystem().Clear(); }
};

TEST_F(StringTableTest, LoadsPairsAndTheLaterKeyWins) {
    TestFileSystem().Put("strings/english_a.lang",
                         "// comment\n{\n\t\"#str_100\"\t\"first\"\n\t\"bogus\"\t\"skipped\"\n"
                         "\t\"#str_100\"\t\"second\"\n\t\"#str_7\"\t\"seven\"\n}\n");
    hxStringTable table;
    ASSERT_TRUE(table.Load("strings/english_a.lang", false));
    EXPECT_EQ(table.Num(), 3);   // duplicates are kept, the bad key is not
    EXPECT_STREQ(table.GetString("#str_100"), "second");
    EXPECT_STREQ(table.GetString("#str_7"), "seven");
    EXPECT_STREQ(table.GetKey(0), "#str_100");
    EXPECT_STREQ(table.GetValue(0), "first");
    EXPECT_EQ(table.GetKey(3), nullptr);
    EXPECT_NE(TestCommon().printed.find("3 strings read from strings/english_a.lang\n"), std::string::npos);
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_EQ(TestCommon().warnings[0], "Invalid token id 'bogus' in 'strings/english_a.lang' line 4");

    // A second file adds to the table unless told to clear it.
    TestFileSystem().Put("strings/english_b.lang", "{ \"#str_100\" \"third\" }");
    ASSERT_TRUE(table.Load("strings/english_b.lang", false));
    EXPECT_EQ(table.Num(), 4);
    EXPECT_STREQ(table.GetString("#str_100"), "third");
    ASSERT_TRUE(table.Load("strings/english_b.lang", true));
    EXPECT_EQ(table.Num(), 1);
    EXPECT_STREQ(table.GetString("#str_7"), "#str_7");
}

TEST_F(StringTableTest, EndsAndRefusals) {
    hxStringTable table;
    EXPECT_FALSE(table.Load("strings/missing.lang", false));
    TestFileSystem().Put("strings/empty.lang", "");
    EXPECT_FALSE(table.Load("strings/empty.lang", false));
    // A closing brace in place of a value ends the list, and so does the end of the text.
    TestFileSystem().Put("strings/cut.lang", "{ \"#str_1\" \"one\" \"#str_2\" } \"#str_3\" \"three\"");
    EXPECT_TRUE(table.Load("strings/cut.lang", true));
    EXPECT_EQ(table.Num(), 1);
    TestFileSystem().Put("strings/open.lang", "{ \"#str_1\" \"one\" \"#str_2\"");
    EXPECT_TRUE(table.Load("strings/open.lang", true));
    EXPECT_EQ(table.Num(), 1);
    TestFileSystem().Put("strings/nobrace.lang", "\"#str_1\" \"one\"");
    EXPECT_TRUE(table.Load("strings/nobrace.lang", true));
    EXPECT_EQ(table.Num(), 0);
}

TEST_F(StringTableTest, Lookups) {
    hxStringTable table;
    table.Add("#str_42", "answer");
    EXPECT_STREQ(table.GetString(nullptr), "");
    EXPECT_STREQ(table.GetString(""), "");
    EXPECT_STREQ(table.GetString("plain text"), "plain text");
    EXPECT_STREQ(table.GetString("#STR_42"), "#STR_42");   // the prefix has case
    EXPECT_TRUE(TestCommon().warnings.empty());
    EXPECT_STREQ(table.GetString("#str_43"), "#str_43");
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_EQ(TestCommon().warnings[0], "Unknown string id #str_43");
    EXPECT_EQ(hxStringTable::KeyHash("#str_123"), 123u);
    EXPECT_EQ(hxStringTable::KeyHash("#str_a"), static_cast<uint32_t>('a' - '0'));
    EXPECT_EQ(hxStringTable::KeyHash("#str_"), 0u);

    // Many keys, with equal hashes and repeated keys, still answer the latest text of each.
    for (int i = 0; i < 5000; i++) table.Add(("#str_" + std::to_string(i)).c_str(), std::to_string(i).c_str());
    table.Add("#str_0042", "padded");   // the same hash as #str_42
    table.Add("#str_4999", "latest");
    for (int i = 0; i < 4999; i++)
        ASSERT_STREQ(table.GetString(("#str_" + std::to_string(i)).c_str()), std::to_string(i).c_str());
    EXPECT_STREQ(table.GetString("#str_4999"), "latest");
    EXPECT_STREQ(table.GetString("#str_0042"), "padded");
    hxStringTable copy(table);
    EXPECT_STREQ(copy.GetString("#str_0042"), "padded");
    EXPECT_EQ(copy.Num(), table.Num());
}

}  // namespace
