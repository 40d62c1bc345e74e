// The binary token file: the writer's bytes, the reader's tokens, the round trip through both,
// the fallback to the text, and the refusal of broken files.
#include "baselib/text/BinaryLexer.h"
#include "baselib/text/Lexer.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Taking ints lets a list hold values above 0x7F without a narrowing error, and appending one char
// at a time keeps zero bytes as part of the string.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

// Shifting the bit pattern puts the low byte first whatever the host's byte order: 0.5f is
// 0x3F000000, so it gives 00 00 00 3F.
std::string FloatBytes(float f) {
    uint32_t u = std::bit_cast<uint32_t>(f);
    return Bytes({static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF), static_cast<int>((u >> 16) & 0xFF),
                  static_cast<int>(u >> 24)});
}

// The common object, the variables and the file system are shared between tests, so each test
// starts by clearing them. Lexers created in a test body are gone before TearDown counts open
// files, so a handle left open by a lexer, even one that threw, fails the test there.
class BinaryLexerTest : public testing::Test {
protected:
    void SetUp() override {
        TestCommon().Clear();
        TestCVars().Clear();
        fs().Clear();
    }
    void TearDown() override {
        EXPECT_EQ(fs().openFiles, 0);
        TestCVars().Clear();
    }
    static hxTestFileSystem& fs() { return TestFileSystem(); }

    // The token file that reading the text with writing on leaves behind.
    std::string Written(const std::string& text, uint32_t flags = LEXF_WRITE_TOKEN_FILE) {
        fs().Put("t.txt", text);
        {
            // The token file is a by-product of reading, so the loop has to reach the end of the
            // text. The inner block destroys the lexer before the file is fetched. Calls share one
            // file name, so an empty result also shows that an earlier call's bytes are gone.
            hxLexer lex("t.txt", flags, false);
            hxToken t;
            while (lex.ReadToken(&t)) {
            }
        }
        return fs().Get("t.txtc");
    }

    // The lexer is given the text's name and opens that name with a "c" added. No "r.txt" is put
    // here, so the tokens can only come from the bytes passed in. Errors thrown while reading pass
    // on to the caller.
    std::vector<hxToken> ReadBack(const std::string& tokenFile) {
        fs().Put("r.txtc", tokenFile);
        hxBinaryLexer lex("r.txt", LEXF_READ_TOKEN_FILE, false);
        std::vector<hxToken> out;
        hxToken t;
        while (lex.ReadToken(&t)) out.push_back(t);
        return out;
    }
    // A reported error is recorded as well as thrown, so a test can catch the exception first and
    // compare the message here. With nothing recorded the result is an empty string.
    std::string LastError() { return TestCommon().errors.empty() ? "" : TestCommon().errors.back(); }
};

}  // namespace

// The low three bits of a record's first byte give its kind: 0 string, 1 literal, 2 number, 3
// name, 4 and 5 punctuation. For text the upper five bits are the length, so "abc" starts with 3 *
// 8 + 3 = 0x1B. For punctuation they select the symbol, and 0x04 alone means the symbol is spelled
// out and ends with a zero.
TEST_F(BinaryLexerTest, WriterRecords) {
    struct Case {
        const char* text;
        // A number's top two bits give the size (0, 1, 2 for one, two, four bytes) and the next
        // three the sort of value: 0 signed, 1 unsigned, 4 float, 5 double. The smallest size that
        // fits is used: 200 needs two bytes signed but one unsigned. Whole floating values are
        // stored as integers while they fit 16 signed bits, so 40000.0f keeps its float bits. The
        // minus of -1000.0 is a punctuation record of its own, 0x14.
        std::string bytes;
    } cases[] = {
        {"abc", Bytes({0x1B}) + "abc"},
        {"\"\"", Bytes({0x00, 0x00})},
        {"'x'", Bytes({0x09}) + "x"},
        {"100", Bytes({0x02, 0x64})},
        {"200", Bytes({0x42, 0xC8, 0x00})},
        {"70000", Bytes({0x82, 0x70, 0x11, 0x01, 0x00})},
        {"200u", Bytes({0x0A, 0xC8})},
        {"300u", Bytes({0x4A, 0x2C, 0x01})},
        {"0x12345678u", Bytes({0x8A, 0x78, 0x56, 0x34, 0x12})},
        {"4294967295", Bytes({0x02, 0xFF})},   // -1 as a signed value
        {"3.0", Bytes({0x2A, 0x03})},
        {"-1000.0", Bytes({0x14, 0x6A, 0xE8, 0x03})},
        {"0.5", Bytes({0xAA}) + FloatBytes(0.5f)},
        {"2.5f", Bytes({0xA2}) + FloatBytes(2.5f)},
        {"40000.0f", Bytes({0xA2}) + FloatBytes(40000.0f)},
        {"1.5L", ""},   // the "l" suffix has no record
        {"::", Bytes({0x95})},
        {")", Bytes({0x05})},
        {"\xA1", Bytes({0xA4})},
        {"->", Bytes({0x04}) + "->" + Bytes({0x00})},
        {"^=", Bytes({0x04}) + "^=" + Bytes({0x00})},
    };
    for (const Case& c : cases) EXPECT_EQ(Written(c.text), c.bytes) << c.text;
    // The count covers the whole table, so it also shows that "1.5L" is dropped without a warning.
    ASSERT_EQ(TestCommon().warnings.size(), 2u);
    EXPECT_EQ(TestCommon().warnings[0], "Unsupported punctuation: '->'");
    EXPECT_EQ(TestCommon().warnings[1], "Unsupported punctuation: '^='");
    EXPECT_EQ(fs().lastWriteBase, "fs_savepath");

    // 31 is the largest length five bits can hold, giving 31 * 8 = 0xF8. From 32 on the length
    // field is 0 and a zero byte ends the text, the same form the empty string takes.
    std::string s31(31, 'q'), s32(32, 'q');
    EXPECT_EQ(Written("\"" + s31 + "\""), Bytes({0xF8}) + s31);
    EXPECT_EQ(Written("\"" + s32 + "\""), Bytes({0x00}) + s32 + Bytes({0x00}));

    // Swapping reverses the bytes inside a value, while the record's first byte stays as it is:
    // 200 becomes 00 C8 after an unchanged 0x42.
    EXPECT_EQ(Written("200 70000", LEXF_WRITE_TOKEN_FILE | LEXF_SWAP_TOKEN_FILE),
              Bytes({0x42, 0x00, 0xC8, 0x82, 0x00, 0x01, 0x11, 0x70}));
    // Read as an IP address, the number has no record form, so nothing is written for it.
    EXPECT_EQ(Written("10.0.0.1", LEXF_WRITE_TOKEN_FILE | LEXF_IP_ADDRESSES), "");
}

TEST_F(BinaryLexerTest, WritingNeedsTheFlagAndAWritableFile) {
    Written("a b", 0);
    EXPECT_FALSE(fs().Has("t.txtc"));

    // A token file that cannot be opened must not disturb reading: the three tokens still arrive.
    fs().refuseWrites = true;
    fs().Put("t.txt", "a b c");
    hxLexer lex("t.txt", LEXF_WRITE_TOKEN_FILE, false);
    int n = 0;
    hxToken t;
    while (lex.ReadToken(&t)) ++n;
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(fs().Has("t.txtc"));

    // A memory text never writes.
    fs().refuseWrites = false;
    hxLexer mem("a", 1, "m.txt", LEXF_WRITE_TOKEN_FILE);
    EXPECT_TRUE(mem.ReadToken(&t));
    // The one file is "t.txt" from above, so the memory text left no "m.txtc" behind.
    EXPECT_EQ(fs().files.size(), 1u);

    // Only unread-free reads are written; a held token is not written twice.
    fs().Put("u.txt", "a b");
    {
        hxLexer u("u.txt", LEXF_WRITE_TOKEN_FILE, false);
        u.ReadToken(&t);
        u.unreadToken(&t);
        u.ReadToken(&t);
        u.ReadToken(&t);
    }
    // Three reads returned a, a and b, but the second came from the held token, so there are two
    // records. 0x0B is a name of length one: 1 * 8 + 3.
    EXPECT_EQ(fs().Get("u.txtc"), Bytes({0x0B}) + "a" + Bytes({0x0B}) + "b");
}

TEST_F(BinaryLexerTest, ReaderTokens) {
    std::vector<hxToken> toks =
        ReadBack(Bytes({0x2A, 0x03, 0xA2}) + FloatBytes(2.5f) + Bytes({0x82, 0x00, 0x00, 0x00, 0x80, 0x0A, 0xC8}) +
                 Bytes({0x95, 0xA4, 0x04}) + "->" + Bytes({0x00, 0x1B}) + "abc" + Bytes({0x00}) + "long text" +
                 Bytes({0x00, 0x6A, 0x18, 0xFC, 0xA5, 0x0C}));
    // Stops the test here on a wrong count, as the checks below index the vector directly.
    ASSERT_EQ(toks.size(), 12u);
    // The file keeps the value and not its spelling, so the reader prints the text anew with six
    // decimals.
    EXPECT_EQ(toks[0], "3.000000");
    EXPECT_EQ(toks[0].subtype, 0x10282);
    EXPECT_EQ(toks[0].GetFloatValue(), 3.0);
    EXPECT_EQ(toks[0].GetIntValue(), 3);
    EXPECT_EQ(toks[1], "2.500000");
    EXPECT_EQ(toks[1].subtype, 0x10182);
    // The four bytes are 0x80000000 in a signed record. The text takes the sign, while the integer
    // and floating values are taken from the unsigned pattern.
    EXPECT_EQ(toks[2], "-2147483648");   // signed text, same 32 bits
    EXPECT_EQ(toks[2].intValue, 0x80000000u);
    EXPECT_EQ(toks[2].floatValue, 2147483648.0);
    EXPECT_EQ(toks[2].subtype, 0x10003);
    EXPECT_EQ(toks[3], "200");
    EXPECT_EQ(toks[3].subtype, 0x10043);
    EXPECT_EQ(toks[4], "::");
    EXPECT_EQ(toks[4].type, TOKEN_PUNCTUATION);
    EXPECT_EQ(toks[4].subtype, PUNCT_SCOPE);
    EXPECT_EQ(toks[5], "\xA1");
    EXPECT_EQ(toks[6], "->");
    EXPECT_EQ(toks[6].subtype, PUNCT_ARROW);
    EXPECT_EQ(toks[7], "abc");
    EXPECT_EQ(toks[7].type, TOKEN_NAME);
    EXPECT_EQ(toks[8], "long text");
    EXPECT_EQ(toks[8].type, TOKEN_STRING);
    // A string's subtype is its length, and "long text" has nine characters.
    EXPECT_EQ(toks[8].subtype, 9);
    // The bytes 18 FC are 0xFC18, which is -1000 as a signed 16-bit value. The reader accepts a
    // negative number in one record, although the writer splits off the minus.
    EXPECT_EQ(toks[9], "-1000.000000");
    EXPECT_EQ(toks[9].intValue, 0u);   // below 0 gives 0
    EXPECT_EQ(toks[10], "\xBF");
    EXPECT_EQ(toks[11], "{");
    EXPECT_EQ(toks[11].subtype, PUNCT_OPEN_BRACE);
    EXPECT_TRUE(TestCommon().errors.empty());
}

TEST_F(BinaryLexerTest, UnreadKeepsTheOffsetAndParseFloatEndsQuietly) {
    fs().Put("o.txtc", Bytes({0x1B}) + "abc" + Bytes({0x42, 0xC8, 0x00}));
    hxBinaryLexer lex("o.txt", LEXF_READ_TOKEN_FILE, false);
    ASSERT_TRUE(lex.IsLoaded());
    hxToken t;
    ASSERT_TRUE(lex.ReadToken(&t));
    ASSERT_TRUE(lex.ReadToken(&t));
    lex.unreadToken(&t);
    // There is room for one held token. The refused second unread leaves the first in place, which
    // the ParseFloat below depends on.
    EXPECT_THROW(lex.unreadToken(&t), hxTestFatalError);
    EXPECT_EQ(LastError(), "Lexer::unreadToken, unread token twice\n");
    EXPECT_EQ(lex.ParseFloat(), 200.0f);   // the held token counts even at the end
    EXPECT_TRUE(lex.EndOfFile());
    // With no token held and the file at its end, the result is 0 without a report; the single
    // error counted next is the double unread.
    EXPECT_EQ(lex.ParseFloat(), 0.0f);
    EXPECT_TRUE(TestCommon().errors.size() == 1 && TestCommon().warnings.empty());

    lex.Reset();
    ASSERT_TRUE(lex.ReadToken(&t));
    EXPECT_EQ(t, "abc");
    // This reads 200, which is a number and not a name. The token is not put back, so the next
    // read finds the end of the file.
    EXPECT_FALSE(lex.TryTokenType(TOKEN_NAME, 0, &t));   // consumed, not stepped back
    EXPECT_FALSE(lex.ReadToken(&t));
    // Token records carry neither file name nor line, so binary reading answers with fixed values
    // even though the lexer was opened as "o.txt".
    EXPECT_STREQ(lex.GetFileName(), "");
    EXPECT_EQ(lex.GetLineNum(), 1);

    // The offset after unread and re-read is where it was.
    lex.Reset();
    lex.ReadToken(&t);
    lex.ReadToken(&t);
    hxToken again;
    lex.unreadToken(&t);
    lex.ReadToken(&again);
    EXPECT_EQ(again, "200");
    lex.Reset();
    EXPECT_TRUE(lex.RequireString("abc"));
    EXPECT_THROW(lex.RequireString("x"), hxException);
    // The offset is where reading stands after the token found: four bytes for "abc" and three for
    // 200.
    EXPECT_EQ(LastError(), "Lexer: offset: 7 'expected 'x' but found '200''");
}

TEST_F(BinaryLexerTest, BrokenFilesAreRefused) {
    struct Case {
        // The cases cover values and names shorter than announced (0x2B promises five letters),
        // texts without their closing zero, the unused kinds 6 and 7, number sorts 2 and 6, size
        // code 3, and punctuation codes that match no symbol.
        std::string bytes;
        const char* message;
    } cases[] = {
        {Bytes({0x42, 0xC8}), "token file ends inside a record"},
        {Bytes({0xA2, 0x00, 0x00}), "token file ends inside a record"},
        {Bytes({0x2B}) + "abc", "token file ends inside a record"},
        {Bytes({0x00}) + "abc", "token file text runs past the end of the file"},
        {Bytes({0x04}) + "->", "token file text runs past the end of the file"},
        {Bytes({0x06}), "unknown record 0x06"},
        {Bytes({0x07}), "unknown record 0x07"},
        {Bytes({0x12, 0x01}), "unknown number record 0x12"},
        {Bytes({0x32, 0x01}), "unknown number record 0x32"},
        {Bytes({0xC2, 0x01}), "unknown number record 0xc2"},
        {Bytes({0xAC}), "unknown punctuation record 0xac"},
        {Bytes({0xFD}), "unknown punctuation record 0xfd"},
    };
    for (const Case& c : cases) {
        TestCommon().Clear();
        // The leading literal is a valid two-byte record, so the error must name offset 2, where
        // the broken record starts, and not the place where the bytes ran out.
        EXPECT_THROW(ReadBack(Bytes({0x09}) + "a" + c.bytes), hxException);
        EXPECT_EQ(LastError(), std::string("Lexer: offset: 2 '") + c.message + "'") << c.message;
    }
}

TEST_F(BinaryLexerTest, RoundTrip) {
    const char* text =
        "entity { \"classname\" \"light\" origin ( 1 -2 3.5 ) 'c' } ; a->b x >>= 2 ::name 0x1F 017 0b11 "
        "70000 4000000000 -0.5 2.25f 1e3 100000.0 \"\" \"a string that is longer than thirty-one bytes\" "
        "+= -= != == <= >= && || ++ -- [ ] # $ \\ \xA1 % ~ ! < > ? : ... .* /= %= &= |= ^= ^ , 123u 65535u";
    fs().Put("rt.txt", text);
    std::vector<hxToken> fromText;
    {
        hxLexer lex("rt.txt", LEXF_WRITE_TOKEN_FILE, false);
        hxToken t;
        while (lex.ReadToken(&t)) fromText.push_back(t);
    }
    ASSERT_TRUE(fs().Has("rt.txtc"));
    TestCVars().Set("com_binaryRead", "1");
    // The flags are 0, so the choice of the token file comes from com_binaryRead alone.
    hxBinaryLexer* bin = hxBinaryLexer::Create("rt.txt", 0, false);
    ASSERT_TRUE(bin->IsLoaded());
    std::vector<hxToken> fromFile;
    hxToken t;
    while (bin->ReadToken(&t)) fromFile.push_back(t);
    delete bin;
    // The twelve kinds of punctuation without a code are written long-form after a warning.
    EXPECT_EQ(TestCommon().warnings.size(), 12u);
    // A position of 0 from rfind means the warning starts with this text. A fallback to the text
    // file would add a warning of another form and fail here.
    for (const std::string& w : TestCommon().warnings) EXPECT_EQ(w.rfind("Unsupported punctuation: '", 0), 0u);

    ASSERT_EQ(fromFile.size(), fromText.size());
    for (size_t i = 0; i < fromText.size(); ++i) {
        hxToken& a = fromText[i];
        hxToken& b = fromFile[i];
        EXPECT_EQ(a.type, b.type) << i << " " << a.Text();
        // Numbers are compared by value because their text changes on the way: 3.5 comes back as
        // "3.500000".
        if (a.type == TOKEN_NUMBER) {
            if (a.subtype & NUMBER_INTEGER) {
                EXPECT_EQ(a.GetIntValue(), b.GetIntValue()) << a.Text();
            }
            // Fractions are stored in four bytes, so a double is only expected to survive to float
            // precision.
            EXPECT_EQ(static_cast<float>(a.GetFloatValue()), static_cast<float>(b.GetFloatValue())) << a.Text();
        } else {
            EXPECT_EQ(a, b) << i;
            EXPECT_EQ(a.Length(), b.Length());
            if (a.type == TOKEN_PUNCTUATION) {
                // A spelled-out record holds just the symbol's characters, so the reader has to
                // find the subtype from them again.
                EXPECT_EQ(a.subtype, b.subtype) << a.Text();
            }
        }
    }

    // Swapped order reads back byte-reversed on this machine: only the bytes differ.
    hxLexer::WriteBinaryFile("rt.txt");   // com_binaryRead is set: nothing done
    TestCVars().Set("com_binaryRead", "0");
    TestCVars().Set("com_BinaryWrite", "2");
    std::string before = fs().Get("rt.txtc");
    hxLexer::WriteBinaryFile("rt.txt");
    std::string swapped = fs().Get("rt.txtc");
    // Swapping only reorders bytes within values, so the size stays equal, and values such as
    // 70000 make the contents differ.
    EXPECT_EQ(swapped.size(), before.size());
    EXPECT_NE(swapped, before);
    TestCVars().Set("com_BinaryWrite", "0");
    hxLexer::WriteBinaryFile("rt.txt");   // written whatever com_BinaryWrite says
    // This also shows that writing the file in one go gives the same bytes as writing it while the
    // tokens are read.
    EXPECT_EQ(fs().Get("rt.txtc"), before);
}

// A long text with a zero byte in it (a "\0" escape) is cut at the zero, with a warning; the
// tokens after it read back as they were written.
TEST_F(BinaryLexerTest, ALongTextHoldingAZeroByteIsCutThereAndTheRestStaysInStep) {
    // The escaped backslash reaches the lexer as a \0 escape. The text is over 31 bytes and so
    // takes the zero-terminated form, where an inner zero would end the record early and the
    // remainder would be read as records.
    std::vector<hxToken> back =
        ReadBack(Written("\"before the zero\\0 and after it, well past thirty-one bytes\" next 7"));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_STREQ(back[0].Text(), "before the zero");
    EXPECT_STREQ(back[1].Text(), "next");
    EXPECT_EQ(back[2].GetIntValue(), 7);
    EXPECT_FALSE(TestCommon().warnings.empty());
}

TEST_F(BinaryLexerTest, ModesAndFallback) {
    fs().Put("m.txt", "a 1");
    TestCVars().Set("com_binaryRead", "1");
    EXPECT_EQ(hxBinaryLexer::ReadModeFlags(), LEXF_READ_TOKEN_FILE);
    TestCVars().Set("com_binaryWrite", "1");
    EXPECT_EQ(hxBinaryLexer::WriteModeFlags(), LEXF_WRITE_TOKEN_FILE);
    TestCVars().Set("com_binaryWrite", "2");
    EXPECT_EQ(hxBinaryLexer::WriteModeFlags(), LEXF_WRITE_TOKEN_FILE | LEXF_SWAP_TOKEN_FILE);
    TestCVars().Set("com_binaryWrite", "1");

    // No token file: the text is read, written as it goes, with one warning.
    hxBinaryLexer* lex = hxBinaryLexer::Create("m.txt", 0, false);
    ASSERT_TRUE(lex->IsLoaded());
    hxToken t;
    ASSERT_TRUE(lex->ReadToken(&t));
    EXPECT_EQ(t, "a");
    EXPECT_EQ(lex->GetLineNum(), 1);
    // The real name and line come from the text lexer; a binary read would give an empty name.
    EXPECT_STREQ(lex->GetFileName(), "m.txt");
    ASSERT_TRUE(lex->ReadToken(&t));
    EXPECT_FALSE(lex->ReadToken(&t));
    delete lex;
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    // Warned through the text lexer it now owns.
    EXPECT_EQ(TestCommon().warnings[0], "file m.txt, line 1: m.txtc not found, loading ascii version");
    EXPECT_EQ(fs().Get("m.txtc"), Bytes({0x0B}) + "a" + Bytes({0x02, 0x01}));

    // Next time the token file is there.
    TestCommon().Clear();
    // Clearing the common object leaves the variables set, so this is still read mode, and the
    // lack of a warning shows the token file was used.
    lex = hxBinaryLexer::Create("m.txt", 0, false);
    ASSERT_TRUE(lex->ReadToken(&t));
    EXPECT_EQ(t, "a");
    EXPECT_TRUE(TestCommon().warnings.empty());
    delete lex;

    // Neither token file nor text: false, nothing reported.
    hxBinaryLexer none(LEXF_READ_TOKEN_FILE);
    EXPECT_FALSE(none.LoadFile("nothing.txt"));
    EXPECT_FALSE(none.IsLoaded());
    EXPECT_TRUE(TestCommon().warnings.empty() && TestCommon().errors.empty());
    // Asked to read with no source: refused with a message, not a crash.
    EXPECT_THROW(none.ReadToken(&t), hxException);
    EXPECT_EQ(LastError(), "hxBinaryLexer::ReadToken: no file loaded");

    // A memory text in read mode is read as text, not "loaded" as nothing.
    hxBinaryLexer mem("x y", 3, "mem", LEXF_READ_TOKEN_FILE);
    EXPECT_TRUE(mem.IsLoaded());
    ASSERT_TRUE(mem.ReadToken(&t));
    EXPECT_EQ(t, "x");
    hxBinaryLexer later(LEXF_READ_TOKEN_FILE);
    // Loading from memory follows the same rule as the constructor: read mode has no token file to
    // look for, so the text itself is used.
    EXPECT_TRUE(later.LoadMemory("z", 1, "mem"));
    ASSERT_TRUE(later.ReadToken(&t));
    EXPECT_EQ(t, "z");

    // Without read mode every operation forwards to the text lexer.
    TestCVars().Clear();
    hxBinaryLexer* text = hxBinaryLexer::Create("{ a\nb } ( 1 2 )", 15, "fw", 0);
    hxStr s;
    // The section is rebuilt from tokens and not copied: a space follows each token except the
    // opening brace, and the line break becomes "\r\n".
    EXPECT_STREQ(text->ParseBracedSection(s), "{a \r\nb } ");
    float v[2];
    EXPECT_TRUE(text->ParseFloatArray(2, v));
    EXPECT_EQ(v[1], 2.0f);
    EXPECT_THROW(text->Error("bad %d", 7), hxException);
    EXPECT_EQ(LastError(), "file fw, line 2: bad 7");
    delete text;
}
