// The readers of the game-code pak operations on outside input: binary.conf texts, a server's
// game pak references in a bit message and the pak state at the start of a network demo.
#include "framework/files/GameCodeReaders.h"

#include "baselib/msg/BitMsg.h"
#include "framework/files/File.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds three readers of outside data with input built in memory and checks both what they accept
// and what they refuse. Configuration text goes in as a counted string, references through a bit
// message that is written and then rewound, and demo state through a memory file that is filled
// and then made read-only. The good cases give fields distinct values, so a reader that slips by
// one field returns a visibly wrong number. The tables of malformed input expect a false result
// rather than partial data.
std::vector<int32_t> ParseConf(const std::string& text) {
    hxList<int32_t> ids;
    FS_ParseBinaryConf(text.data(), static_cast<int>(text.size()), ids);
    std::vector<int32_t> out;
    for (int i = 0; i < ids.Num(); i++) out.push_back(ids[i]);
    return out;
}

// A message over its own buffer, written field by field as a server sends the references.
class Message {
public:
    Message() {
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
    }
    Message& Short(int value) {
        // The negative width marks a signed 16-bit field, which is what lets the cases below send
        // counts such as -1 and -2.
        msg.WriteBits(value, -16);
        return *this;
    }
    Message& Long(int32_t value) {
        msg.WriteBits(value, 32);
        return *this;
    }
    Message& String(const char* text) {
        msg.WriteString(text);
        return *this;
    }
    // Call this after the last write. It returns the member itself, so the Message must outlive
    // the reader's use of it.
    hxBitMsg& ForReading() {
        msg.BeginReading();
        return msg;
    }

private:
    uint8_t buffer[4096];
    hxBitMsg msg;
};

// The demo pak state as WriteDemoPakState lays it out, with a pure list of paks.
void WritePureState(hxFile_Memory& file, int pakCount, int osRowsWritten = FS_MAX_GAME_OS) {
    file.WriteString("base");
    file.WriteString("mod");
    file.WriteInt(pakCount);
    // Name and checksum alternate, and the checksum carries the index: pak 1 gets 0x1001. A reader
    // that loses its place cannot return the expected pair by accident.
    for (int i = 0; i < pakCount; i++) {
        file.WriteString(("zvbase/pak" + std::to_string(i) + ".pk4").c_str());
        file.WriteInt(0x1000 + i);
    }
    // This is the value read back as recordOS, and it stands between the pak list and the game pak
    // table.
    file.WriteInt(0);
    // Passing fewer rows than FS_MAX_GAME_OS ends the file inside the table, which makes a
    // truncated record.
    for (int os = 0; os < osRowsWritten; os++) {
        for (int place = 0; place < FS_MAX_GAMEPAK_CHECKSUMS; place++) {
            // Only place 0 of rows 0 and 2 is filled, with 0x700 and 0x702. Unused places still
            // take an empty string and a zero, because the table has a fixed size.
            const bool used = place == 0 && (os == 0 || os == 2);
            file.WriteString(used ? "/base/zvbase/game000.pk4" : "");
            file.WriteInt(used ? 0x700 + os : 0);
        }
    }
}

}  // namespace

// Accepted identifiers are 0 to 5. Their order and duplicates are kept, so "2 0 2" yields three
// entries, and an unusable token is skipped without ending the read.
TEST(BinaryConfTest, NumbersNamingOperatingSystems) {
    struct Case {
        const char* text;
        std::vector<int32_t> ids;
    } cases[] = {
        {"0", {0}},
        {"0 2", {0, 2}},
        {"2\n0\n2", {2, 0, 2}},
        {"-1 7", {}},                        // a sign makes it no identifier; 7 is past the rows
        {"- 3", {3}},                        // a minus on its own is punctuation
        {"5 6 99999999999999", {5}},
        {"0.5 1.", {0, 1}},                  // the integer part counts
        {"0x1 1e2 'a' \"3\" four", {}},      // hex, exponents, literals and strings are no numbers
        {"// windows 1\n/* mac 2 */ 0", {0}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseConf(c.text), c.ids);
    }
}

TEST(BinaryConfTest, BinaryGarbageEndsTheReadWithoutHarm) {
    // The explicit length of 19 covers the three raw bytes after the open quote. ParseConf hands
    // over pointer and size, so the reader has to stop by count.
    const std::string text("1 \"unterminated \x01\x02\xff", 19);
    const std::vector<int32_t> ids = ParseConf(text);
    // This must be an ASSERT, since indexing an empty vector on the next line would be undefined.
    // What follows the first identifier is deliberately left unchecked.
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids[0], 1);
}

TEST(GamePakReferencesTest, ReadsNamesRowsAndPlacesDroppingWhatDoesNotFit) {
    Message m;
    m.Short(2);
    m.String("zvbase").Short(1).Short(2).Long(0x11).Long(0x22);
    // Seven rows, the last dropped; eleven places in row 1, the last dropped.
    m.String("mod").Short(7);
    m.Short(0);
    m.Short(11);
    // The values run from 0x100 to 0x10A. The eleventh is dropped but still has to be consumed, or
    // row 2 would begin by reading it as its count.
    for (int i = 0; i < 11; i++) m.Long(0x100 + i);
    for (int row = 2; row < 7; row++) m.Short(1).Long(0x200 + row);

    hxList<hxGamePakReference> refs;
    hxStr lines;
    ASSERT_TRUE(FS_ReadGamePakReferenceList(m.ForReading(), refs, lines));
    ASSERT_EQ(refs.Num(), 2);
    EXPECT_STREQ(refs[0].name.Text(), "zvbase");
    EXPECT_EQ(refs[0].checksums[0][0], 0x11);
    EXPECT_EQ(refs[0].checksums[0][1], 0x22);
    // A row the server did not send reads as zero.
    EXPECT_EQ(refs[0].checksums[1][0], 0);
    EXPECT_STREQ(refs[1].name.Text(), "mod");
    EXPECT_EQ(refs[1].checksums[1][9], 0x109);
    EXPECT_EQ(refs[1].checksums[5][0], 0x205);
    const std::string text = lines.Text();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test. A
    // line holds name, row, place and the checksum in hex. Row 0 of "mod" was empty and leaves no
    // line, so its first line is for row 1.
    EXPECT_EQ(text.rfind("zvbase 0 0: 11\nzvbase 0 1: 22\nmod 1 0: 100\n", 0), 0u) << text;
    EXPECT_EQ(text.find("10A"), std::string::npos);   // place 10 was dropped
    EXPECT_EQ(text.find("206"), std::string::npos);   // row 6 was dropped
    EXPECT_NE(text.find("mod 5 0: 205\n"), std::string::npos);
}

TEST(GamePakReferencesTest, ACountPastTheMessageDropsTheWholeList) {
    // Captureless lambdas convert to the plain function pointer. In the last case the first
    // reference is complete, yet it must be dropped along with the broken second one.
    struct Case {
        const char* what;
        void (*write)(Message&);
    } cases[] = {
        {"empty message", [](Message&) {}},
        {"negative reference count", [](Message& m) { m.Short(-1); }},
        {"reference count past the end", [](Message& m) { m.Short(3).String("a").Short(0); }},
        {"row count past the end", [](Message& m) { m.Short(1).String("a").Short(500); }},
        {"negative row count", [](Message& m) { m.Short(1).String("a").Short(-2); }},
        {"value count past the end", [](Message& m) { m.Short(1).String("a").Short(1).Short(2).Long(1); }},
        {"second reference cut short",
         [](Message& m) { m.Short(2).String("a").Short(1).Short(1).Long(5).String("b"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Message m;
        c.write(m);
        hxList<hxGamePakReference> refs;
        // Both outputs start out filled, so the checks below prove that a failed read clears them
        // and does not merely leave them alone.
        refs.Append(hxGamePakReference());
        hxStr lines("old");
        EXPECT_FALSE(FS_ReadGamePakReferenceList(m.ForReading(), refs, lines));
        EXPECT_EQ(refs.Num(), 0);
        EXPECT_EQ(lines.Length(), 0);
    }
}

TEST(GamePakReferencesTest, LongNamesAreCut) {
    Message m;
    const std::string name(1500, 'n');
    // A reference with no rows is valid, and a name over the limit is shortened without failing
    // the read.
    m.Short(1).String(name.c_str()).Short(0);
    hxList<hxGamePakReference> refs;
    hxStr lines;
    ASSERT_TRUE(FS_ReadGamePakReferenceList(m.ForReading(), refs, lines));
    ASSERT_EQ(refs.Num(), 1);
    EXPECT_EQ(refs[0].name.Length(), FS_MAX_REFERENCE_NAME);
}

TEST(DemoPakStateTest, ReadsBackWhatWasWritten) {
    hxFile_Memory file;
    WritePureState(file, 3);
    file.MakeReadOnly();
    hxDemoPakState state;
    ASSERT_TRUE(FS_ReadDemoPakStateRecord(&file, state));
    EXPECT_STREQ(state.gameBase.Text(), "base");
    EXPECT_STREQ(state.game.Text(), "mod");
    ASSERT_EQ(state.pakCount, 3);
    ASSERT_EQ(state.pakNames.Num(), 3);
    EXPECT_STREQ(state.pakNames[2].Text(), "zvbase/pak2.pk4");
    EXPECT_EQ(state.pakChecksums[1], 0x1001);
    EXPECT_EQ(state.recordOS, 0);
    EXPECT_EQ(state.gamePakChecksums[0][0], 0x700);
    EXPECT_EQ(state.gamePakChecksums[2][0], 0x702);
    EXPECT_EQ(state.gamePakChecksums[1][0], 0);
    EXPECT_STREQ(state.gamePakNames[2][0].Text(), "/base/zvbase/game000.pk4");
    // The reader must stop exactly at the end of the record, so that data following it would be
    // read from the right position.
    EXPECT_EQ(file.Tell(), file.Length());
}

TEST(DemoPakStateTest, WithoutAPureListOnlyTheFoldersAndTheCount) {
    hxFile_Memory file;
    file.WriteString("");
    file.WriteString("ruvu");
    // With a count of zero the record ends here: neither the system number nor the game pak table
    // follows.
    file.WriteInt(0);
    file.MakeReadOnly();
    hxDemoPakState state;
    ASSERT_TRUE(FS_ReadDemoPakStateRecord(&file, state));
    EXPECT_EQ(state.pakCount, 0);
    EXPECT_STREQ(state.game.Text(), "ruvu");
}

TEST(DemoPakStateTest, KeepsAtMost127Paks) {
    hxFile_Memory file;
    WritePureState(file, 130);
    file.MakeReadOnly();
    hxDemoPakState state;
    ASSERT_TRUE(FS_ReadDemoPakStateRecord(&file, state));
    // pakCount keeps the stated 130 while only 127 names are stored, so a loop over the names must
    // be bounded by pakNames.Num().
    EXPECT_EQ(state.pakCount, 130);
    EXPECT_EQ(state.pakNames.Num(), FS_MAX_DEMO_PAKS);
    EXPECT_EQ(state.pakChecksums[126], 0x1000 + 126);
    // This holds only if the three surplus pairs were read past before the table.
    EXPECT_EQ(state.gamePakChecksums[2][0], 0x702);
}

TEST(DemoPakStateTest, CountsAndStringsPastTheFileStopTheRead) {
    struct Case {
        const char* what;
        void (*write)(hxFile_Memory&);
    } cases[] = {
        {"empty file", [](hxFile_Memory&) {}},
        {"pak count past the end", [](hxFile_Memory& f) { f.WriteString("a"); f.WriteString("b"); f.WriteInt(1000000); }},
        {"negative pak count", [](hxFile_Memory& f) { f.WriteString("a"); f.WriteString("b"); f.WriteInt(-5); }},
        {"string longer than the file", [](hxFile_Memory& f) { f.WriteInt(0x7fffffff); f.Write("abc", 3); }},
        {"string longer than a path", [](hxFile_Memory& f) {
             // One character over the limit. The remaining fields are well formed, so the length
             // alone causes the refusal. Unlike reference names, these strings are not cut.
             const std::string longName(FS_MAX_DEMO_STRING + 1, 'x');
             f.WriteString(longName.c_str());
             f.WriteString("b");
             f.WriteInt(0);
         }},
        {"negative string length", [](hxFile_Memory& f) { f.WriteInt(-1); f.WriteInt(0); f.WriteInt(0); }},
        {"game pak table cut short", [](hxFile_Memory& f) { WritePureState(f, 2, 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxFile_Memory file;
        c.write(file);
        file.MakeReadOnly();
        hxDemoPakState state;
        EXPECT_FALSE(FS_ReadDemoPakStateRecord(&file, state));
    }
}
