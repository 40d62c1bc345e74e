// Memory files and bit-message files: growth, the terminating zero, seeking, modes and views.
#include "baselib/msg/BitMsg.h"
#include "framework/files/File.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Content(const hxFile_Memory& file, int length) {
    return std::string(file.GetDataPtr(), static_cast<size_t>(length));
}

// A 10-byte memory file, open for reading.
void FillTen(hxFile_Memory& file) {
    ASSERT_EQ(file.Write("0123456789", 10), 10);
    file.MakeReadOnly();
}

}  // namespace

TEST(FileMemoryTest, DefaultsAndNames) {
    hxFile_Memory unnamed;
    EXPECT_STREQ(unnamed.GetName(), "*unknown*");
    EXPECT_STREQ(unnamed.GetFullPath(), "*unknown*");
    EXPECT_EQ(unnamed.GetDataPtr(), nullptr);
    EXPECT_EQ(unnamed.Length(), 0);
    EXPECT_EQ(unnamed.Timestamp(), 0u);
    hxFile_Memory named("decl.txt");
    EXPECT_STREQ(named.GetName(), "decl.txt");
    EXPECT_STREQ(named.GetFullPath(), "decl.txt");
}

TEST(FileMemoryTest, GrowsInStepsAndKeepsATerminatingZero) {
    hxFile_Memory file;
    // Even an empty write takes the first block, so the buffer is always a text.
    EXPECT_EQ(file.Write("", 0), 0);
    ASSERT_NE(file.GetDataPtr(), nullptr);
    EXPECT_EQ(file.GetDataPtr()[0], '\0');
    EXPECT_EQ(file.Length(), 0);

    // 16384 bytes need 16385 with the zero: the block becomes 32768, which then holds 32767.
    std::string first(16384, 'a');
    for (size_t i = 0; i < first.size(); i++) first[i] = static_cast<char>('a' + i % 26);
    hxFile_Memory big;
    EXPECT_EQ(big.Write(first.data(), 16384), 16384);
    const char* block = big.GetDataPtr();
    std::string second(16383, 'b');
    EXPECT_EQ(big.Write(second.data(), 16383), 16383);
    EXPECT_EQ(big.GetDataPtr(), block);
    EXPECT_EQ(big.Write("c", 1), 1);
    EXPECT_NE(big.GetDataPtr(), block);
    EXPECT_EQ(big.Length(), 32768);
    EXPECT_EQ(big.Tell(), 32768);
    EXPECT_EQ(Content(big, 32768), first + second + "c");
    EXPECT_EQ(big.GetDataPtr()[32768], '\0');
    EXPECT_EQ(big.Write("x", -1), 0);
    EXPECT_EQ(big.Length(), 32768);
}

TEST(FileMemoryTest, SeekClampsOutsideTheContent) {
    struct Case {
        int start;
        int32_t offset;
        int origin;
        int result;
        int position;
    };
    const Case cases[] = {
        {4, -5, FS_SEEK_SET, -1, 0},   {4, 3, FS_SEEK_END, 0, 7},    {4, 0, FS_SEEK_END, 0, 10},
        {4, -1, FS_SEEK_END, -1, 10},  {4, 11, FS_SEEK_END, -1, 0},  {4, 10, FS_SEEK_SET, 0, 10},
        {4, 11, FS_SEEK_SET, -1, 10},  {4, -3, FS_SEEK_CUR, 0, 1},   {4, -5, FS_SEEK_CUR, -1, 0},
        {4, 6, FS_SEEK_CUR, 0, 10},    {4, 7, FS_SEEK_CUR, -1, 10},  {4, INT32_MIN, FS_SEEK_END, -1, 10},
        {4, INT32_MAX, FS_SEEK_CUR, -1, 10},
    };
    for (const Case& c : cases) {
        hxFile_Memory file;
        FillTen(file);
        ASSERT_EQ(file.Seek(c.start, FS_SEEK_SET), 0);
        EXPECT_EQ(file.Seek(c.offset, c.origin), c.result) << c.offset << " " << c.origin;
        EXPECT_EQ(file.Tell(), c.position) << c.offset << " " << c.origin;
    }

    hxFile_Memory file("m.bin");
    FillTen(file);
    TestCommon().Clear();
    EXPECT_THROW(file.Seek(0, 3), hxTestFatalError);
    ASSERT_EQ(TestCommon().errors.size(), 1u);
    EXPECT_EQ(TestCommon().errors[0], "hxFile_Memory::Seek: bad origin for m.bin\n");
    EXPECT_THROW(file.Seek(0, -1), hxTestFatalError);
}

TEST(FileMemoryTest, ReadsStopAtTheEnd) {
    hxFile_Memory file;
    FillTen(file);
    char buffer[10];
    ASSERT_EQ(file.Seek(8, FS_SEEK_SET), 0);
    EXPECT_EQ(file.Read(buffer, 10), 2);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(file.Read(buffer, 10), 0);
    file.Rewind();
    EXPECT_EQ(file.Read(buffer, -4), 0);
    EXPECT_EQ(file.Tell(), 0);
}

TEST(FileMemoryTest, ModesRefuseTheWrongDirection) {
    hxFile_Memory file("m.txt");
    char c;
    TestCommon().Clear();
    EXPECT_THROW(file.Read(&c, 1), hxTestFatalError);
    EXPECT_EQ(TestCommon().LastErrorText(), std::string("hxFile_Memory::Read: m.txt not opened in read mode"));

    file.Write("abc", 3);
    // Rewinding a file that was written turns it into one for reading.
    EXPECT_EQ(file.Rewind(), 0);
    EXPECT_EQ(file.Read(&c, 1), 1);
    EXPECT_EQ(c, 'a');
    EXPECT_THROW(file.Write("d", 1), hxTestFatalError);
    EXPECT_EQ(TestCommon().LastErrorText(), std::string("hxFile_Memory::Write: m.txt not opened in write mode"));
}

TEST(FileMemoryTest, OverwritingAfterASeekBackKeepsTheLength) {
    hxFile_Memory file;
    file.Write("abcdef", 6);
    ASSERT_EQ(file.Seek(2, FS_SEEK_SET), 0);
    EXPECT_EQ(file.Write("XY", 2), 2);
    EXPECT_EQ(file.Length(), 6);
    EXPECT_STREQ(file.GetDataPtr(), "abXYef");
    EXPECT_EQ(file.Write("1234", 4), 4);
    EXPECT_EQ(file.Length(), 8);
    EXPECT_STREQ(file.GetDataPtr(), "abXY1234");

    // Rewriting a nearly full block must not place the zero beyond it.
    hxFile_Memory near;
    std::string text(16000, 'n');
    near.Write(text.data(), 16000);
    near.Seek(0, FS_SEEK_SET);
    near.Write(text.data(), 16000);
    EXPECT_EQ(near.Length(), 16000);
    EXPECT_EQ(near.GetDataPtr()[16000], '\0');
}

TEST(FileMemoryTest, ClearSetDataAndMakeReadOnly) {
    hxFile_Memory file;
    file.Write("hello", 5);
    const char* block = file.GetDataPtr();
    file.Clear(false);
    EXPECT_EQ(file.GetDataPtr(), block);
    EXPECT_EQ(file.Length(), 0);
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_STREQ(file.GetDataPtr(), "");
    // The mode stays: the cleared file goes on taking writes into the same block.
    EXPECT_EQ(file.Write("hi", 2), 2);
    EXPECT_EQ(file.GetDataPtr(), block);
    EXPECT_STREQ(file.GetDataPtr(), "hi");
    file.Clear(true);
    EXPECT_EQ(file.GetDataPtr(), nullptr);
    EXPECT_EQ(file.Length(), 0);
    EXPECT_EQ(file.Write("again", 5), 5);
    EXPECT_STREQ(file.GetDataPtr(), "again");

    // A view of the caller's bytes replaces the owned block, and is never written or freed.
    char caller[] = "caller bytes";
    {
        hxFile_Memory view;
        view.Write("owned", 5);
        view.SetData(caller, 6);
        EXPECT_EQ(view.GetDataPtr(), caller);
        EXPECT_EQ(view.Length(), 6);
        char buffer[8] = {};
        EXPECT_EQ(view.Read(buffer, 8), 6);
        EXPECT_STREQ(buffer, "caller");
        EXPECT_THROW(view.Write("x", 1), hxTestFatalError);
        view.Clear(true);
        EXPECT_EQ(view.GetDataPtr(), nullptr);
        view.SetData(caller, 6);
    }
    EXPECT_STREQ(caller, "caller bytes");

    hxFile_Memory readOnly;
    readOnly.Write("ro", 2);
    readOnly.MakeReadOnly();
    EXPECT_EQ(readOnly.Tell(), 0);
    EXPECT_THROW(readOnly.Write("x", 1), hxTestFatalError);
    int32_t value = 0;
    EXPECT_EQ(readOnly.ReadInt(value), 2);
}

TEST(FileMemoryTest, TypedValuesRoundTripThroughMemory) {
    hxFile_Memory file;
    file.WriteString("name");
    file.WriteFloat(0.25f);
    file.WriteSyncId();
    file.Printf("x\n");
    EXPECT_EQ(file.Length(), 4 + 4 + 4 + 4 + 3);
    file.Rewind();
    hxStr s;
    float f = 0;
    EXPECT_EQ(file.ReadString(s), 4);
    EXPECT_EQ(s, "name");
    EXPECT_EQ(file.ReadFloat(f), 4);
    EXPECT_EQ(f, 0.25f);
    EXPECT_NO_THROW(file.ReadSyncId("memory", nullptr));
    char tail[4] = {};
    EXPECT_EQ(file.Read(tail, 4), 3);
    EXPECT_STREQ(tail, "x\r\n");
}

TEST(FileBitMsgTest, WritesIntoAndReadsFromAMessage) {
    uint8_t storage[16] = {};
    hxBitMsg msg;
    msg.Init(storage, sizeof(storage));
    msg.BeginWriting();
    hxFile_BitMsg writer(msg);
    EXPECT_STREQ(writer.GetName(), "*unknown*");
    EXPECT_STREQ(writer.GetFullPath(), "*unknown*");
    EXPECT_EQ(writer.WriteInt(0x0A0B0C0D), 4);
    EXPECT_EQ(writer.WriteShort(-2), 2);
    EXPECT_EQ(writer.Write("", 0), 0);
    EXPECT_EQ(writer.Length(), 6);
    EXPECT_EQ(writer.Tell(), 6);
    EXPECT_EQ(writer.Timestamp(), 0u);
    EXPECT_EQ(msg.curSize, 6);
    const uint8_t expected[6] = {0x0D, 0x0C, 0x0B, 0x0A, 0xFE, 0xFF};
    EXPECT_EQ(std::memcmp(storage, expected, 6), 0);
    EXPECT_EQ(writer.Seek(0, FS_SEEK_SET), -1);
    EXPECT_EQ(writer.Rewind(), -1);
    TestCommon().Clear();
    char c;
    EXPECT_THROW(writer.Read(&c, 1), hxTestFatalError);
    EXPECT_EQ(TestCommon().LastErrorText(), std::string("hxFile_BitMsg::Read: *unknown* not opened in read mode"));

    msg.BeginReading();
    const hxBitMsg& readOnly = msg;
    hxFile_BitMsg reader(readOnly);
    int32_t value = 0;
    EXPECT_EQ(reader.ReadInt(value), 4);
    EXPECT_EQ(value, 0x0A0B0C0D);
    EXPECT_EQ(reader.Tell(), 4);
    EXPECT_EQ(reader.Length(), 6);
    char rest[4] = {};
    EXPECT_EQ(reader.Read(rest, 4), 2);
    EXPECT_EQ(reader.Tell(), 6);
    EXPECT_EQ(reader.Seek(-2, FS_SEEK_CUR), -1);
    EXPECT_THROW(reader.Write("x", 1), hxTestFatalError);
    EXPECT_EQ(TestCommon().LastErrorText(), std::string("hxFile_BitMsg::Write: *unknown* not opened in write mode"));
}

namespace {

// One step of a typed sequence, done either through the memory file's own typed operations or
// through the common ones (qualified calls that go through Write and Read).
struct TypedStep {
    int kind;   // 0 int, 1 unsigned int, 2 short, 3 unsigned short, 4 float, 5 one raw byte
    uint32_t bits;
};

int WriteStep(hxFile_Memory& file, const TypedStep& s, bool common) {
    switch (s.kind) {
        case 0: return common ? file.hxFile_Common::WriteInt(int32_t(s.bits)) : file.WriteInt(int32_t(s.bits));
        case 1: return common ? file.hxFile_Common::WriteUnsignedInt(s.bits) : file.WriteUnsignedInt(s.bits);
        case 2: return common ? file.hxFile_Common::WriteShort(int16_t(s.bits)) : file.WriteShort(int16_t(s.bits));
        case 3:
            return common ? file.hxFile_Common::WriteUnsignedShort(uint16_t(s.bits))
                          : file.WriteUnsignedShort(uint16_t(s.bits));
        case 4: {
            float f;
            std::memcpy(&f, &s.bits, 4);
            return common ? file.hxFile_Common::WriteFloat(f) : file.WriteFloat(f);
        }
        default: {
            const char c = char(s.bits);
            return file.Write(&c, 1);
        }
    }
}

// The value read, as bits, starting from a value already holding bits.
uint32_t ReadStep(hxFile_Memory& file, int kind, bool common, int& result) {
    switch (kind) {
        case 0: {
            int32_t v = 0x77777777;
            result = common ? file.hxFile_Common::ReadInt(v) : file.ReadInt(v);
            return uint32_t(v);
        }
        case 1: {
            uint32_t v = 0x66666666u;
            result = common ? file.hxFile_Common::ReadUnsignedInt(v) : file.ReadUnsignedInt(v);
            return v;
        }
        case 2: {
            int16_t v = 0x5555;
            result = common ? file.hxFile_Common::ReadShort(v) : file.ReadShort(v);
            return uint32_t(uint16_t(v));
        }
        case 3: {
            uint16_t v = 0x4444;
            result = common ? file.hxFile_Common::ReadUnsignedShort(v) : file.ReadUnsignedShort(v);
            return v;
        }
        case 4: {
            float v = 3.0f;
            result = common ? file.hxFile_Common::ReadFloat(v) : file.ReadFloat(v);
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            return bits;
        }
        default: {
            char c = 'q';
            result = file.Read(&c, 1);
            return uint8_t(c);
        }
    }
}

}  // namespace

// The direct typed writes and reads give the bytes, lengths, positions and results of the common
// forms: at every alignment, across the growth steps, over a seek back, and up to a short read.
TEST(FileMemoryTest, DirectTypedValuesMatchTheCommonForms) {
    std::mt19937 rng(3);
    std::vector<TypedStep> steps;
    for (int i = 0; i < 12000; i++) steps.push_back({int(rng() % 6), uint32_t(rng())});
    hxFile_Memory direct, common;
    for (size_t i = 0; i < steps.size(); i++) {
        ASSERT_EQ(WriteStep(direct, steps[i], false), WriteStep(common, steps[i], true)) << i;
        ASSERT_EQ(direct.Tell(), common.Tell());
        if (i == steps.size() / 2) {
            // Overwriting inside the content keeps the length; writing on past it extends it.
            ASSERT_EQ(direct.Seek(direct.Length() - 3, FS_SEEK_SET), 0);
            ASSERT_EQ(common.Seek(common.Length() - 3, FS_SEEK_SET), 0);
        }
    }
    ASSERT_EQ(direct.Length(), common.Length());
    ASSERT_GT(direct.Length(), 2 * hxFile_Memory::kGranularity);
    ASSERT_EQ(std::memcmp(direct.GetDataPtr(), common.GetDataPtr(), size_t(direct.Length()) + 1), 0);
    EXPECT_EQ(direct.GetDataPtr()[direct.Length()], '\0');

    direct.Rewind();
    common.Rewind();
    for (;;) {
        const int kind = int(rng() % 6);
        int directResult = 0, commonResult = 0;
        const uint32_t a = ReadStep(direct, kind, false, directResult);
        const uint32_t b = ReadStep(common, kind, true, commonResult);
        ASSERT_EQ(directResult, commonResult);
        ASSERT_EQ(a, b) << "kind " << kind << " at " << direct.Tell();
        ASSERT_EQ(direct.Tell(), common.Tell());
        if (directResult == 0) break;
    }
    EXPECT_EQ(direct.Tell(), direct.Length());
}

// Direct typed reads follow every change of mode, buffer and length: views at odd offsets and
// lengths, a view cleared while kept or freed, a write-mode file, and a file made read-only after
// it grew; each read gives the common form's value, count and position.
TEST(FileMemoryTest, DirectTypedReadsFollowModeAndContentChanges) {
    char bytes[19];
    for (int i = 0; i < 19; i++) bytes[i] = char(0x31 * i + 7);
    auto compareAll = [](hxFile_Memory& direct, hxFile_Memory& common, int kind) {
        for (int step = 0; step < 12; step++) {
            int directResult = 0, commonResult = 0;
            const uint32_t a = ReadStep(direct, kind, false, directResult);
            const uint32_t b = ReadStep(common, kind, true, commonResult);
            ASSERT_EQ(directResult, commonResult) << kind << " " << step;
            ASSERT_EQ(a, b) << kind << " " << step;
            ASSERT_EQ(direct.Tell(), common.Tell());
        }
    };
    for (int kind = 0; kind < 5; kind++) {
        for (int start = 0; start < 4; start++) {
            for (int length = 0; length <= 15; length++) {
                hxFile_Memory direct, common;
                direct.SetData(bytes + start, length);
                common.SetData(bytes + start, length);
                compareAll(direct, common, kind);
                // Kept or freed, a cleared view reads nothing.
                direct.Clear(length % 2 == 0);
                common.Clear(length % 2 == 0);
                compareAll(direct, common, kind);
            }
        }
        // Grown in write mode, then read back whole: the buffer moved while the file grew.
        hxFile_Memory direct, common;
        for (int i = 0; i < 3 * hxFile_Memory::kGranularity + 5; i++) {
            const char c = char(i * 13);
            direct.Write(&c, 1);
            common.Write(&c, 1);
        }
        int32_t value = 0;
        EXPECT_THROW(direct.ReadInt(value), hxTestFatalError);
        direct.MakeReadOnly();
        common.MakeReadOnly();
        for (;;) {
            int directResult = 0, commonResult = 0;
            const uint32_t a = ReadStep(direct, kind, false, directResult);
            const uint32_t b = ReadStep(common, kind, true, commonResult);
            ASSERT_EQ(directResult, commonResult);
            ASSERT_EQ(a, b);
            ASSERT_EQ(direct.Tell(), common.Tell());
            if (directResult == 0) break;
        }
        EXPECT_EQ(direct.Tell(), direct.Length());
        // A view set over a file that owned a buffer reads the view.
        direct.SetData(bytes + 1, 9);
        common.SetData(bytes + 1, 9);
        compareAll(direct, common, kind);
    }
}
