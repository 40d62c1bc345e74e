// The dictionary's braced text form, its file form and its buffer form, including damaged input.
#include "baselib/containers/Dict.h"
#include "baselib/text/Parser.h"
#include "framework/files/FileSystem.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies the pairs in index order, so an EXPECT_EQ on the result checks order and key spelling as
// well as content.
Pairs PairsOf(const hxDict& d) {
    Pairs p;
    for (int i = 0; i < d.Count(); i++) {
        p.emplace_back(d.PairAt(i)->Key().Text(), d.PairAt(i)->Value().Text());
    }
    return p;
}

// Searches all warnings gathered since the last Clear() for a substring. A test that provokes the
// same message twice must clear in between, or the earlier one will satisfy the check.
bool Warned(const std::string& part) {
    for (const std::string& w : TestCommon().warnings) {
        if (w.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Two pairs in 12 bytes: a four-byte count with the low byte first, then "a", "1", "bb" and an
// empty value that is just its zero (4 + 2 + 2 + 3 + 1). The length is passed explicitly because a
// plain C string would end at the first zero. The literal is split because "\x00a" would be read
// as one longer hex escape.
const std::string kImage("\x02\x00\x00\x00" "a\0" "1\0" "bb\0" "\0", 12);

class DictTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestCommon().Clear();
        TestFileSystem().Clear();
    }
    // Every test must close what it opens, even when the dictionary throws halfway through a read
    // or write.
    void TearDown() override { EXPECT_EQ(TestFileSystem().openFiles, 0); }

    // Dictionary texts are read without string joining: every quoted text is a key or a value.
    static constexpr int kFlags = LEXF_NO_STRING_JOINING | LEXF_ERRORS_AS_WARNINGS;

    // Each call builds its own parser, so text after the first block is dropped with it. The name
    // "dict.txt" shows up in the messages that the tests search for.
    static bool ParseText(hxDict& d, const std::string& text, int flags = kFlags) {
        hxParser parser(flags);
        EXPECT_TRUE(parser.loadMemory(text.c_str(), static_cast<int>(text.size()), "dict.txt"));
        return d.Parse(parser);
    }

    // A throw from WriteToFileHandle would skip CloseFile here, so a test that expects a failing
    // write opens and closes its own file.
    static std::string WriteFile(const hxDict& d) {
        hxFile* f = TestFileSystem().OpenFileWrite("d.bin", "fs_savepath", false);
        d.WriteToFileHandle(f);
        TestFileSystem().CloseFile(f);
        return TestFileSystem().Get("d.bin");
    }

    static void ReadFile(hxDict& d, const std::string& bytes) {
        TestFileSystem().Put("r.bin", bytes);
        hxFile* f = TestFileSystem().OpenFileRead("r.bin", true, nullptr);
        ASSERT_NE(f, nullptr);
        // Closes the file before passing the exception on, so that EXPECT_THROW still sees it and
        // the open count in TearDown stays zero.
        try {
            d.ReadFromFileHandle(f);
        } catch (...) {
            TestFileSystem().CloseFile(f);
            throw;
        }
        TestFileSystem().CloseFile(f);
    }

    static void ReadBuffer(hxDict& d, const std::string& bytes) {
        // An exactly sized heap block, so that any read past it is caught.
        std::vector<uint8_t> block(bytes.begin(), bytes.end());
        // Empty input is passed as a null pointer with size 0, since data() of an empty vector
        // need not be null.
        d.ReadFromBuffer(block.empty() ? nullptr : block.data(), static_cast<int>(block.size()));
    }
};

TEST_F(DictTextTest, ParsesBracedBlocks) {
    hxDict d;
    EXPECT_TRUE(ParseText(d, "{ \"a\" \"1\" \"b\" \"2\" }"));
    EXPECT_EQ(PairsOf(d), (Pairs{{"a", "1"}, {"b", "2"}}));

    // Keys match regardless of case. The second "A" replaces the value but keeps the spelling "a",
    // and the duplicate makes Parse return false although the whole block was read.
    hxDict e;
    EXPECT_FALSE(ParseText(e, "{ \"a\" \"1\"\n \"A\" \"2\" }"));
    EXPECT_EQ(PairsOf(e), (Pairs{{"a", "2"}}));
    EXPECT_TRUE(Warned("dict.txt, line 2: 'A' already defined"));

    // Parse adds to what the dictionary already holds. Unquoted numbers and names are accepted as
    // values, and a replaced key keeps its place at the front.
    hxDict f;
    f.Set("keep", "x");
    EXPECT_TRUE(ParseText(f, "{ \"n\" 5 \"w\" name }"));
    EXPECT_FALSE(ParseText(f, "{ \"KEEP\" \"y\" }")); // already present before this block
    EXPECT_EQ(PairsOf(f), (Pairs{{"keep", "y"}, {"n", "5"}, {"w", "name"}}));

    // An unquoted key is only warned about: the pair is still stored and the result is still true,
    // unlike for a duplicate key.
    TestCommon().Clear();
    hxDict g;
    EXPECT_TRUE(ParseText(g, "{ bare \"1\" }"));
    EXPECT_TRUE(Warned("Expected quoted string, but found 'bare'"));
    EXPECT_EQ(PairsOf(g), (Pairs{{"bare", "1"}}));

    hxDict h;
    h.Set("x", "1");
    EXPECT_TRUE(ParseText(h, "{ }"));
    EXPECT_TRUE(ParseText(h, "{ } { \"y\" \"2\" }") ); // first block only
    EXPECT_EQ(PairsOf(h), (Pairs{{"x", "1"}}));
    // Parse stops after the closing brace, so a parser that is kept alive yields the next block on
    // the next call.
    hxParser two(LEXF_NO_STRING_JOINING);
    const char* blocks = "{ \"p\" \"1\" } { \"q\" \"2\" }";
    ASSERT_TRUE(two.loadMemory(blocks, static_cast<int>(strlen(blocks)), "two"));
    EXPECT_TRUE(h.Parse(two));
    EXPECT_TRUE(h.Parse(two));
    EXPECT_EQ(PairsOf(h), (Pairs{{"x", "1"}, {"p", "1"}, {"q", "2"}}));

    // The parser expands the define before the dictionary sees the token. An empty quoted value
    // still makes a pair.
    hxDict defs;
    EXPECT_TRUE(ParseText(defs, "#define V \"7\"\n{ \"v\" V \"e\" \"\" }"));
    EXPECT_EQ(PairsOf(defs), (Pairs{{"v", "7"}, {"e", ""}}));
}

// A block that ends early returns false; the pairs read before the end stay.
TEST_F(DictTextTest, MalformedTextKeepsPairsReadBeforeTheEnd) {
    // A key without a value is dropped, while a complete pair stays even if the closing brace is
    // missing. In the last row there is no opening brace, so neither text becomes a pair.
    const struct {
        const char* text;
        Pairs expected;
    } cases[] = {
        {"{ \"a\" \"1\" \"b\"", {{"old", "v"}, {"a", "1"}}},
        {"{ \"a\" \"1\" \"b\" \"2\"", {{"old", "v"}, {"a", "1"}, {"b", "2"}}},
        {"{ \"a\"", {{"old", "v"}}},
        {"{", {{"old", "v"}}},
        {"", {{"old", "v"}}},
        {"\"a\" \"1\"", {{"old", "v"}}},
    };
    for (const auto& c : cases) {
        TestCommon().Clear();
        hxDict d;
        d.Set("old", "v");
        EXPECT_FALSE(ParseText(d, c.text)) << c.text;
        EXPECT_EQ(PairsOf(d), c.expected) << c.text;
        EXPECT_TRUE(Warned("Unexpected end of file")) << c.text;
    }
    // With fatal errors the parse ends at once; what was set before stays.
    TestCommon().Clear();
    hxDict d;
    // Leaving out LEXF_ERRORS_AS_WARNINGS turns the missing value of "b" into an exception. Pairs
    // are stored as they are read and not rolled back, so "a" remains.
    EXPECT_THROW(ParseText(d, "{ \"a\" \"1\" \"b\"", LEXF_NO_STRING_JOINING), hxException);
    EXPECT_EQ(PairsOf(d), (Pairs{{"a", "1"}}));
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_NE(TestCommon().errors[0].find("dict.txt, line 1: Unexpected end of file"), std::string::npos);
}

TEST_F(DictTextTest, FileFormRoundTrips) {
    hxDict d;
    d.Set("a", "1");
    d.Set("bb", "");
    EXPECT_EQ(WriteFile(d), kImage);

    // Reading the file form replaces the old content, so "other" is gone, whereas Parse would have
    // kept it.
    hxDict r;
    r.Set("other", "pair");
    ReadFile(r, kImage);
    EXPECT_EQ(PairsOf(r), (Pairs{{"a", "1"}, {"bb", ""}}));

    // A bigger dictionary with texts of every length up to the limit.
    hxDict big;
    // Value i has i * 3 characters, from 0 up to 897 for the last key. The modulo keeps lengths at
    // 1022 or less, the longest text the writer takes, even if the loop count grows.
    for (int i = 0; i < 300; i++) {
        big.Set(("k" + std::to_string(i)).c_str(), std::string(i * 3 % 1023, static_cast<char>('a' + i % 26)).c_str());
    }
    std::string bytes = WriteFile(big);
    hxDict back;
    ReadFile(back, bytes);
    EXPECT_EQ(PairsOf(back), PairsOf(big));
    EXPECT_EQ(back.Checksum(), big.Checksum());
}

TEST_F(DictTextTest, FileFormLimits) {
    hxDict ok;
    // 1022 characters is the longest text that can be written: 4 bytes of count, 2 for "k" and its
    // zero, 1023 for the value and its zero.
    ok.Set("k", std::string(1022, 'x').c_str());
    std::string bytes = WriteFile(ok);
    EXPECT_EQ(bytes.size(), 4u + 2u + 1023u);

    // The writer checks each string as it reaches it, so the count of 2 and the first pair are
    // already in the file when the 1023-character key throws.
    hxDict bad;
    bad.Set("first", "1");
    bad.Set(std::string(1023, 'y').c_str(), "v");
    hxFile* f = TestFileSystem().OpenFileWrite("bad.bin", "fs_savepath", false);
    EXPECT_THROW(bad.WriteToFileHandle(f), hxException);
    TestFileSystem().CloseFile(f);
    EXPECT_EQ(TestFileSystem().Get("bad.bin"), std::string("\x02\x00\x00\x00" "first\0" "1\0", 12));
    EXPECT_EQ(TestCommon().errors.back(), "hxDict::WriteToFileHandle: bad string");

    // A reader takes 1023 bytes before the zero, not 1024.
    std::string accept = std::string("\x01\x00\x00\x00", 4) + std::string(1023, 'k') + '\0' + "v" + '\0';
    hxDict r;
    ReadFile(r, accept);
    EXPECT_EQ(r.Count(), 1);
    std::string refuse = std::string("\x02\x00\x00\x00", 4) + "a" + '\0' + "1" + '\0' + std::string(1024, 'k') + '\0' + '\0';
    hxDict s;
    EXPECT_THROW(ReadFile(s, refuse), hxException);
    EXPECT_EQ(PairsOf(s), (Pairs{{"a", "1"}})); // the pair before the bad string was set
    EXPECT_EQ(TestCommon().errors.back(), "hxDict::ReadFromFileHandle: bad string");
}

// Every cut of the file form before its end is refused whole; no read goes past the file.
TEST_F(DictTextTest, TruncatedFilesAreRefused) {
    // Truncation empties the dictionary without throwing, and "old" goes too. Even the cut at 11,
    // which lacks only the zero of the last value, keeps nothing.
    for (size_t cut = 0; cut < kImage.size(); cut++) {
        hxDict d;
        d.Set("old", "v");
        ReadFile(d, kImage.substr(0, cut));
        EXPECT_EQ(d.Count(), 0) << cut;
    }
    // The count is 0x7FFFFFFF but only one pair follows, so even that complete pair is refused.
    // The next count has all bits set and reads as -1.
    hxDict huge;
    ReadFile(huge, std::string("\xff\xff\xff\x7f" "a\0b\0", 8));
    EXPECT_EQ(huge.Count(), 0);
    hxDict negative;
    ReadFile(negative, std::string("\xff\xff\xff\xff" "a\0b\0", 8));
    EXPECT_EQ(negative.Count(), 0);
}

TEST_F(DictTextTest, BufferForm) {
    hxDict d;
    d.Set("a", "1");
    d.Set("bb", "");
    // A null buffer only measures: the result is the number of bytes that would be written within
    // the given size.
    EXPECT_EQ(d.WriteToBuffer(nullptr, 100), 12);
    std::vector<uint8_t> buf(12, 0xEE);
    EXPECT_EQ(d.WriteToBuffer(buf.data(), 12), 12);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), kImage);

    // Only whole texts are written. Eight bytes hold the count and the first pair; eleven also
    // hold "bb" with its zero but not its value. With size 5 only the count fits, as "a" needs two
    // bytes, and with size 3 not even that.
    std::vector<uint8_t> small(8, 0xEE);
    EXPECT_EQ(d.WriteToBuffer(small.data(), 8), 8);
    EXPECT_EQ(std::string(small.begin(), small.end()), kImage.substr(0, 8)); // count still 2
    std::vector<uint8_t> keyOnly(11, 0xEE);
    EXPECT_EQ(d.WriteToBuffer(keyOnly.data(), 11), 11);
    EXPECT_EQ(d.WriteToBuffer(nullptr, 5), 4);
    EXPECT_EQ(d.WriteToBuffer(nullptr, 3), 0);
    hxDict empty;
    EXPECT_EQ(empty.WriteToBuffer(nullptr, 4), 4);

    // What WriteToBuffer wrote, read with the size it returned, gives its whole pairs.
    hxDict r;
    r.Set("other", "x");
    ReadBuffer(r, kImage);
    EXPECT_EQ(PairsOf(r), (Pairs{{"a", "1"}, {"bb", ""}}));
    ReadBuffer(r, std::string(small.begin(), small.end()));
    EXPECT_EQ(PairsOf(r), (Pairs{{"a", "1"}}));
    ReadBuffer(r, std::string(keyOnly.begin(), keyOnly.end()));
    EXPECT_EQ(PairsOf(r), (Pairs{{"a", "1"}}));
}

// Cuts between texts keep the whole pairs before them; a cut inside a text refuses everything.
TEST_F(DictTextTest, TruncatedBuffers) {
    // Indexed by the cut position, with 99 marking a cut inside a text. Cut 8 ends right after "1"
    // and keeps one pair; cuts 9 and 10 fall inside "bb" and lose that pair too; cut 11 ends after
    // the key "bb" and keeps one again.
    const size_t whole[] = {0, 0, 0, 0, 0, 99, 0, 99, 1, 99, 99, 1, 2};
    for (size_t cut = 0; cut <= kImage.size(); cut++) {
        hxDict d;
        d.Set("old", "v");
        ReadBuffer(d, kImage.substr(0, cut));
        size_t expected = whole[cut] == 99 ? 0 : whole[cut];
        EXPECT_EQ(static_cast<size_t>(d.Count()), expected) << cut;
    }
    hxDict unterminated;
    ReadBuffer(unterminated, std::string("\x01\x00\x00\x00" "key\0value", 13));
    EXPECT_EQ(unterminated.Count(), 0);
    hxDict negative;
    ReadBuffer(negative, std::string("\xff\xff\xff\xff" "a\0b\0", 8));
    EXPECT_EQ(negative.Count(), 0);
    // A pair with an empty key is skipped and reading goes on with the next one. The length 12
    // includes the literal's own closing zero, which adds no pair.
    hxDict emptyKey;
    ReadBuffer(emptyKey, std::string("\x02\x00\x00\x00" "\0" "x\0" "k\0" "v\0", 12));
    EXPECT_EQ(PairsOf(emptyKey), (Pairs{{"k", "v"}}));
}

} // namespace
