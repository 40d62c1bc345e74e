// The shared file operations: exact little-endian bytes of every typed value, strings, bounds,
// sync markers, formatted text and the value table, over the in-memory test file.
#include "baselib/geometry/Bounds.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "framework/files/File.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>

namespace {

using Bytes = std::string;

// Runs the writer on a fresh file and returns the bytes it left.
Bytes Written(const std::function<void(hxFile&)>& writer) {
    // Clearing first means that the bytes returned can only come from this writer.
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    hxFile* file = fs.OpenExplicitFileWrite("out.bin");
    // Closed on the way out of a writer that throws too.
    struct Closer {
        hxFile* file;
        ~Closer() { TestFileSystem().CloseFile(file); }
    } closer{file};
    writer(*file);
    // The return value is built before the closer's destructor runs, so the bytes are fetched
    // while the file is still open.
    return fs.Get("out.bin");
}

// A file to read the given bytes from; readLimit caps what its reads deliver in all.
hxFile* Reading(const Bytes& bytes, int readLimit = -1) {
    // The caller closes the returned file. Since the file system is cleared here, bytes needed
    // from an earlier file must already have been copied, as Written does.
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    fs.Put("in.bin", bytes);
    // Set on every call, so a limit never carries over from an earlier file.
    fs.readLimit = readLimit;
    return fs.OpenExplicitFileRead("in.bin");
}

Bytes Hex(const char* text) {
    Bytes out;
    // Steps over a pair of digits and one space if there is one. Looking at p[2] stays inside the
    // text, because p[0] and p[1] are not the terminator. An empty text gives no bytes, and a
    // single digit left at the end is ignored.
    for (const char* p = text; p[0] && p[1]; p += (p[2] == ' ' ? 3 : 2)) {
        out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    }
    return out;
}

Bytes FloatBytes(std::initializer_list<float> values) {
    Bytes out;
    for (float v : values) {
        // Shifting the bit pattern gives the low byte first on any host: 1.0f is 0x3f800000 and
        // becomes 00 00 80 3f.
        uint32_t bits = std::bit_cast<uint32_t>(v);
        for (int i = 0; i < 4; i++) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    return out;
}

}  // namespace

TEST(FileCommonTest, TypedValuesWriteLittleEndianBytesAndReadBack) {
    // One row per typed value: the writer returns its byte count, bytes holds the expected file in
    // hex, and readsBack is true only if both the count and the value match.
    struct Case {
        const char* name;
        std::function<int(hxFile&)> write;
        const char* bytes;
        std::function<bool(hxFile&)> readsBack;
    };
    // The expected bytes have the low byte first. For example, -300 is 0xfed4 as a short and is
    // stored as d4 fe, and -1.5f is 0xbfc00000 and ends in c0 bf. The sync id is the integer
    // 518508557, or 0x1ee7d00d.
    const Case cases[] = {
        {"int", [](hxFile& f) { return f.WriteInt(0x01020304); }, "04 03 02 01",
         [](hxFile& f) { int32_t v = 0; return f.ReadInt(v) == 4 && v == 0x01020304; }},
        {"negative int", [](hxFile& f) { return f.WriteInt(-2); }, "fe ff ff ff",
         [](hxFile& f) { int32_t v = 0; return f.ReadInt(v) == 4 && v == -2; }},
        {"unsigned", [](hxFile& f) { return f.WriteUnsignedInt(0xDEADBEEFu); }, "ef be ad de",
         [](hxFile& f) { uint32_t v = 0; return f.ReadUnsignedInt(v) == 4 && v == 0xDEADBEEFu; }},
        {"short", [](hxFile& f) { return f.WriteShort(-300); }, "d4 fe",
         [](hxFile& f) { int16_t v = 0; return f.ReadShort(v) == 2 && v == -300; }},
        {"unsigned short", [](hxFile& f) { return f.WriteUnsignedShort(0xABCD); }, "cd ab",
         [](hxFile& f) { uint16_t v = 0; return f.ReadUnsignedShort(v) == 2 && v == 0xABCD; }},
        {"char", [](hxFile& f) { return f.WriteChar(static_cast<char>(-5)); }, "fb",
         [](hxFile& f) { char v = 0; return f.ReadChar(v) == 1 && v == static_cast<char>(-5); }},
        {"byte", [](hxFile& f) { return f.WriteUnsignedChar(0xFE); }, "fe",
         [](hxFile& f) { uint8_t v = 0; return f.ReadUnsignedChar(v) == 1 && v == 0xFE; }},
        {"float", [](hxFile& f) { return f.WriteFloat(-1.5f); }, "00 00 c0 bf",
         [](hxFile& f) { float v = 0; return f.ReadFloat(v) == 4 && v == -1.5f; }},
        {"bool", [](hxFile& f) { return f.WriteBool(true); }, "01",
         [](hxFile& f) { bool v = false; return f.ReadBool(v) == 1 && v; }},
        {"sync id", [](hxFile& f) { return f.WriteSyncId(); }, "0d d0 e7 1e",
         [](hxFile& f) { int32_t v = 0; return f.ReadInt(v) == 4 && v == 518508557; }},
    };
    for (const Case& c : cases) {
        // Starts at -1, which no row expects, so a writer that did not set it would show.
        int count = -1;
        Bytes bytes = Written([&](hxFile& f) { count = c.write(f); });
        EXPECT_EQ(bytes, Hex(c.bytes)) << c.name;
        EXPECT_EQ(count, static_cast<int>(bytes.size())) << c.name;
        hxFile* file = Reading(bytes);
        EXPECT_TRUE(c.readsBack(*file)) << c.name;
        TestFileSystem().CloseFile(file);
    }
}

TEST(FileCommonTest, VectorsMatricesAndBoundsGoElementByElement) {
    // The vectors hold the values 1 to 20 in sequence, so an element written twice, left out or
    // moved changes the bytes.
    const hxVec2 v2(1, 2);
    const hxVec3 v3(3, 4, 5);
    const hxVec4 v4(6, 7, 8, 9);
    const hxVec5 v5(10, 11, 12, 13, 14);
    hxVec6 v6;
    for (int i = 0; i < 6; i++) v6[i] = 15.0f + static_cast<float>(i);
    hxMat3 m;
    // Gives -1, -0.5, 0 and so on up to 3: nine different values that a float holds exactly.
    for (int i = 0; i < 9; i++) m.ToFloatPtr()[i] = 0.5f * static_cast<float>(i) - 1.0f;
    hxBounds b;
    b[0] = hxVec3(1, 2, 3);
    b[1] = hxVec3(4, 5, 6);

    int counts[7] = {};
    Bytes bytes = Written([&](hxFile& f) {
        counts[0] = f.WriteVec2(v2);
        counts[1] = f.WriteVec3(v3);
        counts[2] = f.WriteVec4(v4);
        counts[3] = f.WriteVec5(v5);
        counts[4] = f.WriteVec6(v6);
        counts[5] = f.WriteMat3(m);
        counts[6] = f.WriteBounds(b);
    });
    // Four bytes per float, with nothing added for length or type: 2, 3, 4, 5, 6, 9 and 6 floats,
    // 140 bytes in all.
    const int expected[7] = {8, 12, 16, 20, 24, 36, 24};
    for (int i = 0; i < 7; i++) EXPECT_EQ(counts[i], expected[i]) << i;
    // The maximum corner comes first.
    EXPECT_EQ(bytes.substr(bytes.size() - 24), FloatBytes({4, 5, 6, 1, 2, 3}));
    // The first two vectors lie side by side with no padding between them.
    EXPECT_EQ(bytes.substr(0, 20), FloatBytes({1, 2, 3, 4, 5}));
    Bytes matrix;
    for (int i = 0; i < 9; i++) matrix += FloatBytes({m.ToFloatPtr()[i]});
    // The matrix starts after the five vectors, at byte 80, and its elements keep the order in
    // which ToFloatPtr shows them.
    EXPECT_EQ(bytes.substr(8 + 12 + 16 + 20 + 24, 36), matrix);

    hxFile* file = Reading(bytes);
    hxVec2 r2;
    hxVec3 r3;
    hxVec4 r4;
    hxVec5 r5;
    hxVec6 r6;
    hxMat3 rm;
    hxBounds rb;
    // The file does not say what each value is, so the reads must follow the order of the writes.
    EXPECT_EQ(file->ReadVec2(r2), 8);
    EXPECT_EQ(file->ReadVec3(r3), 12);
    EXPECT_EQ(file->ReadVec4(r4), 16);
    EXPECT_EQ(file->ReadVec5(r5), 20);
    EXPECT_EQ(file->ReadVec6(r6), 24);
    EXPECT_EQ(file->ReadMat3(rm), 36);
    EXPECT_EQ(file->ReadBounds(rb), 24);
    // Compares the stored bits, with no tolerance: a float has to come back exactly.
    EXPECT_EQ(std::memcmp(&r2, &v2, 8), 0);
    EXPECT_EQ(std::memcmp(&r3, &v3, 12), 0);
    EXPECT_EQ(std::memcmp(&r4, &v4, 16), 0);
    EXPECT_EQ(std::memcmp(&r5, &v5, 20), 0);
    EXPECT_EQ(std::memcmp(&r6, &v6, 24), 0);
    EXPECT_EQ(std::memcmp(&rm, &m, 36), 0);
    // The corners are compared by index, so ReadBounds must put the maximum, which comes first in
    // the file, back into b[1].
    EXPECT_EQ(std::memcmp(&rb[0], &b[0], 12), 0);
    EXPECT_EQ(std::memcmp(&rb[1], &b[1], 12), 0);
    TestFileSystem().CloseFile(file);
}

TEST(FileCommonTest, ShortTypedReadsKeepTheRestOfTheTarget) {
    hxFile* file = Reading(Hex("aa bb"));
    int32_t value = 0x11223344;
    EXPECT_EQ(file->ReadInt(value), 2);
    // The two bytes that came replace the low half, aa below bb, and the upper half 0x1122 stays.
    // The returned count is what tells a caller that the value is incomplete.
    EXPECT_EQ(static_cast<uint32_t>(value), 0x1122BBAAu);
    bool flag = true;
    // The file is used up, so this read returns 0 and must leave the flag true.
    EXPECT_EQ(file->ReadBool(flag), 0);
    EXPECT_TRUE(flag);
    TestFileSystem().CloseFile(file);

    // Any byte other than zero reads as true, not just 1.
    file = Reading(Hex("02"));
    flag = false;
    EXPECT_EQ(file->ReadBool(flag), 1);
    EXPECT_TRUE(flag);
    TestFileSystem().CloseFile(file);
}

TEST(FileCommonTest, ReadBoolOnlyStoresWhatItRead) {
    // A target holding a byte that is no bool (as an uninitialised one may): it is never loaded.
    bool flag;
    const unsigned char junk = 248;
    // Copied in as a raw byte, since assigning 248 to a bool would turn it into true.
    std::memcpy(&flag, &junk, 1);
    hxFile* file = Reading(Hex("07"));
    EXPECT_EQ(file->ReadBool(flag), 1);
    EXPECT_TRUE(flag);
    std::memcpy(&flag, &junk, 1);
    // Nothing is left to read, so the odd byte must stay in the target untouched.
    EXPECT_EQ(file->ReadBool(flag), 0);
    unsigned char after;
    // The byte is fetched with memcpy because using a bool that holds neither 0 nor 1 is undefined
    // behaviour.
    std::memcpy(&after, &flag, 1);
    EXPECT_EQ(after, junk);
    TestFileSystem().CloseFile(file);
}

TEST(FileCommonTest, StringsCarryALengthPrefix) {
    int count = -1;
    Bytes bytes = Written([&](hxFile& f) { count = f.WriteString("abc"); });
    EXPECT_EQ(bytes, Hex("03 00 00 00 61 62 63"));
    // The count covers the characters only, not the 4 bytes of the length, unlike the typed
    // values, where it equals all the bytes written.
    EXPECT_EQ(count, 3);
    // An empty string still writes its length, so that the reader stays in step.
    EXPECT_EQ(Written([](hxFile& f) { f.WriteString(""); }), Hex("00 00 00 00"));

    hxStr s("old");
    // A second, empty string follows "abc"; reading it must clear what the first read left in the
    // target.
    hxFile* file = Reading(bytes + Hex("00 00 00 00"));
    EXPECT_EQ(file->ReadString(s), 3);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(file->ReadString(s), 0);
    EXPECT_EQ(s, "");
    TestFileSystem().CloseFile(file);
}

TEST(FileCommonTest, StringReadsRefuseBadLengthsAndPadShortOnes) {
    struct Case {
        const char* name;
        Bytes bytes;
        int count;
        std::string result;
    };
    // A length that is negative or incomplete leaves the target as it was. Otherwise the count is
    // the number of characters that came, not the string's final length: a length of 5 with two
    // bytes behind it returns 2 and gives "ab" with three spaces.
    const Case cases[] = {
        {"negative length", Hex("ff ff ff ff 61 62"), 0, "keep"},
        {"length cut short", Hex("05 00"), 0, "keep"},
        {"short body", Hex("05 00 00 00 61 62"), 2, "ab   "},
        // A corrupt length grows the string only one step beyond the bytes that came.
        {"huge length", Hex("ff ff ff 7f 61 62 63"), 3, "abc" + std::string(65536 - 3, ' ')},
    };
    for (const Case& c : cases) {
        hxFile* file = Reading(c.bytes);
        hxStr s("keep");
        EXPECT_EQ(file->ReadString(s), c.count) << c.name;
        EXPECT_EQ(std::string(s.Text(), s.Length()), c.result) << c.name;
        TestFileSystem().CloseFile(file);
    }

    // A long string that is all there reads across the steps.
    std::string text(150000, 'x');
    // Every seventh character depends on its position, so pieces joined in the wrong place would
    // show. The text is longer than 65536 characters and cannot be read in a single step.
    for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
    Bytes stored = Written([&](hxFile& f) { f.WriteString(text.c_str()); });
    hxFile* file = Reading(stored);
    hxStr s;
    EXPECT_EQ(file->ReadString(s), 150000);
    EXPECT_EQ(std::string(s.Text(), s.Length()), text);
    TestFileSystem().CloseFile(file);
}

TEST(FileCommonTest, SyncIdChecksTheMarker) {
    hxFile* file = Reading(Hex("0d d0 e7 1e"));
    EXPECT_NO_THROW(file->ReadSyncId("header", "hxThing"));
    TestFileSystem().CloseFile(file);

    struct Case {
        Bytes bytes;
        const char* className;
        const char* message;
    };
    // The marker must match in all four bytes; here only the last one differs. A null class name
    // leaves out the "in class" part, and an empty file fails just like a wrong marker.
    const Case cases[] = {
        {Hex("0d d0 e7 1f"), "hxThing", "File synchronisation problem: header in class hxThing"},
        {Hex("0d d0 e7 1f"), nullptr, "File synchronisation problem: header"},
        {Hex(""), nullptr, "File synchronisation problem: header"},
    };
    for (const Case& c : cases) {
        // Cleared for each row, because the check below expects exactly one error.
        TestCommon().Clear();
        file = Reading(c.bytes);
        EXPECT_THROW(file->ReadSyncId("header", c.className), hxException);
        ASSERT_EQ(TestCommon().errors.size(), 1u);
        EXPECT_EQ(TestCommon().errors[0], c.message);
        TestFileSystem().CloseFile(file);
    }
}

TEST(FileCommonTest, PrintfWritesCarriageReturnsAndVPrintfDoesNot) {
    int count = -1;
    // Each newline becomes two bytes, and the count includes them: four characters give 6.
    EXPECT_EQ(Written([&](hxFile& f) { count = f.Printf("a\nb\n"); }), "a\r\nb\r\n");
    EXPECT_EQ(count, 6);

    struct Forward {
        // VPrintf takes a va_list, which only a function with variable arguments can make.
        static int Call(hxFile& f, const char* fmt, ...) {
            va_list args;
            va_start(args, fmt);
            int n = f.VPrintf(fmt, args);
            va_end(args);
            return n;
        }
    };
    EXPECT_EQ(Written([&](hxFile& f) { count = Forward::Call(f, "%s\n%d\n", "a", 7); }), "a\n7\n");
    EXPECT_EQ(count, 4);

    // Text beyond the buffer is cut to 4094 characters; the cut text is written, no more.
    std::string longText(5000, 'q');
    // The limit is the same for Printf and VPrintf, and the count is that of the cut text, not the
    // 5000 characters asked for.
    EXPECT_EQ(Written([&](hxFile& f) { count = f.Printf("%s", longText.c_str()); }), longText.substr(0, 4094));
    EXPECT_EQ(count, 4094);
    EXPECT_EQ(Written([&](hxFile& f) { count = Forward::Call(f, "%s", longText.c_str()); }), longText.substr(0, 4094));
    EXPECT_EQ(count, 4094);
}

TEST(FileCommonTest, WriteFloatStringTrimsBareFloatsAndFormatsTheRest) {
    struct Case {
        std::function<int(hxFile&)> write;
        const char* text;
    };
    // Without width or precision, %f, %g and %e all give the shortest form, so 2.0 is "2" and even
    // %e prints zero as "0". With a precision the usual printf rules hold: "%.2f" keeps both
    // zeros, and 2.25 to one place is "2.2". %c uses the low byte, so 0x169 prints 'i'. The last
    // row's format holds a backslash and a letter as two characters, which the function itself
    // turns into one.
    const Case cases[] = {
        {[](hxFile& f) { return f.WriteFloatString("%f %f", 1.5, 2.0); }, "1.5 2"},
        {[](hxFile& f) { return f.WriteFloatString("%.2f", 2.0); }, "2.00"},
        {[](hxFile& f) { return f.WriteFloatString("%f", -0.25); }, "-0.25"},
        {[](hxFile& f) { return f.WriteFloatString("%f|%g|%e", 100.0, 0.0, 0.0); }, "100|0|0"},
        {[](hxFile& f) { return f.WriteFloatString("%f", 0.03125); }, "0.03125"},
        {[](hxFile& f) { return f.WriteFloatString("%5.1f|%+d|%-3i|%x|%X|%o|%u", 2.25, 4, 5, 255, 255, 8, 9u); },
         "  2.2|+4|5  |ff|FF|10|9"},
        {[](hxFile& f) { return f.WriteFloatString("%c%c|%4s|%s|100%%", 'h', 0x169, "ab", "cd"); }, "hi|  ab|cd|100%"},
        {[](hxFile& f) { return f.WriteFloatString("a\\\\b\\nc\\td\\ve"); }, "a\\b\nc\td\ve"},
    };
    for (const Case& c : cases) {
        int count = -1;
        EXPECT_EQ(Written([&](hxFile& f) { count = c.write(f); }), c.text);
        EXPECT_EQ(count, static_cast<int>(std::strlen(c.text))) << c.text;
    }

    // A text beyond the buffer is cut to 4095 characters; no terminator reaches the file.
    std::string longText(5000, 'z');
    int count = -1;
    // The string alone overfills the buffer, so the 12 after it is lost too. The limit is one
    // character more than for Printf.
    Bytes bytes = Written([&](hxFile& f) { count = f.WriteFloatString("%s%d", longText.c_str(), 12); });
    EXPECT_EQ(bytes, longText.substr(0, 4095));
    EXPECT_EQ(count, 4095);
}

TEST(FileCommonTest, WriteFloatStringRefusesUnknownConversionsAndEscapes) {
    struct Case {
        const char* format;
        const char* message;
    };
    // The message quotes the conversion from its percent sign up to the character that was
    // refused, flags and width included; a percent sign at the end stands alone. For an escape
    // only the character after the backslash is named.
    const Case cases[] = {
        {"x %q", "FS_WriteFloatString: invalid format %q"},
        {"%-5k", "FS_WriteFloatString: invalid format %-5k"},
        {"end %", "FS_WriteFloatString: invalid format %"},
        {"a\\zb", "FS_WriteFloatString: unknown escape character 'z'"},
    };
    for (const Case& c : cases) {
        TestCommon().Clear();
        // The exception passes through Written, which closes the file on the way.
        EXPECT_THROW(Written([&](hxFile& f) { f.WriteFloatString(c.format); }), hxException) << c.format;
        ASSERT_EQ(TestCommon().errors.size(), 1u);
        EXPECT_EQ(TestCommon().errors[0], c.message);
    }
}

TEST(FileCommonTest, ValueTableWritesRowsOfFloatsAndUnsigneds) {
    // One entry per column: 0x80 marks floats, 0x00 unsigned numbers.
    const uint32_t columns[2] = {0x80, 0x00};
    // Values lie row by row, with floats passed as their bit patterns: 0.5 and 7 form the first
    // row, -2 and 4294967295 the second.
    const uint32_t values[4] = {std::bit_cast<uint32_t>(0.5f), 7, std::bit_cast<uint32_t>(-2.0f), 0xFFFFFFFFu};
    // Each row is the prefix, every value with a space after it, and a newline, so there is a
    // space before the line's end.
    EXPECT_EQ(Written([&](hxFile& f) { f.WriteValueTable(2, columns, 1, values, "v "); }), "v 0.5 7 \n");
    EXPECT_EQ(Written([&](hxFile& f) { f.WriteValueTable(2, columns, 2, values, "\t"); }),
              "\t0.5 7 \n\t-2 4294967295 \n");
    // With no rows not even the prefix is written.
    EXPECT_EQ(Written([&](hxFile& f) { f.WriteValueTable(2, columns, 0, values, "v "); }), "");
    // Only the lowest byte's bit 7 marks a float column; the prefix is text, not a format.
    const uint32_t high[1] = {0x8000};
    // 0x8000 has a zero low byte, so the column is unsigned and the bits of 0.5f, 0x3f000000,
    // print as 1056964608.
    EXPECT_EQ(Written([&](hxFile& f) { f.WriteValueTable(1, high, 1, values, "%f "); }), "%f 1056964608 \n");
}

TEST(FileCommonTest, RewindSeeksToTheStart) {
    hxFile* file = Reading("abcdef");
    char c[3] = {};
    file->Read(c, 3);
    EXPECT_EQ(file->Rewind(), 0);
    EXPECT_EQ(file->Tell(), 0);
    // After three bytes the next would be 'd'; getting 'a' shows that the reads moved back too,
    // not only the position reported by Tell.
    file->Read(c, 1);
    EXPECT_EQ(c[0], 'a');
    TestFileSystem().CloseFile(file);
}
