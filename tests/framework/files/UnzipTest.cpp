// The zip reader against archives made here with zlib: entries read whole and in pieces,
// reopened handles, comments, bytes in front, and damaged archives of every kind.
#include "framework/files/Unzip.h"

#include "tests/support/ZipMaker.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds archives in memory, damages some of them at known offsets, writes them to files of a
// shared test folder and checks what the reader makes of them. An entry is reached by walking the
// directory or by a stored directory position, then opened, read until a result of zero or less,
// and closed; closing is where a checksum mismatch is reported. The contents come from seeded
// generators, so runs repeat exactly. Offsets in the archive image count from the start of the
// file, while those the reader returns leave out any bytes in front of the archive.
std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
    // The standard fixes the output sequence of mt19937, so a seed gives the same bytes on any
    // platform.
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& x : v) x = uint8_t(rng());
    return v;
}

std::vector<uint8_t> Text(size_t n) {
    static const char words[] = "the quick brown fox jumps over the lazy dog; ";
    std::mt19937 rng(3);
    std::vector<uint8_t> v;
    while (v.size() < n) {
        // Subtracting one keeps the terminating null out of the draw. The small alphabet makes the
        // result compress well, and the fixed seed makes a shorter text a prefix of a longer one.
        v.push_back(uint8_t(words[rng() % (sizeof(words) - 1)]));
    }
    return v;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class UnzipTest : public testing::Test {
protected:
    // The folder is created once for the suite and shared by its tests, so it has to be a static
    // pointer rather than a member built for each test.
    static void SetUpTestSuite() { folder = new hxTestTempFolder("unzip"); }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }

    // Writes the bytes to a fresh file of the test folder and returns its path.
    std::string Write(const std::vector<uint8_t>& bytes) {
        // GoogleTest builds a new fixture object for each test, so the counter restarts and a
        // later test writes to the same names again. Within one test the names differ, which
        // matters while an earlier archive is still open.
        std::string path = folder->Folder() + "/a" + std::to_string(counter++) + ".pk4";
        // ASSERT macros return without a value, so they cannot be used in a function that returns
        // a string.
        EXPECT_TRUE(hxWriteBytes(path, bytes));
        return path;
    }

    // Reads the current entry to its end in pieces of the given size; the last result is kept.
    static std::vector<uint8_t> ReadAll(hxZipArchive* zip, int piece, int* last = nullptr) {
        std::vector<uint8_t> out;
        std::vector<uint8_t> buffer(static_cast<size_t>(piece));
        int got;
        // Zero is the end of the entry and a negative result is an error. Both end the loop, so a
        // caller that cares which it was must pass last.
        while ((got = hxZipReadCurrentEntry(zip, buffer.data(), piece)) > 0) {
            out.insert(out.end(), buffer.begin(), buffer.begin() + got);
            // The position counts uncompressed bytes delivered so far, whatever the compression
            // method.
            EXPECT_EQ(hxZipTellCurrentEntry(zip), int64_t(out.size()));
        }
        if (last != nullptr) *last = got;
        return out;
    }

    static hxTestTempFolder* folder;
    int counter = 0;
};

hxTestTempFolder* UnzipTest::folder = nullptr;

// The mix covers empty, tiny, stored and deflated entries, with some larger than one 64 KB block.
// Other tests refer to these entries by index, so a change of order must be carried over to their
// groups.
std::vector<hxZipMakerEntry> MixedEntries() {
    std::vector<hxZipMakerEntry> e(6);
    e[0].name = "empty.txt";
    e[0].method = 0;
    e[1].name = "readme.txt";
    e[1].data = Bytes("stored text, read back as it stands\n");
    e[1].method = 0;
    e[2].name = "maps/level.map";
    e[2].data = Text(300000);
    e[3].name = "sound/noise.bin";        // barely compresses: several 64 KB input blocks
    e[3].data = Noise(150000, 1);
    e[4].name = "raw.bin";
    e[4].data = Noise(100000, 2);
    e[4].method = 0;
    e[5].name = "one";
    e[5].data = Bytes("x");
    return e;
}

TEST_F(UnzipTest, EntriesReadBackWholeAndInPieces) {
    const std::vector<hxZipMakerEntry> entries = MixedEntries();
    hxZipArchive* zip = hxZipOpen(Write(hxMakeZip(entries).bytes).c_str());
    ASSERT_NE(zip, nullptr);
    // Starting at -1 shows whether the call really wrote its results, since zero is a valid
    // comment size.
    int count = -1, commentSize = -1;
    EXPECT_EQ(hxZipGetGlobalInfo(zip, &count, &commentSize), ZIP_OK);
    EXPECT_EQ(count, int(entries.size()));
    EXPECT_EQ(commentSize, 0);

    // The sizes go from single bytes to 1 MB, which is more than the largest entry and so takes it
    // in one call.
    for (int piece : {1, 7, 4096, 65536, 1 << 20}) {
        SCOPED_TRACE(piece);
        // The previous round left the handle past the last entry; this brings it back to the start
        // of the directory.
        ASSERT_EQ(hxZipGoToFirstEntry(zip), ZIP_OK);
        for (size_t i = 0; i < entries.size(); i++) {
            const hxZipMakerEntry& e = entries[i];
            SCOPED_TRACE(e.name);
            if (i > 0) {
                ASSERT_EQ(hxZipGoToNextEntry(zip), ZIP_OK);
            }
            hxZipEntryInfo info{};
            char name[256];
            ASSERT_EQ(hxZipGetCurrentEntryInfo(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0), ZIP_OK);
            EXPECT_STREQ(name, e.name.c_str());
            EXPECT_EQ(info.compressionMethod, e.method);
            EXPECT_EQ(info.uncompressedSize, e.data.size());
            EXPECT_EQ(info.crc, hxZipCrc(e.data));
            EXPECT_EQ(info.date.year, 2019);
            EXPECT_EQ(info.date.month, 6);
            EXPECT_EQ(info.date.day, 14);
            EXPECT_EQ(info.date.hours, 13);
            EXPECT_EQ(info.date.minutes, 45);
            // Zip times store seconds in units of two, so an even value such as 58 survives the
            // round trip and an odd one would not.
            EXPECT_EQ(info.date.seconds, 58);

            ASSERT_EQ(hxZipOpenCurrentEntry(zip), ZIP_OK);
            EXPECT_EQ(hxZipTellCurrentEntry(zip), 0);
            // Any value but zero will do here, so that the check for a clean end cannot pass by
            // default.
            int last = 1;
            EXPECT_TRUE(ReadAll(zip, piece, &last) == e.data);
            EXPECT_EQ(last, 0);
            // A read of zero bytes is allowed even at the end of the entry; the name array merely
            // serves as a valid pointer.
            EXPECT_EQ(hxZipReadCurrentEntry(zip, name, 0), 0);
            // The entry was read to its end, so this result also says that its checksum matched.
            EXPECT_EQ(hxZipCloseCurrentEntry(zip), ZIP_OK);
        }
        EXPECT_EQ(hxZipGoToNextEntry(zip), ZIP_END_OF_LIST);
    }
    EXPECT_EQ(hxZipClose(zip), ZIP_OK);
}

// Each open entry reads through its own handle, so interleaved reads never disturb each other,
// nor does the pak handle walking its directory in between.
TEST_F(UnzipTest, ReopenedHandlesReadAlternately) {
    const std::vector<hxZipMakerEntry> entries = MixedEntries();
    const std::string path = Write(hxMakeZip(entries).bytes);
    hxZipArchive* pak = hxZipOpen(path.c_str());
    ASSERT_NE(pak, nullptr);
    std::vector<uint32_t> positions;
    for (int r = hxZipGoToFirstEntry(pak); r == ZIP_OK; r = hxZipGoToNextEntry(pak)) {
        // These positions identify entries across handles: another handle on the same archive can
        // jump to one without walking the directory.
        positions.push_back(hxZipGetCurrentDirectoryPosition(pak));
    }
    ASSERT_EQ(positions.size(), entries.size());

    // The numbers are indexes into the entry list. The second group opens one entry twice, and the
    // third mixes stored and deflated entries of very different lengths, so some handles finish
    // long before others.
    const std::vector<std::vector<int>> groups = {{2, 3, 4}, {3, 3}, {4, 2, 4, 1}};
    for (const auto& group : groups) {
        std::vector<hxZipArchive*> handles;
        std::vector<std::vector<uint8_t>> got(group.size());
        for (int entry : group) {
            hxZipArchive* h = hxZipReopen(path.c_str(), pak);
            ASSERT_NE(h, nullptr);
            // A reopened handle starts without an open entry; no read state comes over from the
            // archive handle.
            EXPECT_EQ(h->readState, nullptr);
            ASSERT_EQ(hxZipSetCurrentDirectoryPosition(h, positions[size_t(entry)]), ZIP_OK);
            ASSERT_TRUE(h->currentEntryValid);
            ASSERT_EQ(hxZipOpenCurrentEntry(h), ZIP_OK);
            handles.push_back(h);
        }
        bool more = true;
        uint8_t buffer[1000];
        for (int round = 0; more; round++) {
            more = false;
            for (size_t k = 0; k < handles.size(); k++) {
                // Handles ask for different amounts, 1000, 999, 998 and so on, so their positions
                // drift apart instead of moving in step.
                const int n = hxZipReadCurrentEntry(handles[k], buffer, int(sizeof(buffer)) - int(k));
                ASSERT_GE(n, 0);
                got[k].insert(got[k].end(), buffer, buffer + n);
                // The loop runs until a full round yields nothing. Handles that are done are read
                // again meanwhile and have to keep returning zero, as an error would fail the
                // ASSERT above.
                more = more || n > 0;
            }
            // The archive handle jumps to another directory header after each round, which moves
            // its own file position between the reads of the others.
            hxZipSetCurrentDirectoryPosition(pak, positions[size_t(round) % positions.size()]);
            hxZipGetCurrentEntryInfo(pak, nullptr, nullptr, 0, nullptr, 0, nullptr, 0);
        }
        for (size_t k = 0; k < handles.size(); k++) {
            EXPECT_TRUE(got[k] == entries[size_t(group[k])].data) << group[k];
            EXPECT_EQ(hxZipCloseCurrentEntry(handles[k]), ZIP_OK);
            EXPECT_EQ(hxZipClose(handles[k]), ZIP_OK);
        }
    }
    EXPECT_EQ(hxZipReopen((folder->Path("missing.pk4")).c_str(), pak), nullptr);
    // Reopening needs both a file that exists and an archive handle to start from.
    EXPECT_EQ(hxZipReopen(path.c_str(), nullptr), nullptr);
    hxZipClose(pak);
}

TEST_F(UnzipTest, NamesExtrasCommentsAndOffsetsBehindLeadingBytes) {
    std::vector<hxZipMakerEntry> entries(2);
    entries[0].name = "textures/base/wall.tga";
    entries[0].data = Text(5000);
    // The length is explicit because the data holds a null byte. It is a two-byte tag, the size 5
    // as a little-endian 16-bit number and five bytes of content, nine in all.
    entries[0].extra = std::string("UT\x05\x00\x01\x02\x03\x04\x05", 9);
    entries[0].comment = "first entry's comment";
    entries[1].name = "b";
    entries[1].data = Bytes("second");
    entries[1].method = 0;
    const std::vector<uint8_t> front = Noise(1000, 9);   // like a program in front of the archive
    const hxZipImage image = hxMakeZip(entries, "the archive's comment", front);
    hxZipArchive* zip = hxZipOpen(Write(image.bytes).c_str());
    ASSERT_NE(zip, nullptr);
    // The archive's own offsets know nothing of the 1000 bytes in front. The reader has to work
    // out the shift and add it whenever it seeks.
    EXPECT_EQ(zip->bytesBefore, int64_t(front.size()));
    // Despite its name, the field holds the file position of the end record, not that of the first
    // directory header.
    EXPECT_EQ(zip->centralDirectoryPosition, int64_t(image.endOffset));
    int commentSize = 0;
    hxZipGetGlobalInfo(zip, nullptr, &commentSize);
    EXPECT_EQ(commentSize, int(std::strlen("the archive's comment")));

    ASSERT_EQ(hxZipGoToFirstEntry(zip), ZIP_OK);
    EXPECT_EQ(hxZipGetCurrentDirectoryPosition(zip), image.centralOffsets[0] - front.size());
    struct Case {
        int nameSize, extraSize, commentSize;
        const char* name;
        size_t extraBytes;
        const char* comment;
    };
    // Name and comment are cut to leave room for a terminating null, while the extra field is raw
    // bytes. The 22-character name therefore needs a size of 23: with 22 it loses its last letter.
    // A size of 1 gives an empty string, and a size of 0 leaves the buffer untouched.
    const Case cases[] = {
        {256, 64, 64, "textures/base/wall.tga", 9, "first entry's comment"},
        {23, 9, 22, "textures/base/wall.tga", 9, "first entry's comment"},   // exactly enough
        {22, 8, 21, "textures/base/wall.tg", 8, "first entry's commen"},     // one short
        {5, 1, 1, "text", 1, ""},
        {1, 0, 0, "", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nameSize);
        char name[300], comment[300];
        uint8_t extra[300];
        // The filler shows where writing stopped. The arrays hold 300 bytes so that the one just
        // past the largest stated size, index 256, can still be checked.
        std::memset(name, '#', sizeof(name));
        std::memset(comment, '#', sizeof(comment));
        std::memset(extra, '#', sizeof(extra));
        hxZipEntryInfo info{};
        uint32_t localOffset = 1234;
        ASSERT_EQ(hxZipGetCurrentEntryInfo(zip, &info, name, c.nameSize, extra, c.extraSize, comment,
                                           c.commentSize, &localOffset), ZIP_OK);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(name[c.nameSize], '#');
        EXPECT_EQ(std::memcmp(extra, entries[0].extra.data(), c.extraBytes), 0);
        EXPECT_EQ(extra[c.extraBytes], '#');
        if (c.comment != nullptr) {
            EXPECT_STREQ(comment, c.comment);
        } else {
            EXPECT_EQ(comment[0], '#');
        }
        EXPECT_EQ(localOffset, image.localOffsets[0] - front.size());
        // The lengths reported are those in the archive, even when the buffers were too small, so
        // a caller can tell that a name was cut.
        EXPECT_EQ(info.nameLength, 22);
        EXPECT_EQ(info.extraLength, 9);
        EXPECT_EQ(info.commentLength, 21);
        EXPECT_EQ(info.externalAttributes, 0x81a40000u);
        EXPECT_EQ(info.internalAttributes, 1);
    }

    // Positioning by a stored directory position reads that header and nothing else.
    ASSERT_EQ(hxZipGoToNextEntry(zip), ZIP_OK);
    const uint32_t second = hxZipGetCurrentDirectoryPosition(zip);
    EXPECT_EQ(second, image.centralOffsets[1] - front.size());
    EXPECT_EQ(hxZipGoToNextEntry(zip), ZIP_END_OF_LIST);
    // Setting a position also works after the end of the list was reached, and makes the handle
    // usable again.
    ASSERT_EQ(hxZipSetCurrentDirectoryPosition(zip, second), ZIP_OK);
    EXPECT_TRUE(zip->currentEntryValid);
    EXPECT_EQ(zip->currentInfo.nameLength, 1);
    ASSERT_EQ(hxZipOpenCurrentEntry(zip), ZIP_OK);
    EXPECT_TRUE(ReadAll(zip, 3) == entries[1].data);

    // Opening another entry closes the one being read and starts the new one at its first byte.
    ASSERT_EQ(hxZipGoToFirstEntry(zip), ZIP_OK);
    ASSERT_EQ(hxZipOpenCurrentEntry(zip), ZIP_OK);
    uint8_t part[10];
    // Ten bytes leave the entry partly read, so reopening it below has real progress to discard.
    ASSERT_EQ(hxZipReadCurrentEntry(zip, part, 10), 10);
    ASSERT_EQ(hxZipOpenCurrentEntry(zip), ZIP_OK);
    EXPECT_TRUE(ReadAll(zip, 999) == entries[0].data);

    // A position that holds no header is accepted, and leaves no entry to open or step from.
    EXPECT_EQ(hxZipSetCurrentDirectoryPosition(zip, second + 1), ZIP_OK);
    // The call before returned ZIP_OK, so its result says nothing about whether an entry was
    // found; this flag does. One byte past a header the signature no longer matches.
    EXPECT_FALSE(zip->currentEntryValid);
    EXPECT_EQ(hxZipOpenCurrentEntry(zip), ZIP_BAD_PARAMETER);
    EXPECT_EQ(hxZipGoToNextEntry(zip), ZIP_END_OF_LIST);
    EXPECT_EQ(hxZipSetCurrentDirectoryPosition(zip, 0xfffffff0u), ZIP_OK);
    EXPECT_FALSE(zip->currentEntryValid);
    EXPECT_EQ(hxZipClose(zip), ZIP_OK);
}

TEST_F(UnzipTest, NullHandlesAndEntriesNotOpen) {
    uint8_t b[4];
    EXPECT_EQ(hxZipGetGlobalInfo(nullptr, nullptr, nullptr), ZIP_BAD_PARAMETER);
    EXPECT_EQ(hxZipGoToFirstEntry(nullptr), ZIP_BAD_PARAMETER);
    EXPECT_EQ(hxZipGoToNextEntry(nullptr), ZIP_BAD_PARAMETER);
    EXPECT_EQ(hxZipOpenCurrentEntry(nullptr), ZIP_BAD_PARAMETER);
    EXPECT_EQ(hxZipReadCurrentEntry(nullptr, b, 4), ZIP_BAD_PARAMETER);
    EXPECT_EQ(hxZipCloseCurrentEntry(nullptr), ZIP_BAD_PARAMETER);
    EXPECT_EQ(hxZipClose(nullptr), ZIP_BAD_PARAMETER);
    EXPECT_EQ(hxZipOpen(nullptr), nullptr);

    std::vector<hxZipMakerEntry> entries(1);
    entries[0].name = "a";
    entries[0].data = Bytes("abcd");
    hxZipArchive* zip = hxZipOpen(Write(hxMakeZip(entries).bytes).c_str());
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(hxZipOpenCurrentEntry(zip), ZIP_BAD_PARAMETER);   // no current entry yet
    ASSERT_EQ(hxZipGoToFirstEntry(zip), ZIP_OK);
    // Being positioned on an entry is not enough: reading, asking the position and closing all
    // need it to be opened first.
    EXPECT_EQ(hxZipReadCurrentEntry(zip, b, 4), ZIP_BAD_PARAMETER);
    EXPECT_EQ(hxZipTellCurrentEntry(zip), ZIP_BAD_PARAMETER);
    EXPECT_EQ(hxZipCloseCurrentEntry(zip), ZIP_BAD_PARAMETER);
    ASSERT_EQ(hxZipOpenCurrentEntry(zip), ZIP_OK);
    // Bad arguments are refused even while an entry is open.
    EXPECT_EQ(hxZipReadCurrentEntry(zip, b, -1), ZIP_BAD_PARAMETER);
    EXPECT_EQ(hxZipReadCurrentEntry(zip, nullptr, 4), ZIP_BAD_PARAMETER);
    // Closing the archive closes the entry left open.
    EXPECT_EQ(hxZipClose(zip), ZIP_OK);
}

// The end record is found behind a comment of any length the format allows, and not beyond.
TEST_F(UnzipTest, ArchiveCommentBeforeTheEnd) {
    std::vector<hxZipMakerEntry> entries(1);
    entries[0].name = "a.txt";
    entries[0].data = Text(3000);
    struct Case {
        size_t commentLength;
        size_t trailing;   // bytes after the comment
        bool opens;
    };
    // The end record is 22 bytes and its comment length is a 16-bit number, so its signature lies
    // at most 22 + 65535 = 65557 bytes from the end of the file. The pair 65513 + 22 reaches
    // exactly that distance and opens. The last two rows put it at 65558 and are refused. Lengths
    // 1006 to 1009 put it 1028 to 1031 bytes from the end.
    const Case cases[] = {
        {0, 0, true}, {1, 0, true}, {1006, 0, true}, {1007, 0, true}, {1008, 0, true}, {1009, 0, true},
        {1500, 0, true},
        {65535 - 22, 22, true}, {65535, 0, true}, {65535, 1, false}, {0, 65536, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.commentLength << " + " << c.trailing);
        hxZipImage image = hxMakeZip(entries, std::string(c.commentLength, 'c'));
        image.bytes.insert(image.bytes.end(), c.trailing, 't');
        hxZipArchive* zip = hxZipOpen(Write(image.bytes).c_str());
        ASSERT_EQ(zip != nullptr, c.opens);
        // Reached only when a refusal was expected, as the ASSERT above has already compared the
        // outcome.
        if (zip == nullptr) continue;
        int commentSize = -1;
        hxZipGetGlobalInfo(zip, nullptr, &commentSize);
        // The size comes from the end record, so trailing bytes are not counted as part of the
        // comment.
        EXPECT_EQ(commentSize, int(c.commentLength));
        ASSERT_EQ(hxZipGoToFirstEntry(zip), ZIP_OK);
        ASSERT_EQ(hxZipOpenCurrentEntry(zip), ZIP_OK);
        EXPECT_TRUE(ReadAll(zip, 512) == entries[0].data);
        EXPECT_EQ(hxZipCloseCurrentEntry(zip), ZIP_OK);
        hxZipClose(zip);
    }
}

TEST_F(UnzipTest, ArchivesThatDoNotOpen) {
    std::vector<hxZipMakerEntry> entries(2);
    entries[0].name = "a";
    entries[0].data = Text(2000);
    entries[1].name = "b";
    entries[1].data = Text(10);
    const hxZipImage good = hxMakeZip(entries, "note");
    const size_t end = good.endOffset;
    struct Case {
        const char* what;
        // The lambdas capture the offset of the end record, which a plain function pointer could
        // not carry.
        std::function<void(hxZipImage&)> damage;
    };
    // Offsets are relative to the end record: disk numbers at 4 and 6, entry counts at 8 and 10,
    // directory size at 12 and its offset at 16. In the wrapping case 0x80000000 + 0x80000000 is
    // zero in 32 bits and would look harmless, so the sum has to be taken in a wider type. Cutting
    // to 21 bytes leaves the record one short of its 22.
    const Case cases[] = {
        {"no end record", [&](hxZipImage& z) { z.bytes[end + 3] = 7; }},
        {"second disk", [&](hxZipImage& z) { z.Put16(end + 4, 1); }},
        {"directory on another disk", [&](hxZipImage& z) { z.Put16(end + 6, 1); }},
        {"entries here differ from the total", [&](hxZipImage& z) { z.Put16(end + 8, 1); }},
        {"directory reaches past the end record", [&](hxZipImage& z) { z.Put32(end + 16, uint32_t(z.directoryStart + 1)); }},
        {"directory size past the end record", [&](hxZipImage& z) { z.Put32(end + 12, 0xfffffff0u); }},
        {"offset and size wrap in 32 bits", [&](hxZipImage& z) { z.Put32(end + 16, 0x80000000u); z.Put32(end + 12, 0x80000000u); }},
        {"end record cut short", [&](hxZipImage& z) { z.bytes.resize(end + 21); }},
        {"second half missing", [&](hxZipImage& z) { z.bytes.resize(z.bytes.size() / 2); }},
        {"empty file", [&](hxZipImage& z) { z.bytes.clear(); }},
        {"three bytes", [&](hxZipImage& z) { z.bytes = {'P', 'K', 5}; }},
        {"a bare signature", [&](hxZipImage& z) { z.bytes = {'P', 'K', 5, 6}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Damage is applied to a copy, so the cases cannot affect one another.
        hxZipImage image = good;
        c.damage(image);
        EXPECT_EQ(hxZipOpen(Write(image.bytes).c_str()), nullptr);
    }
    EXPECT_EQ(hxZipOpen((folder->Path("missing.pk4")).c_str()), nullptr);

    // An archive without entries is its end record alone, at position 0.
    hxZipArchive* zip = hxZipOpen(Write(hxMakeZip({}).bytes).c_str());
    ASSERT_NE(zip, nullptr);
    int count = -1;
    hxZipGetGlobalInfo(zip, &count, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(hxZipGoToFirstEntry(zip), ZIP_BAD_ARCHIVE);   // the end record is no entry header
    // After the failed step to the first entry there is nothing to step on from.
    EXPECT_EQ(hxZipGoToNextEntry(zip), ZIP_END_OF_LIST);
    hxZipClose(zip);
}

// Damage inside an intact directory: each case names the step that must fail and its code.
TEST_F(UnzipTest, DamagedEntries) {
    std::vector<hxZipMakerEntry> entries(2);
    entries[0].name = "data.bin";
    entries[0].data = Text(200000);
    entries[1].name = "stored.bin";
    entries[1].data = Noise(70000, 4);
    entries[1].method = 0;
    const hxZipImage good = hxMakeZip(entries);
    // The patches below use fixed places in the two headers. In a central header the method is at
    // 10, checksum at 16, compressed size at 20, full size at 24 and local header offset at 42. In
    // a local header the flags are at 6, method at 8, checksum at 14, sizes at 18 and 22 and name
    // length at 26, with the name starting at 30.
    const size_t c0 = good.centralOffsets[0], c1 = good.centralOffsets[1];
    const size_t l0 = good.localOffsets[0], l1 = good.localOffsets[1];
    const uint32_t packed0 = good.Get32(c0 + 20);

    struct Case {
        const char* what;
        // The number of steps from the first entry, which may lead past the last real one.
        int entry;
        std::function<void(hxZipImage&)> damage;
        int walk, open, read, close;   // read: the last read's result (0 = to the end)
        // A value of size_t(-1) means that the amount is not checked.
        size_t bytes;                  // bytes produced before the last read
    };
    const size_t all0 = entries[0].data.size(), all1 = entries[1].data.size();
    // Steps that are never reached carry zeros. Headers that disagree are refused on opening, so
    // damage meant to show up later is written to both. The damaged deflate byte is at 30 + 8,
    // right behind the eight-letter name and so the first of the stream: 0xff selects the reserved
    // block type, and zlib fails before producing anything.
    const Case cases[] = {
        {"intact", 0, [](hxZipImage&) {}, ZIP_OK, ZIP_OK, 0, ZIP_OK, all0},
        {"intact stored", 1, [](hxZipImage&) {}, ZIP_OK, ZIP_OK, 0, ZIP_OK, all1},
        {"central signature", 0, [&](hxZipImage& z) { z.bytes[c0] = 'X'; }, ZIP_BAD_ARCHIVE, 0, 0, 0, 0},
        {"directory counts one entry too many", 2, [&](hxZipImage& z) {
             // Both counts have to change together, as a difference between them would already
             // keep the archive from opening.
             z.Put16(z.endOffset + 8, 3); z.Put16(z.endOffset + 10, 3); },   // the third "header" is the end record
         ZIP_BAD_ARCHIVE, 0, 0, 0, 0},
        {"local signature", 0, [&](hxZipImage& z) { z.bytes[l0 + 2] = 9; }, ZIP_OK, ZIP_BAD_ARCHIVE, 0, 0, 0},
        {"local method differs", 0, [&](hxZipImage& z) { z.Put16(l0 + 8, 0); }, ZIP_OK, ZIP_BAD_ARCHIVE, 0, 0, 0},
        {"unknown method", 0, [&](hxZipImage& z) { z.Put16(l0 + 8, 12); z.Put16(c0 + 10, 12); },
         ZIP_OK, ZIP_BAD_ARCHIVE, 0, 0, 0},
        {"local crc differs", 0, [&](hxZipImage& z) { z.Put32(l0 + 14, 1); }, ZIP_OK, ZIP_BAD_ARCHIVE, 0, 0, 0},
        {"local size differs", 1, [&](hxZipImage& z) { z.Put32(l1 + 18, 5); }, ZIP_OK, ZIP_BAD_ARCHIVE, 0, 0, 0},
        {"local name length differs", 0, [&](hxZipImage& z) { z.Put16(l0 + 26, 7); }, ZIP_OK, ZIP_BAD_ARCHIVE, 0, 0, 0},
        {"data descriptor: zeroes locally", 0, [&](hxZipImage& z) {
             // Flag value 8 says that checksum and sizes follow the data. Zeros in the local
             // header are then accepted, and the values of the directory are used.
             z.Put16(l0 + 6, 8); z.Put32(l0 + 14, 0); z.Put32(l0 + 18, 0); z.Put32(l0 + 22, 0); },
         ZIP_OK, ZIP_OK, 0, ZIP_OK, all0},
        {"local header past the end", 0, [&](hxZipImage& z) { z.Put32(c0 + 42, 0x7ffffff0u); },
         ZIP_OK, ZIP_BAD_ARCHIVE, 0, 0, 0},
        {"local header offset too large to seek", 0, [&](hxZipImage& z) { z.Put32(c0 + 42, 0xfffffff0u); },
         ZIP_OK, ZIP_BAD_ARCHIVE, 0, 0, 0},
        {"compressed size past the file", 1, [&](hxZipImage& z) {
             // The first 64 KB block can still be filled from the file. The next cannot, so 65536
             // bytes arrive before the error. Closing succeeds because the entry was not read in
             // full, which leaves the checksum uncompared.
             z.Put32(c1 + 20, 0x7ffffff0u); z.Put32(l1 + 18, 0x7ffffff0u); },
         ZIP_OK, ZIP_OK, ZIP_IO_ERROR, ZIP_OK, 65536},
        {"deflate data damaged", 0, [&](hxZipImage& z) { z.bytes[l0 + 30 + 8] = 0xff; },
         ZIP_OK, ZIP_OK, Z_DATA_ERROR, ZIP_OK, 0},
        {"deflate data cut short", 0, [&](hxZipImage& z) {
             // With half its input the stream breaks off in the middle. How much comes out before
             // that depends on the compressor, so the count is left open, but what did come out is
             // still compared.
             z.Put32(c0 + 20, packed0 / 2); z.Put32(l0 + 18, packed0 / 2); },
         ZIP_OK, ZIP_OK, Z_BUF_ERROR, ZIP_OK, size_t(-1)},
        {"crc wrong in both headers", 0, [&](hxZipImage& z) { z.Put32(c0 + 16, 7); z.Put32(l0 + 14, 7); },
         ZIP_OK, ZIP_OK, 0, ZIP_CRC_MISMATCH, all0},
        {"deflated size stated short", 0, [&](hxZipImage& z) { z.Put32(c0 + 24, 1000); z.Put32(l0 + 22, 1000); },
         ZIP_OK, ZIP_OK, 0, ZIP_CRC_MISMATCH, 1000},
        {"deflated size stated long", 0, [&](hxZipImage& z) { z.Put32(c0 + 24, 300000); z.Put32(l0 + 22, 300000); },
         ZIP_OK, ZIP_OK, 0, ZIP_OK, all0},
        {"stored with fewer bytes than stated", 1, [&](hxZipImage& z) {
             // The stated size is 75000, but the packed size still says 70000, and the read ends
             // there without an error. Likewise a deflated entry ends with its stream when the
             // stated size is too long. Stated too short, it stops at 1000 bytes, whose checksum
             // cannot match.
             z.Put32(c1 + 24, uint32_t(all1 + 5000)); z.Put32(l1 + 22, uint32_t(all1 + 5000)); },
         ZIP_OK, ZIP_OK, 0, ZIP_OK, all1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxZipImage image = good;
        c.damage(image);
        hxZipArchive* zip = hxZipOpen(Write(image.bytes).c_str());
        ASSERT_NE(zip, nullptr);
        int walk = hxZipGoToFirstEntry(zip);
        for (int i = 0; i < c.entry && walk == ZIP_OK; i++) walk = hxZipGoToNextEntry(zip);
        EXPECT_EQ(walk, c.walk);
        if (walk != ZIP_OK) {
            // After a failed step no entry is current, so opening reports a bad parameter rather
            // than a damaged archive.
            EXPECT_EQ(hxZipOpenCurrentEntry(zip), ZIP_BAD_PARAMETER);
            hxZipClose(zip);
            continue;
        }
        EXPECT_EQ(hxZipOpenCurrentEntry(zip), c.open);
        if (c.open == ZIP_OK) {
            int last = 1;
            const std::vector<uint8_t> got = ReadAll(zip, 4096, &last);
            EXPECT_EQ(last, c.read);
            if (c.bytes != size_t(-1)) {
                EXPECT_EQ(got.size(), c.bytes);
            }
            const std::vector<uint8_t>& want = entries[size_t(c.entry)].data;
            // Compares only as much as was produced, because several cases stop early. If more
            // came out than the entry holds, the ranges differ in length and the check fails.
            EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin(), want.begin() + std::min(got.size(), want.size())));
            EXPECT_EQ(hxZipCloseCurrentEntry(zip), c.close);
        }
        hxZipClose(zip);
    }
}

// A wrong CRC-32 shows only when the whole entry was read.
TEST_F(UnzipTest, CrcIsCheckedOnlyAfterTheWholeEntry) {
    std::vector<hxZipMakerEntry> entries(1);
    entries[0].name = "a";
    entries[0].data = Text(20000);
    hxZipImage image = hxMakeZip(entries);
    // The same wrong value goes into both headers, since a difference between them would be caught
    // on opening.
    image.Put32(image.centralOffsets[0] + 16, 0x12345678);
    image.Put32(image.localOffsets[0] + 14, 0x12345678);
    hxZipArchive* zip = hxZipOpen(Write(image.bytes).c_str());
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(hxZipGoToFirstEntry(zip), ZIP_OK);
    ASSERT_EQ(hxZipOpenCurrentEntry(zip), ZIP_OK);
    std::vector<uint8_t> buffer(20000);
    ASSERT_EQ(hxZipReadCurrentEntry(zip, buffer.data(), 19999), 19999);
    // With 19999 of 20000 bytes read the checksum covers an incomplete entry, so closing does not
    // compare it.
    EXPECT_EQ(hxZipCloseCurrentEntry(zip), ZIP_OK);
    ASSERT_EQ(hxZipOpenCurrentEntry(zip), ZIP_OK);
    // A read of exactly the full size is enough to trigger the comparison; no further read
    // returning zero is needed.
    ASSERT_EQ(hxZipReadCurrentEntry(zip, buffer.data(), 20000), 20000);
    EXPECT_TRUE(buffer == entries[0].data);
    EXPECT_EQ(hxZipCloseCurrentEntry(zip), ZIP_CRC_MISMATCH);
    hxZipClose(zip);
}

TEST_F(UnzipTest, NormalFileSystemForwardsToThePlatformStreams) {
    const std::vector<uint8_t> bytes = Noise(5000, 8);
    const std::string dir = folder->Folder() + "/";
    // Whole paths of 255 characters open; 256 are refused even when the file exists.
    const std::string fits = dir + std::string(255 - dir.size(), 'f');
    const std::string tooLong = dir + std::string(256 - dir.size(), 'g');
    ASSERT_TRUE(hxWriteBytes(fits, bytes));
    ASSERT_TRUE(hxWriteBytes(tooLong, bytes));

    CGSS_NormalFileSystem refused;
    EXPECT_FALSE(refused.Open(tooLong.c_str(), "rb"));
    // A refused open leaves the stream closed. Position and seek then report -1, reading yields
    // zero items, and closing still counts as success.
    EXPECT_EQ(refused.Tell(), -1);
    EXPECT_EQ(refused.Seek(0, 0), -1);
    uint8_t buffer[100];
    EXPECT_EQ(refused.Read(buffer, 1, 10), 0);
    EXPECT_TRUE(refused.Close());

    CGSS_NormalFileSystem s;
    ASSERT_TRUE(s.Open(fits.c_str(), "rb"));
    // The origins are numbered as in the C library on common platforms: 0 for the start, 1 for the
    // current position, 2 for the end.
    EXPECT_EQ(s.Seek(0, 2), 0);
    EXPECT_EQ(s.Tell(), 5000);
    // From 5000 this goes back to 4900, which is why the comparison below starts there.
    EXPECT_EQ(s.Seek(-100, 1), 0);
    EXPECT_EQ(s.Read(buffer, 10, 10), 10);
    EXPECT_EQ(std::memcmp(buffer, bytes.data() + 4900, 100), 0);
    EXPECT_EQ(s.Read(buffer, 10, 10), 0);
    EXPECT_EQ(s.Seek(4990, 0), 0);
    // Ten bytes remain from 4990, enough for two items of four; the result counts items and not
    // bytes.
    EXPECT_EQ(s.Read(buffer, 4, 5), 2);   // whole items only
    // Cut to 32 bits this offset would be zero and the seek would succeed, so the failure shows
    // that large offsets are not shortened.
    EXPECT_NE(s.Seek(int64_t(1) << 40, 0), 0);
    EXPECT_TRUE(s.Close());
    // Closing a second time is harmless and reports success again.
    EXPECT_TRUE(s.Close());
    // The limit on path length also holds for archives, which are refused like a missing file.
    EXPECT_EQ(hxZipOpen(tooLong.c_str()), nullptr);
}

}  // namespace
