// Zip entries as files: reads through the zip reader, the read counter, seeks that skip forward
// or reopen the entry, and the refusals of writing and flushing.
#include "framework/files/File.h"
#include "framework/files/Unzip.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"
#include "tests/support/ZipMaker.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The seed is constant, so every run gets the same letters 'a' to 'g', and a test can look up the
// expected byte at any offset. The value is taken from the upper bits because the low bits of such
// a generator repeat after a short cycle.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> out(n);
    uint32_t x = 12345;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<uint8_t>((x >> 16) % 7 + 'a');   // compressible, not trivially
    }
    return out;
}

// SetUp writes a real zip file into a temporary folder before each test, with one large entry and
// one small one; Open then gives a test its own handle on either. The file system and the messages
// are cleared as well, so the read counter and the warnings belong to the running test.
class FileInZipTest : public testing::Test, protected hxTestTempFolder {
protected:
    FileInZipTest() : hxTestTempFolder("inzip") {}
    void SetUp() override {
        std::vector<hxZipMakerEntry> entries(2);
        entries[0].name = "maps/big.bin";
        entries[0].data = big;
        entries[1].name = "small.txt";
        // The integer 42 with its low byte first, then three characters, for a typed read followed
        // by a raw one.
        entries[1].data = {0x2A, 0x00, 0x00, 0x00, 'e', 'n', 'd'};
        // Method 0 stores the bytes uncompressed, so the two entries cover both ways of reading.
        entries[1].method = 0;
        path = Path("pak000.pk4");
        ASSERT_TRUE(hxWriteBytes(path, hxMakeZip(entries).bytes));
        TestFileSystem().Clear();
        TestCommon().Clear();
    }

    // Opens the entry the way the file system does: a handle of its own, positioned on the entry.
    std::unique_ptr<hxFile_InZip> Open(const char* entryName) {
        auto file = std::make_unique<hxFile_InZip>();
        hxZipArchive* zip = hxZipOpen(path.c_str());
        EXPECT_NE(zip, nullptr);
        if (!zip) return file;
        // Goes through the directory in order until the name matches. The archive then stands on
        // that entry, which the position and the opening below depend on.
        for (int r = hxZipGoToFirstEntry(zip); r == ZIP_OK; r = hxZipGoToNextEntry(zip)) {
            hxZipEntryInfo info;
            char name[64];
            hxZipGetCurrentEntryInfo(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
            if (std::string(name) == entryName) {
                file->name = entryName;
                file->fullPath = (path + "/" + entryName).c_str();
                file->zipFilePos = hxZipGetCurrentDirectoryPosition(zip);
                file->fileSize = static_cast<int>(info.uncompressedSize);
                // From here on the file holds the handle; this function closes it only if no entry
                // matched.
                file->z = zip;
                EXPECT_EQ(hxZipOpenCurrentEntry(zip), ZIP_OK);
                return file;
            }
        }
        hxZipClose(zip);
        // Marks the test as failed but does not stop it; the caller gets a file without an
        // archive, whose reads return 0.
        ADD_FAILURE() << "no entry " << entryName;
        return file;
    }

    const std::vector<uint8_t> big = Pattern(100000);
    std::string path;
};

}  // namespace

TEST_F(FileInZipTest, ReadsTheEntryAndCountsItsBytes) {
    auto file = Open("maps/big.bin");
    EXPECT_STREQ(file->GetName(), "maps/big.bin");
    EXPECT_EQ(file->GetFullPath(), path + "/maps/big.bin");
    EXPECT_EQ(file->Length(), 100000);
    EXPECT_EQ(file->Timestamp(), 0u);
    std::vector<uint8_t> out(100010);
    int got = 0;
    // 7001 does not divide the size, so the entry ends inside a read: 14 full reads give 98014
    // bytes, the next gives 1986, and the 0 after that ends the loop.
    for (int n; (n = file->Read(out.data() + got, 7001)) > 0;) got += n;
    EXPECT_EQ(got, 100000);
    out.resize(static_cast<size_t>(got));
    EXPECT_EQ(out, big);
    EXPECT_EQ(file->Tell(), 100000);
    // The counter grows by the unpacked bytes delivered, not by the packed size in the zip.
    EXPECT_EQ(TestFileSystem().readCounter, 100000);

    auto small = Open("small.txt");
    int32_t value = 0;
    // Typed reads work on zip entries too, and leave the position right behind the integer for the
    // raw read below.
    EXPECT_EQ(small->ReadInt(value), 4);
    EXPECT_EQ(value, 42);
    char rest[8] = {};
    // Eight bytes are asked for and three are left. The zeros in the array then end the text.
    EXPECT_EQ(small->Read(rest, 8), 3);
    EXPECT_STREQ(rest, "end");
}

TEST_F(FileInZipTest, SeeksSkipForwardOrReopen) {
    auto file = Open("maps/big.bin");
    uint8_t c = 0;
    std::vector<uint8_t> skipped(40000);
    ASSERT_EQ(file->Read(skipped.data(), 40000), 40000);

    // Back to the start reopens the entry without reading.
    int before = TestFileSystem().readCounter;
    EXPECT_EQ(file->Seek(0, FS_SEEK_SET), 0);
    // An unchanged counter shows that nothing was unpacked to get back to the start.
    EXPECT_EQ(TestFileSystem().readCounter, before);
    EXPECT_EQ(file->Tell(), 0);
    EXPECT_EQ(file->Read(&c, 1), 1);
    EXPECT_EQ(c, big[0]);

    // A seek from the start reopens and reads 32768 + 32768 + 4464 bytes.
    before = TestFileSystem().readCounter;
    EXPECT_EQ(file->Seek(70000, FS_SEEK_SET), 0);
    // The position was 1, yet the counter rises by the full 70000: a seek from the start begins
    // again even when the target lies ahead.
    EXPECT_EQ(TestFileSystem().readCounter - before, 70000);
    EXPECT_EQ(file->Tell(), 70000);
    EXPECT_EQ(file->Read(&c, 1), 1);
    EXPECT_EQ(c, big[70000]);

    struct Case {
        int32_t offset;
        int origin;
        int result;
        int position;   // after the seek, from a position of 70001
    };
    // An offset from the end counts backwards: 10 leads to 99990 and 100000 to the start. A
    // backward step from the current position is refused without moving, but a refused seek from
    // the start still moves: to 0 for a negative offset, to the end for one too large. From 70001,
    // 29999 reaches the end exactly, and 30000 fails there.
    const Case cases[] = {
        {99, FS_SEEK_CUR, 0, 70100},   {0, FS_SEEK_CUR, 0, 70001},
        {-1, FS_SEEK_CUR, -1, 70001},  {10, FS_SEEK_END, 0, 99990},
        {0, FS_SEEK_END, 0, 100000},   {100000, FS_SEEK_END, 0, 0},
        {-5, FS_SEEK_SET, -1, 0},      {100001, FS_SEEK_SET, -1, 100000},
        {29999, FS_SEEK_CUR, 0, 100000}, {30000, FS_SEEK_CUR, -1, 100000},
    };
    for (const Case& k : cases) {
        // Puts every row at the same position, whatever the row before it left behind.
        ASSERT_EQ(file->Seek(70001, FS_SEEK_SET), 0);
        EXPECT_EQ(file->Seek(k.offset, k.origin), k.result) << k.offset << " " << k.origin;
        EXPECT_EQ(file->Tell(), k.position) << k.offset << " " << k.origin;
        // At the end there is no byte to compare.
        if (k.position < 100000) {
            EXPECT_EQ(file->Read(&c, 1), 1);
            EXPECT_EQ(c, big[static_cast<size_t>(k.position)]) << k.offset << " " << k.origin;
        }
    }

    // An unknown origin is a fatal error, not a -1 like an offset out of range.
    EXPECT_THROW(file->Seek(0, 7), hxTestFatalError);
    EXPECT_STREQ(TestCommon().LastErrorText(), "hxFile_InZip::Seek: bad origin for maps/big.bin\n");
}

TEST_F(FileInZipTest, WritingAndFlushingAreRefused) {
    auto file = Open("small.txt");
    EXPECT_THROW(file->Write("x", 1), hxTestFatalError);
    EXPECT_STREQ(TestCommon().LastErrorText(), "hxFile_InZip::Write: cannot write to the zipped file small.txt");
    EXPECT_THROW(file->Flush(), hxTestFatalError);
    EXPECT_STREQ(TestCommon().LastErrorText(), "hxFile_InZip::Flush: cannot flush the zipped file small.txt");
    EXPECT_THROW(file->ForceFlush(), hxTestFatalError);
    EXPECT_STREQ(TestCommon().LastErrorText(), "hxFile_InZip::ForceFlush: cannot flush the zipped file small.txt");
    // The typed writes end up in the same refusal as Write.
    EXPECT_THROW(file->WriteInt(1), hxTestFatalError);

    // A file that was never given an archive answers quietly: no bytes, a failed seek and position
    // 0, without a fatal error.
    hxFile_InZip unopened;
    EXPECT_STREQ(unopened.GetName(), "invalid");
    char c;
    EXPECT_EQ(unopened.Read(&c, 1), 0);
    EXPECT_EQ(unopened.Seek(0, FS_SEEK_SET), -1);
    EXPECT_EQ(unopened.Tell(), 0);
}

// A damaged entry is reported once, when the damage shows: a wrong CRC-32 with the read that
// ends the entry (its bytes are still handed back), unpackable data with the read that fails.
TEST_F(FileInZipTest, ADamagedEntryIsReportedOnce) {
    std::vector<hxZipMakerEntry> entries(1);
    entries[0].name = "maps/big.bin";
    entries[0].data = big;
    // Kept intact; each case damages its own copy, so the damage does not add up.
    const hxZipImage good = hxMakeZip(entries);
    const size_t central = good.centralOffsets[0];
    const size_t local = good.localOffsets[0];
    // Offsets follow the zip layout. The CRC-32 is at byte 16 of the central header and byte 14 of
    // the local one, and both are changed so that the headers still agree with each other. The
    // packed data starts after the 30 bytes of the local header and the 12 of the name. In its
    // first byte, 0xff sets both bits of the block type.
    const struct {
        const char* what;
        std::function<void(hxZipImage&)> damage;
        int bytes;              // delivered in all
        const char* report;     // null: none
        int reportedAfter;      // bytes delivered when the report came
    } cases[] = {
        {"sound", [](hxZipImage&) {}, 100000, nullptr, 0},
        {"crc wrong", [&](hxZipImage& z) { z.Put32(central + 16, 7); z.Put32(local + 14, 7); }, 100000,
         "its CRC-32 does not match the pak's directory", 100000},
        // The first block header names the reserved block type.
        {"deflate data damaged", [&](hxZipImage& z) { z.bytes[local + 30 + entries[0].name.size()] = 0xff; }, 0,
         "its data cannot be unpacked", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hxZipImage image = good;
        c.damage(image);
        ASSERT_TRUE(hxWriteBytes(path, image.bytes));
        TestCommon().Clear();
        auto file = Open("maps/big.bin");
        std::vector<uint8_t> out(100000);
        int got = 0;
        int reportedAfter = -1;
        // Reads 30000 three times and then 10000, and stops without asking for more. A wrong
        // CRC-32 must therefore be reported by the read that delivers the last byte, not by a
        // later one that returns 0.
        for (int n = 1; n > 0 && got < 100000;) {
            n = file->Read(out.data() + got, std::min(30000, 100000 - got));
            got += n;
            // Taken after the read's bytes are added, and only once: 100000 for the wrong CRC-32,
            // 0 for data that fails at once. It stays -1 if there is no warning.
            if (reportedAfter < 0 && !TestCommon().warnings.empty()) reportedAfter = got;
        }
        EXPECT_EQ(got, c.bytes);
        // Read again from the start: the same damage is not told twice.
        ASSERT_EQ(file->Seek(0, FS_SEEK_SET), 0);
        // Runs through the entry a second time and meets the same damage; the count of one warning
        // below shows that it was not repeated.
        while (file->Read(out.data(), 30000) > 0) {
        }
        if (c.report == nullptr) {
            EXPECT_TRUE(TestCommon().warnings.empty());
            continue;
        }
        ASSERT_EQ(TestCommon().warnings.size(), 1u);
        EXPECT_EQ(reportedAfter, c.reportedAfter);
        EXPECT_NE(TestCommon().warnings[0].find(path + "/maps/big.bin is damaged: " + c.report), std::string::npos)
            << TestCommon().warnings[0];
    }
}
