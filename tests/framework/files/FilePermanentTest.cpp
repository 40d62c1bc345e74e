// Files on disk in a temporary folder: reads and writes through the platform layer, the read
// counter, seeking, flushing, time stamps, refusals and the readable text dump.
#include "baselib/geometry/Bounds.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/Lib.h"
#include "framework/files/File.h"
#include "sys/Sys.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The folder is a base class, so tests call Path, Put and Contents directly, while gtest's own
// base stays public as TEST_F needs.
class FilePermanentTest : public testing::Test, protected hxTestTempFolder {
protected:
    FilePermanentTest() : hxTestTempFolder("permanent") {}
    void SetUp() override {
        // The services are shared between tests, and later checks compare exact totals and texts,
        // such as a read counter of 5, so each test has to start from empty records.
        TestFileSystem().Clear();
        TestCommon().Clear();
    }
    // Opens the way the file system does: the stream, the names, the mode and the length.
    template <typename File = hxFile_Permanent>
    std::unique_ptr<File> Open(const char* name, int mode, const char* osMode) const {
        // The caller owns the file. Tests that compare the bytes on disk afterwards let it go out
        // of scope first, because written bytes can still sit in the stream's buffer.
        auto file = std::make_unique<File>();
        file->name = name;
        file->fullPath = Path(name).c_str();
        file->mode = mode;
        // The mode flags and osMode are independent, which lets a test pair FS_WRITE with "rb". A
        // failed open leaves a null handle here, so checking it is up to the caller.
        file->handle = hxSysInstance()->FileOpen(Path(name).c_str(), osMode);
        // Only a file opened for reading takes its size from disk. One opened for writing starts
        // at length 0 and counts up with its writes.
        if (file->handle && (mode & FS_READ)) {
            struct stat status;
            stat(Path(name).c_str(), &status);
            file->fileSize = static_cast<int>(status.st_size);
        }
        return file;
    }

};

}  // namespace

TEST_F(FilePermanentTest, NamesAndDefaults) {
    hxFile_Permanent file;
    EXPECT_STREQ(file.GetName(), "invalid");
    EXPECT_STREQ(file.GetFullPath(), "invalid");
    EXPECT_EQ(file.Length(), 0);
    EXPECT_EQ(file.Timestamp(), 0u);
    auto named = Open("a.bin", FS_WRITE, "wb");
    EXPECT_STREQ(named->GetName(), "a.bin");
    EXPECT_EQ(named->GetFullPath(), Path("a.bin"));
}

TEST_F(FilePermanentTest, TypedValuesRoundTripOnDisk) {
    {
        auto file = Open("v.bin", FS_WRITE, "wb");
        ASSERT_NE(file->handle, nullptr);
        EXPECT_EQ(file->WriteInt(0x01020304), 4);
        // The result counts the characters alone; the 4-byte length stored in front of them is not
        // included, though Length sees all 8 bytes.
        EXPECT_EQ(file->WriteString("disk"), 4);
        hxBounds b;
        b[0] = hxVec3(-1, -2, -3);
        b[1] = hxVec3(1, 2, 3);
        EXPECT_EQ(file->WriteBounds(b), 24);
        EXPECT_EQ(file->WriteSyncId(), 4);
        // The integer takes 4 bytes, the string 4 + 4, the bounds 2 vectors of 3 floats (24) and
        // the sync id 4, which makes 40.
        EXPECT_EQ(file->Length(), 4 + 8 + 24 + 4);
        EXPECT_EQ(file->Tell(), 40);
    }
    std::string bytes = Contents("v.bin");
    ASSERT_EQ(bytes.size(), 40u);
    // Numbers are stored low byte first and the text has no terminating zero. The literal is split
    // before "disk" because 'd' is a hex digit and would join the \x00 escape; the explicit 12
    // keeps the embedded zeros.
    EXPECT_EQ(bytes.substr(0, 12), std::string("\x04\x03\x02\x01\x04\x00\x00\x00" "disk", 12));
    EXPECT_EQ(bytes.substr(36), "\x0d\xd0\xe7\x1e");

    auto file = Open("v.bin", FS_READ, "rb");
    EXPECT_EQ(file->Length(), 40);
    int32_t value = 0;
    hxStr s;
    hxBounds b;
    EXPECT_EQ(file->ReadInt(value), 4);
    EXPECT_EQ(value, 0x01020304);
    EXPECT_EQ(file->ReadString(s), 4);
    EXPECT_EQ(s, "disk");
    EXPECT_EQ(file->ReadBounds(b), 24);
    EXPECT_EQ(b[0].x, -1.0f);
    EXPECT_EQ(b[1].z, 3.0f);
    EXPECT_NO_THROW(file->ReadSyncId("disk", "FilePermanentTest"));
    // Every byte that came is counted by the file system.
    EXPECT_EQ(TestFileSystem().readCounter, 40);
}

TEST_F(FilePermanentTest, ReadsEndAtTheEndOfTheFile) {
    Put("short.bin", "abcde");
    auto file = Open("short.bin", FS_READ, "rb");
    char buffer[16] = {};
    EXPECT_EQ(file->Read(buffer, 3), 3);
    EXPECT_EQ(file->Read(buffer, 10), 2);
    EXPECT_EQ(std::string(buffer, 2), "de");
    EXPECT_EQ(file->Read(buffer, 10), 0);
    EXPECT_EQ(file->Read(buffer, -1), 0);
    // The counter adds what arrived, 3 + 2, and not the 23 bytes asked for.
    EXPECT_EQ(TestFileSystem().readCounter, 5);
}

TEST_F(FilePermanentTest, SeekOriginsCountAsForEveryFile) {
    Put("s.bin", "0123456789");
    auto file = Open("s.bin", FS_READ, "rb");
    struct Case {
        int32_t offset;
        int origin;
        int result;
        int position;
    };
    // The rows share one file, so each starts where the last one ended: 4, then 4 + 2 = 6, then 6
    // - 5 = 1. FS_SEEK_END counts back from the end, so 3 gives 10 - 3 = 7. A refused seek leaves
    // the position alone, hence the 10 in the last three rows.
    const Case cases[] = {
        {4, FS_SEEK_SET, 0, 4},  {2, FS_SEEK_CUR, 0, 6},    {-5, FS_SEEK_CUR, 0, 1},
        {3, FS_SEEK_END, 0, 7},  {0, FS_SEEK_END, 0, 10},   {-2, FS_SEEK_SET, -1, 10},
        {11, FS_SEEK_END, -1, 10}, {INT32_MIN, FS_SEEK_END, -1, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file->Seek(c.offset, c.origin), c.result) << c.offset << " " << c.origin;
        EXPECT_EQ(file->Tell(), c.position) << c.offset << " " << c.origin;
    }
    // Reading a byte after the seek proves that the stream itself moved, not just the value Tell
    // reports.
    ASSERT_EQ(file->Seek(3, FS_SEEK_END), 0);
    char c = 0;
    EXPECT_EQ(file->Read(&c, 1), 1);
    EXPECT_EQ(c, '7');
    EXPECT_EQ(file->Rewind(), 0);
    EXPECT_EQ(file->Tell(), 0);

    // An offset out of range is an ordinary -1, but an unknown origin is a fatal error.
    EXPECT_THROW(file->Seek(0, 3), hxTestFatalError);
    EXPECT_STREQ(TestCommon().LastErrorText(), "hxFile_Permanent::Seek: bad origin for s.bin\n");
}

TEST_F(FilePermanentTest, FlushingAndTheTimeStamp) {
    auto file = Open("f.txt", FS_WRITE, "wb");
    file->Write("one", 3);
    // The three bytes are still buffered, so the file on disk looks empty until Flush.
    EXPECT_EQ(Contents("f.txt"), "");
    file->Flush();
    EXPECT_EQ(Contents("f.txt"), "one");
    // ForceFlush has a lasting effect: the next write reaches the disk without another flush.
    file->ForceFlush();
    file->Write("two", 3);
    EXPECT_EQ(Contents("f.txt"), "onetwo");

    auto synced = Open("sync.txt", FS_WRITE, "wb");
    // With this flag set, a write shows up on disk with no flush call. Printf turns "\n" into
    // "\r\n", so the length is 4 + 2 = 6.
    synced->handleSync = true;
    synced->Printf("line\n");
    EXPECT_EQ(Contents("sync.txt"), "line\r\n");
    EXPECT_EQ(synced->Length(), 6);

    struct stat status;
    ASSERT_EQ(stat(Path("f.txt").c_str(), &status), 0);
    EXPECT_EQ(file->Timestamp(), static_cast<uint32_t>(status.st_mtime));
}

TEST_F(FilePermanentTest, RefusalsAndFailures) {
    Put("r.bin", "data");
    auto reading = Open("r.bin", FS_READ, "rb");
    EXPECT_THROW(reading->Write("x", 1), hxTestFatalError);
    EXPECT_STREQ(TestCommon().LastErrorText(), "hxFile_Permanent::Write: r.bin not opened in write mode");
    auto writing = Open("w.bin", FS_WRITE, "wb");
    char c;
    EXPECT_THROW(writing->Read(&c, 1), hxTestFatalError);
    EXPECT_STREQ(TestCommon().LastErrorText(), "hxFile_Permanent::Read: w.bin not opened in read mode");

    // A stream that takes no bytes: the write prints and reports 0.
    auto stuck = Open("r.bin", FS_WRITE, "rb");
    // Drops the errors recorded by the two refusals above, so that the printed text compared below
    // comes from this write alone.
    TestCommon().Clear();
    EXPECT_EQ(stuck->Write("abc", 3), 0);
    EXPECT_EQ(TestCommon().printed, "hxFile_Permanent::Write: 0 bytes written to r.bin\n");
    EXPECT_EQ(stuck->Length(), 0);

    // Without a stream nothing moves.
    hxFile_Permanent closed;
    // Both mode bits are set so that Read and Write get past the mode check, which would throw,
    // and reach the case of a missing stream.
    closed.mode = FS_READ | FS_WRITE;
    EXPECT_EQ(closed.Read(&c, 1), 0);
    EXPECT_EQ(closed.Write("x", 1), 0);
    EXPECT_EQ(closed.Seek(0, FS_SEEK_SET), -1);
    EXPECT_EQ(closed.Tell(), 0);
    closed.Flush();
    closed.ForceFlush();
}

TEST_F(FilePermanentTest, TextDumpWritesALinePerTypedValue) {
    {
        auto dump = Open<hxFile_ASCII>("dump.txt", FS_WRITE, "wb");
        hxMat3 m;
        for (int i = 0; i < 9; i++) m.ToFloatPtr()[i] = static_cast<float>(i) * 0.5f;
        hxBounds b;
        b[0] = hxVec3(1, 2, 3);
        b[1] = hxVec3(4, 5, 6);
        hxVec6 v6;
        for (int i = 0; i < 6; i++) v6[i] = static_cast<float>(i);
        // Typed writes into the dump return 0 even though they add a line. The exception is
        // WriteSyncId, whose 12 is ten '=' signs plus "\r\n".
        EXPECT_EQ(dump->WriteInt(-3), 0);
        EXPECT_EQ(dump->WriteUnsignedInt(4000000000u), 0);
        EXPECT_EQ(dump->WriteShort(-7), 0);
        EXPECT_EQ(dump->WriteUnsignedShort(65535), 0);
        // A char is printed as a signed number, so this gives -1, while the same bits as an
        // unsigned char give 255.
        EXPECT_EQ(dump->WriteChar(static_cast<char>(-1)), 0);
        EXPECT_EQ(dump->WriteUnsignedChar(255), 0);
        EXPECT_EQ(dump->WriteFloat(0.125f), 0);
        EXPECT_EQ(dump->WriteBool(true), 0);
        EXPECT_EQ(dump->WriteBool(false), 0);
        EXPECT_EQ(dump->WriteString("abc"), 0);
        EXPECT_EQ(dump->WriteVec2(hxVec2(1, 2)), 0);
        EXPECT_EQ(dump->WriteVec3(hxVec3(1, 0.5f, 2)), 0);
        EXPECT_EQ(dump->WriteVec4(hxVec4(1, 2, 3, 4)), 0);
        EXPECT_EQ(dump->WriteVec5(hxVec5(1, 2, 3, 4, 5)), 0);
        EXPECT_EQ(dump->WriteVec6(v6), 0);
        EXPECT_EQ(dump->WriteMat3(m), 0);
        // Bounds have no label of their own: they appear as two Vec3 lines, with b[1] ahead of
        // b[0].
        EXPECT_EQ(dump->WriteBounds(b), 0);
        EXPECT_EQ(dump->WriteSyncId(), 12);
        const uint8_t raw[2] = {0x01, 0xAB};
        EXPECT_EQ(dump->Write(raw, 2), 0);
        // Printf output passes through the raw write, so it appears as hex with its line end
        // already expanded: "hi\n" becomes the 4 bytes 68 69 0d 0a.
        EXPECT_EQ(dump->Printf("hi\n"), 0);
        const uint32_t columns[1] = {0x80};
        const uint32_t values[1] = {7};
        // The table adds nothing to the dump; the expected text ends with the Printf line.
        dump->WriteValueTable(1, columns, 1, values, "v ");
        // The dump is open for writing, yet this neither throws nor checks an id, whereas Read on
        // a binary file in write mode is fatal.
        EXPECT_NO_THROW(dump->ReadSyncId("dump", nullptr));
    }
    EXPECT_EQ(Contents("dump.txt"),
              "Integer: -3\r\n"
              "Unsigned: 4000000000\r\n"
              "Short: -7\r\n"
              "Unsigned Short: 65535\r\n"
              "Char: -1\r\n"
              "Byte: 255\r\n"
              "Float: 0.125\r\n"
              "Bool: true\r\n"
              "Bool: false\r\n"
              "String: len=3 abc\r\n"
              "Vec2: 1 2\r\n"
              "Vec3: 1 0.5 2\r\n"
              "Vec4: 1 2 3 4\r\n"
              "Vec5: 1 2 3 4 5\r\n"
              "Vec6: 0 1 2 3 4 5\r\n"
              "Mat3: ( 0 0.5 1 ) ( 1.5 2 2.5 ) ( 3 3.5 4 )\r\n"
              "Vec3: 4 5 6\r\n"
              "Vec3: 1 2 3\r\n"
              "==========\r\n"
              "len=2  01ab\r\n"
              "len=4  68690d0a\r\n");
}

TEST_F(FilePermanentTest, TextDumpReadsNothing) {
    Put("in.txt", "abcdefgh");
    // The file has 8 bytes and is open for reading, so the zeros below come from the dump type
    // itself and not from a refused mode or an empty file.
    auto dump = Open<hxFile_ASCII>("in.txt", FS_READ, "rb");
    char buffer[4] = {'x', 'x', 'x', 'x'};
    int32_t i = 5;
    float f = 1.0f;
    hxStr s("kept");
    hxVec3 v(1, 2, 3);
    hxBounds b;
    EXPECT_EQ(dump->Read(buffer, 4), 0);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(dump->ReadInt(i), 0);
    EXPECT_EQ(dump->ReadFloat(f), 0);
    EXPECT_EQ(dump->ReadString(s), 0);
    EXPECT_EQ(dump->ReadVec3(v), 0);
    EXPECT_EQ(dump->ReadBounds(b), 0);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(s, "kept");
    EXPECT_EQ(dump->Tell(), 0);
    // A counter of 0 shows that no bytes were fetched and then thrown away.
    EXPECT_EQ(TestFileSystem().readCounter, 0);
}

TEST_F(FilePermanentTest, LongRawWritesDumpEveryByte) {
    std::string bytes(700, '\0');
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); i++) {
        // As 37 is odd, the pattern runs through all 256 byte values before it repeats. For i = 4
        // it gives 159, which is 9f in hex.
        bytes[i] = static_cast<char>(i * 37 + 11);
        // The cast comes before the shift because a signed char of 0x80 or more would give a
        // negative index into digits.
        hex += digits[static_cast<uint8_t>(bytes[i]) >> 4];
        hex += digits[static_cast<uint8_t>(bytes[i]) & 15];
    }
    {
        auto dump = Open<hxFile_ASCII>("long.txt", FS_WRITE, "wb");
        EXPECT_EQ(dump->Write(bytes.data(), 700), 0);
    }
    // All 700 bytes land on a single line as 1400 hex digits, with one length in front and no
    // break between.
    EXPECT_EQ(Contents("long.txt"), "len=700  " + hex + "\r\n");
}
