// Render demo files: the header, hashed strings before compression, the schemes, statistics,
// dictionaries and the checks on what is read back.
#include "framework/files/DemoFile.h"

#include "baselib/Exception.h"
#include "baselib/containers/Dict.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Compressor.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test starts from what SetUp leaves: an empty test file system, cleared messages and
// com_compressDemos at 0. A test that wants a compression scheme sets the variable before
// OpenForWriting, because the scheme number goes into the file's header; reading back needs no
// such setting.
class DemoFileTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        hxRealCVars::Start();
    }
    static void TearDownTestSuite() {
        hxRealCVars::ShutDown();
    }
    void SetUp() override {
        hxLib::cvarService = cvarSystem;
        TestFileSystem().Clear();
        TestCommon().Clear();
        // The variables are started once for the whole suite, so a 7 or 2 set by one test would
        // otherwise carry over to the next one.
        cvarSystem->SetCVarString("com_compressDemos", "0");
    }
    void TearDown() override { TestFileSystem().Clear(); }
    // Takes ints so that values such as 0xff need no cast at the call. Bytes are appended one at a
    // time, so zeros are kept and do not end the string.
    static std::string Bytes(std::initializer_list<int> list) {
        std::string s;
        for (int b : list) s += static_cast<char>(b);
        return s;
    }
};

TEST_F(DemoFileTest, HeaderAndHashedStrings) {
    hxDemoFile demo;
    ASSERT_TRUE(demo.OpenForWriting("demos/a.demo"));
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_savepath");
    demo.WriteIndexedString("a");
    demo.WriteIndexedString("b");
    demo.WriteIndexedString("a");
    demo.Close();
    const std::string file = TestFileSystem().Get("demos/a.demo");
    // The length 13 is given because the literal holds a NUL: 12 characters and the NUL, then the
    // scheme as a 4-byte integer. The data therefore starts at byte 17.
    EXPECT_EQ(file.substr(0, 17), std::string("Orvanz RDEMO\0", 13) + Bytes({0, 0, 0, 0}));
    // A string seen for the first time is written as index -1, its length and its characters
    // without a terminator. "a" becomes entry 0 and "b" entry 1, so the second "a" is only the
    // index 0: 9 + 9 + 4 = 22 bytes.
    EXPECT_EQ(file.substr(17), Bytes({0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0, 'a', 0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0,
                                      'b', 0, 0, 0, 0}));

    // The reader has to rebuild the table in the order of the strings, or the last index 0 would
    // not lead back to "a".
    ASSERT_TRUE(demo.OpenForReading("demos/a.demo"));
    EXPECT_STREQ(demo.ReadIndexedString(), "a");
    EXPECT_STREQ(demo.ReadIndexedString(), "b");
    EXPECT_STREQ(demo.ReadIndexedString(), "a");
    demo.Close();
    // One wrong character in the magic is enough to refuse the file. Like a missing file, it gives
    // false and does not throw.
    TestFileSystem().Put("demos/bad.demo", "Orvanz RDEMX");
    EXPECT_FALSE(demo.OpenForReading("demos/bad.demo"));
    EXPECT_FALSE(demo.OpenForReading("demos/none.demo"));
}

TEST_F(DemoFileTest, SchemeSevenIsLzw) {
    cvarSystem->SetCVarString("com_compressDemos", "7");
    hxDemoFile demo;
    ASSERT_TRUE(demo.OpenForWriting("demos/lzw.demo"));
    const std::string payload(3000, 'z');
    demo.Write(payload.data(), static_cast<int>(payload.size()));
    demo.Close();
    const std::string file = TestFileSystem().Get("demos/lzw.demo");
    // The header itself stays uncompressed, so the scheme can be read before a decompressor is
    // chosen.
    EXPECT_EQ(file.substr(13, 4), Bytes({7, 0, 0, 0}));

    // The expected body comes from the LZW compressor run directly on the same payload.
    // FinishCompress has to come before the comparison, which takes the finished output.
    hxFile_Memory expected("expected");
    hxCompressor* lzw = hxCompressor::AllocLZW();
    lzw->Init(&expected, true, 8);
    lzw->Write(payload.data(), static_cast<int>(payload.size()));
    lzw->FinishCompress();
    delete lzw;
    EXPECT_EQ(file.substr(17), std::string(expected.GetDataPtr(), static_cast<size_t>(expected.Length())));

    ASSERT_TRUE(demo.OpenForReading("demos/lzw.demo"));
    std::string back(3000, '\0');
    EXPECT_EQ(demo.Read(back.data(), 3000), 3000);
    EXPECT_EQ(back, payload);
}

// LZSS has no end marker: the last block is filled up, but reading stops there, so a damaged
// string length meets the end of the data instead of gigabytes of filler.
TEST_F(DemoFileTest, LzssEndsWithItsData) {
    cvarSystem->SetCVarString("com_compressDemos", "2");
    hxDemoFile demo;
    ASSERT_TRUE(demo.OpenForWriting("demos/lzss.demo"));
    const std::string payload(70000, 'q');  // one whole block and a short one
    demo.Write(payload.data(), static_cast<int>(payload.size()));
    demo.Close();
    ASSERT_TRUE(demo.OpenForReading("demos/lzss.demo"));
    std::string back(3 * 65535, '\0');
    // 70000 bytes are one block of 65535 and 4465 bytes of a second, which is filled up to 65535.
    // Of the 196605 bytes asked for, 131070 arrive; only the first 70000 are payload.
    EXPECT_EQ(demo.Read(back.data(), static_cast<int>(back.size())), 2 * 65535);
    EXPECT_EQ(back.substr(0, payload.size()), payload);
    EXPECT_EQ(demo.Read(back.data(), 10), 0);
    demo.Close();

    ASSERT_TRUE(demo.OpenForWriting("demos/long.demo"));
    // These two integers imitate a new string entry: index -1, then the length.
    demo.WriteInt(-1);
    demo.WriteInt(0x7ffffff0);  // a string length no data backs
    demo.Write("abc", 3);
    demo.Close();
    ASSERT_TRUE(demo.OpenForReading("demos/long.demo"));
    const std::string text = demo.ReadIndexedString();
    EXPECT_EQ(text.substr(0, 3), "abc");
    // The 11 bytes written fit one block, which unpacks to at most 65535 bytes, so the text cannot
    // be longer than that whatever its length field claims.
    EXPECT_LE(text.size(), 65535u);
    demo.Close();
}

TEST_F(DemoFileTest, StatisticsByCategory) {
    hxDemoFile demo;
    ASSERT_TRUE(demo.OpenForWriting("demos/s.demo"));
    demo.ResetStats();
    demo.SetStatCategory(5);
    const std::string block(2048, 'x');
    demo.Write(block.data(), 1024);
    // A refused category leaves the current one in place, so the second 1024 bytes also count for
    // category 5: 2048 in all, printed as 2.00k.
    demo.SetStatCategory(19);   // ignored: no such counter
    demo.SetStatCategory(-1);
    demo.Write(block.data(), 1024);
    EXPECT_EQ(demo.StatBytes(5), 2048);
    TestCommon().Clear();
    demo.PrintStats();
    const std::string& printed = TestCommon().printed;
    // Names are right-aligned to 16 characters: ten spaces and "EntAdd", twelve and "Misc".
    // Categories without bytes are printed as well.
    EXPECT_NE(printed.find("          EntAdd: 2.00k\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("            Misc: 0.00k\n"), std::string::npos);
    EXPECT_NE(printed.find("             Hud: 0.00k\nTotal: 2.00k\n"), std::string::npos);
}

TEST_F(DemoFileTest, DictionariesAndBadData) {
    hxDemoFile demo;
    ASSERT_TRUE(demo.OpenForWriting("demos/d.demo"));
    hxDict dict;
    dict.Set("classname", "light");
    dict.Set("name", "light");
    demo.WriteDict(dict);
    demo.Close();
    ASSERT_TRUE(demo.OpenForReading("demos/d.demo"));
    hxDict back;
    // ReadDict replaces the contents of its target and does not merge, so this pair must be gone
    // afterwards.
    back.Set("stale", "1");
    demo.ReadDict(back);
    EXPECT_EQ(back.Count(), 2);
    EXPECT_STREQ(back.GetString("name"), "light");
    EXPECT_EQ(back.FindKey("stale"), nullptr);
    demo.Close();

    // A count beyond the data ends with the data.
    std::string header = std::string("Orvanz RDEMO\0", 13) + Bytes({0, 0, 0, 0});
    // The count is 0x000f4240, or 1000000 pairs, but only one follows: a new string "k" as the key
    // and index 0 as the value, which gives "k" again.
    TestFileSystem().Put("demos/short.demo",
                         header + Bytes({0x40, 0x42, 0x0f, 0, 0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0, 'k', 0, 0, 0, 0}));
    ASSERT_TRUE(demo.OpenForReading("demos/short.demo"));
    demo.ReadDict(back);
    EXPECT_EQ(back.Count(), 1);
    EXPECT_STREQ(back.GetString("k"), "k");
    demo.Close();

    // An index equal to the table's size closes the file and raises the error.
    TestFileSystem().Put("demos/index.demo", header + Bytes({0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0, 'q', 1, 0, 0, 0}));
    ASSERT_TRUE(demo.OpenForReading("demos/index.demo"));
    // This read puts "q" in the table as entry 0. The table's size is now 1, so the index 1 that
    // follows is the first one out of range.
    EXPECT_STREQ(demo.ReadIndexedString(), "q");
    EXPECT_THROW(demo.ReadIndexedString(), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "demo hash index out of range");
    EXPECT_STREQ(demo.GetFullPath(), "");
    // The test never calls Close here; the failed read must have closed the file before it threw.
    EXPECT_EQ(TestFileSystem().openFiles, 0);
}

}  // namespace
