// The platform layer's stdio slots on real files in a temporary folder.
#include "sys/Sys.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Drives the stdio slots of hxSys on real files and compares their results with what the files
// then hold. gtest builds a new fixture, and with it a new hxTestTempFolder, for each TEST_F,
// while sys points at the object from hxSysInstance, which the fixture never frees. Written bytes
// can sit in the stream's buffer, so a test closes or flushes before it looks with Contents, save
// where buffering itself is tested. The last test needs no file and checks the directory bit on an
// entry built by hand.
class SysFileTest : public testing::Test, protected hxTestTempFolder {
protected:
    SysFileTest() : hxTestTempFolder("sysfile") {}

    hxSys* sys = hxSysInstance();
};

}  // namespace

TEST_F(SysFileTest, WriteSeekTellAndReadBack) {
    FILE* f = sys->FileOpen(Path("a.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The result counts items, not bytes: 5 items of 2 bytes return 5, while the position moves to
    // 10.
    EXPECT_EQ(sys->FileWrite("abcdefghij", 2, 5, f), 5);
    EXPECT_EQ(sys->FileTell(f), 10);
    // A count of zero and a negative size both report 0 items and add nothing, which the content
    // check after the close confirms.
    EXPECT_EQ(sys->FileWrite("x", 1, 0, f), 0);
    EXPECT_EQ(sys->FileWrite("x", -1, 1, f), 0);
    sys->FileClose(f);
    EXPECT_EQ(Contents("a.bin"), "abcdefghij");

    f = sys->FileOpen(Path("a.bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buffer[16] = {};
    struct Case {
        int32_t offset;
        int origin;
        int result;
        int position;
    };
    // The rows run in order on one stream, so each starts where the last one ended: 3, then 3 + 2
    // = 5, then 10 - 4 = 6, then 6 - 1 = 5. The refused seeks must leave the position at 5.
    const Case cases[] = {
        {3, SYS_SEEK_SET, 0, 3},
        {2, SYS_SEEK_CUR, 0, 5},
        {-4, SYS_SEEK_END, 0, 6},
        {-1, SYS_SEEK_CUR, 0, 5},
        {-20, SYS_SEEK_SET, -1, 5},
        {0, 3, -1, 5},
        {0, -1, -1, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sys->FileSeek(f, c.offset, c.origin), c.result) << c.offset << " " << c.origin;
        EXPECT_EQ(sys->FileTell(f), c.position) << c.offset << " " << c.origin;
    }
    // Whole items only: 5 bytes left are two items of 2.
    EXPECT_EQ(sys->FileRead(buffer, 2, 4, f), 2);
    // Only the two whole items are compared, because the fifth byte belongs to an incomplete item,
    // whose buffer content C leaves indeterminate.
    EXPECT_EQ(std::string(buffer, 4), "fghi");
    sys->FileClose(f);
    sys->FileClose(nullptr);

    EXPECT_EQ(sys->FileOpen(Path("missing/none.bin").c_str(), "rb"), nullptr);
    EXPECT_EQ(sys->FileOpen(nullptr, "rb"), nullptr);
}

TEST_F(SysFileTest, AppendAndLines) {
    FILE* f = sys->FileOpen(Path("t.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The text goes out as it stands: its percent signs are no conversions.
    EXPECT_EQ(sys->FilePrintf(f, "one %s %d\n"), 10);
    sys->FileClose(f);
    f = sys->FileOpen(Path("t.txt").c_str(), "ab");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(sys->FileWrite("second line\nlast", 1, 16, f), 16);
    sys->FileClose(f);
    EXPECT_EQ(Contents("t.txt"), "one %s %d\nsecond line\nlast");

    f = sys->FileOpen(Path("t.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    // Eight bytes hold seven characters and the terminator, so "one %s %d\n" arrives in two
    // pieces, and a newline is kept when it fits.
    char line[8];
    ASSERT_EQ(sys->FileGetLine(line, 8, f), line);
    EXPECT_STREQ(line, "one %s ");
    ASSERT_EQ(sys->FileGetLine(line, 8, f), line);
    EXPECT_STREQ(line, "%d\n");
    ASSERT_EQ(sys->FileGetLine(line, 8, f), line);
    EXPECT_STREQ(line, "second ");
    ASSERT_EQ(sys->FileGetLine(line, 8, f), line);
    EXPECT_STREQ(line, "line\n");
    ASSERT_EQ(sys->FileGetLine(line, 8, f), line);
    EXPECT_STREQ(line, "last");
    // The unterminated "last" still counted as a line; only the call after it, with nothing left,
    // returns null.
    EXPECT_EQ(sys->FileGetLine(line, 8, f), nullptr);
    EXPECT_EQ(sys->FileGetLine(line, 0, f), nullptr);
    sys->FileClose(f);
}

TEST_F(SysFileTest, BufferingFlushAndTimeStamp) {
    FILE* f = sys->FileOpen(Path("b.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    sys->FileWrite("held", 1, 4, f);
    EXPECT_EQ(Contents("b.bin"), "");
    sys->FileFlush(f);
    EXPECT_EQ(Contents("b.bin"), "held");
    // Unbuffered, every write reaches the file at once.
    sys->FileSetBuffering(f, nullptr, SYS_BUFFER_NONE, 0);
    sys->FileWrite("now", 1, 3, f);
    EXPECT_EQ(Contents("b.bin"), "heldnow");
    // An unknown mode changes nothing.
    sys->FileSetBuffering(f, nullptr, 2, 0);
    sys->FileWrite("!", 1, 1, f);
    EXPECT_EQ(Contents("b.bin"), "heldnow!");

    struct stat status;
    // Taken after the last write, so both sides see the same modification time.
    ASSERT_EQ(stat(Path("b.bin").c_str(), &status), 0);
    EXPECT_EQ(sys->FileTimeStamp(f), static_cast<uint32_t>(status.st_mtime));
    EXPECT_GT(sys->FileTimeStamp(f), 1600000000u);
    sys->FileClose(f);
    EXPECT_EQ(sys->FileTimeStamp(nullptr), 0u);
}

TEST(SysDirectoryEntryTest, DirectoryBitOfTheAttributeWord) {
    hxSys* sys = hxSysInstance();
    hxSysDirectoryEntry entry = {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, 0x20};
    EXPECT_EQ(sys->IsDirectoryEntry(&entry), 0);
    // 0x31 contains 0x10, and the result is that masked bit itself, not 1.
    entry.attributes = 0x31;
    EXPECT_EQ(sys->IsDirectoryEntry(&entry), 0x10);
    EXPECT_EQ(sys->IsDirectoryEntry(nullptr), 0);
}
