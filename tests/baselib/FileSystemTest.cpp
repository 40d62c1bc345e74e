// The memory file system that the lexer tests stand on: it must keep the file interface's
// contract (seek origins, little-endian integers, the float-string rule, open counts).
#include "framework/files/FileSystem.h"
#include "tests/support/TestFileSystem.h"

#include <gtest/gtest.h>

TEST(TestFileSystem, ReadSeekAndShortReads) {
    hxTestFileSystem fs;
    fs.Put("a.txt", "abcdef", 77);
    EXPECT_EQ(fs.OpenFileRead("missing", true, nullptr), nullptr);
    hxFile* f = fs.OpenFileRead("a.txt", true, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fs.openFiles, 1);
    EXPECT_EQ(f->Length(), 6);
    EXPECT_EQ(f->Timestamp(), 77u);
    char buf[8] = {};
    EXPECT_EQ(f->Read(buf, 4), 4);
    EXPECT_EQ(f->Read(buf, 4), 2);   // short at the end
    EXPECT_EQ(f->Tell(), 6);
    // An offset from the end counts backwards, unlike in fseek: 6 - 2 = 4. The relative seek then
    // moves from 4 to 3.
    EXPECT_EQ(f->Seek(2, FS_SEEK_END), 0);
    EXPECT_EQ(f->Tell(), 4);
    EXPECT_EQ(f->Seek(-1, FS_SEEK_CUR), 0);
    EXPECT_EQ(f->Tell(), 3);
    EXPECT_EQ(f->Seek(0, FS_SEEK_SET), 0);
    EXPECT_EQ(f->Tell(), 0);
    // An unknown origin is reported with -1.
    EXPECT_EQ(f->Seek(0, 9), -1);
    fs.CloseFile(f);
    EXPECT_EQ(fs.openFiles, 0);

    void* data = nullptr;
    uint32_t time = 0;
    // EXPECT_STREQ needs a zero after the six bytes, so ReadFile must add one that its returned
    // length leaves out.
    EXPECT_EQ(fs.ReadFile("a.txt", &data, &time), 6);
    EXPECT_STREQ(static_cast<char*>(data), "abcdef");
    EXPECT_EQ(time, 77u);
    fs.FreeFile(data);
    // A failed read must overwrite both outputs; data still holds the freed pointer at this point.
    EXPECT_EQ(fs.ReadFile("nope", &data, &time), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(time, 0xFFFFFFFFu);
}

TEST(TestFileSystem, WritesIntegersAndFloatStrings) {
    hxTestFileSystem fs;
    hxFile* f = fs.OpenFileWrite("out.bin", "fs_savepath", false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fs.lastWriteBase, "fs_savepath");
    f->WriteInt(0x1EE7D00D);
    // A plain %f drops trailing zeros and a bare decimal point, so 2.0 becomes "2" and the text is
    // 5 characters long. An explicit precision as in %.2f keeps them.
    EXPECT_EQ(f->WriteFloatString("%f %f", 1.5, 2.0), 5);
    f->WriteFloatString("|%.2f|%f|%d|%s", 2.0, -0.25, 7, "x");
    fs.CloseFile(f);
    EXPECT_EQ(fs.Get("out.bin"), std::string("\x0D\xD0\xE7\x1E", 4) + "1.5 2|2.00|-0.25|7|x");

    // Reading the integer back shows that the low-byte-first order is undone.
    f = fs.OpenExplicitFileRead("out.bin");
    int32_t v = 0;
    EXPECT_EQ(f->ReadInt(v), 4);
    EXPECT_EQ(v, 0x1EE7D00D);
    fs.CloseFile(f);

    // A refused open returns null and must not raise the open count, since there is nothing to
    // close.
    fs.refuseWrites = true;
    EXPECT_EQ(fs.OpenExplicitFileWrite("x"), nullptr);
    EXPECT_EQ(fs.openFiles, 0);
}
