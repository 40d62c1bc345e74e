// Declaration text: the static Huffman code and the guide templates that expand into text.
#include "tests/framework/decl/DeclFixture.h"

#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclHuffman.h"
#include "framework/decl/DeclTable.h"

#include "baselib/text/Lexer.h"

#include <cstring>
#include <random>

namespace {

// Packs the text, unpacks it again and returns the result, checking on the way that the decoder
// used up exactly the bytes the packer reported. The packed buffer is one byte larger than the
// bound, so it is not empty even for an empty text.
std::string RoundTrip(const std::string& text, int* packedSize = nullptr) {
    std::vector<uint8_t> packed(static_cast<size_t>(HuffmanCompressedBound(static_cast<int>(text.size()))) + 1);
    const int size = HuffmanCompress(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()),
                                     packed.data(), static_cast<int>(packed.size()));
    if (packedSize != nullptr) *packedSize = size;
    // The spare last byte starts as 'x', so the terminator check below passes only if the decoder
    // itself writes a zero after the text.
    std::vector<char> out(text.size() + 1, 'x');
    const int used = HuffmanDecompress(out.data(), static_cast<int>(text.size()), packed.data(), size);
    EXPECT_EQ(used, size);
    EXPECT_EQ(out[text.size()], '\0');
    // The length is passed because the text may hold zero bytes; a string built from the pointer
    // alone would stop at the first one.
    return std::string(out.data(), text.size());
}

}  // namespace

TEST(DeclHuffmanTest, AnyBytesRoundTrip) {
    HuffmanBuildTree();
    std::string all;
    // One of each byte value, so each symbol of the code is packed and unpacked at least once.
    for (int i = 0; i < 256; i++) all.push_back(static_cast<char>(i));
    // Without the length 4 the literal would end at its first zero and add nothing.
    all += std::string("\0\xff\0\xff", 4);
    EXPECT_EQ(RoundTrip(all), all);

    // The fixed seed gives the same bytes on each run. 31 and 33 lie on either side of 32, and 1
    // is the shortest text that is not empty.
    std::mt19937 random(7);
    for (int n : {1, 2, 31, 33, 1000}) {
        std::string bytes;
        for (int i = 0; i < n; i++) bytes.push_back(static_cast<char>(random() & 0xFF));
        EXPECT_EQ(RoundTrip(bytes), bytes);
    }

    // Starting at -1 shows that the 0 checked below was really written.
    int size = -1;
    EXPECT_EQ(RoundTrip("", &size), "");
    EXPECT_EQ(size, 0);
}

TEST(DeclHuffmanTest, TypicalTextShrinksRareBytesGrow) {
    HuffmanBuildTree();
    const std::string text = "table sinTable\n{\n\tsnap\n\t{ 0, 0.5, 1, 0.5 }\n}\n\"inherit\"\t\"monster_base\"\n";
    int size = 0;
    EXPECT_EQ(RoundTrip(text, &size), text);
    // The text has 70 characters and 70 * 3 / 4 is 52 in whole numbers, so the packed form may
    // take 51 bytes at most.
    EXPECT_LT(size, static_cast<int>(text.size()) * 3 / 4);

    // At 8 bits a code, 64 equal bytes would pack into exactly 64 bytes. A larger result means
    // that this byte's code is longer than 8 bits.
    const std::string rare(64, '\x01');
    EXPECT_EQ(RoundTrip(rare, &size), rare);
    EXPECT_GT(size, static_cast<int>(rare.size()));
    EXPECT_GT(HuffmanMaxCodeLength(), 8);
    // The bound takes each byte at the longest code, rounded up to whole bytes. A longest code of
    // 9 bits would give (9 + 7) / 8 = 2 bytes each, so 20 for 10 bytes.
    EXPECT_EQ(HuffmanCompressedBound(10), 10 * ((HuffmanMaxCodeLength() + 7) / 8));
}

TEST_F(DeclManagerTest, GuidesExpandWithTheirArguments) {
    fs().Put("guides/a.guide",
             "guide pair( a, b ) { { a, b, cab } }\n"
             "GUIDE chain( x, y ) { { x } }\n"
             "guide pair( q ) { { 9 } }\n"
             "inlineGuide rows( r ) {\n\tr, r\n}\n"
             "guide none() { { 1 } }\n");
    dm.Init();
    // The four are pair, chain, rows and none. The second pair is dropped as a duplicate, the
    // upper-case keyword is accepted, and none counts in spite of its warning.
    EXPECT_EQ(dm.NumGuides(), 4);
    EXPECT_TRUE(AnyContains(warnings(), "Guide name 'none' only contains 0 commas for 0 args, expecting -1! Typo?"));
    EXPECT_NE(printed().find("Guide file 'guides/a.guide' contains duplicate guide 'pair'"), std::string::npos);
    EXPECT_NE(printed().find("Loading guides.... "), std::string::npos);
    EXPECT_NE(printed().find("4 loaded\n"), std::string::npos);

    auto expand = [&](const char* call) {
        hxLexer src(DECL_LEXER_FLAGS);
        src.LoadMemory(call, static_cast<int>(std::strlen(call)), "test", 1);
        // The old content shows that ExpandGuide replaces the output even when it fails: the
        // failing calls below expect an empty string.
        hxStr out("stale");
        const bool found = dm.ExpandGuide("decl", src, out);
        return std::make_pair(found, std::string(out.Text()));
    };
    // Plain substrings, "cab" included.
    EXPECT_EQ(expand("pair( 1, 2 )"), std::make_pair(true, std::string("{ { 1, 2, c12 } }")));
    // A value holding a later parameter's name is replaced again.
    EXPECT_EQ(expand("chain( y, 5 )"), std::make_pair(true, std::string("{ { 5 } }")));
    // With too few arguments the guide still counts as found but the text is empty, so the return
    // value alone does not tell that an expansion worked.
    EXPECT_EQ(expand("pair( 1 )"), std::make_pair(true, std::string()));
    EXPECT_EQ(expand("missing( 1 )"), std::make_pair(false, std::string()));
    EXPECT_TRUE(AnyContains(warnings(), "Guide name 'missing' not found in 'decl'"));

    hxStr text = "{ { 0, inlineGuide rows( 7 ) } }";
    EXPECT_TRUE(dm.ExpandInlineGuides("decl", text));
    // The call is replaced where it stands and the text around it is kept. The line break and tab
    // come from the body of rows.
    EXPECT_STREQ(text.Text(), "{ { 0,\n\t7, 7 } }");
    hxStr unknown = "{ inlineGuide nope( 1 ) }";
    EXPECT_FALSE(dm.ExpandInlineGuides("decl", unknown));
    // When a guide is unknown the text is left as it was, not cut or half expanded.
    EXPECT_STREQ(unknown.Text(), "{ inlineGuide nope( 1 ) }");
}

TEST_F(DeclManagerTest, GuideEntriesInDeclarationFiles) {
    fs().Put("guides/t.guide", "guide ramp( lo, hi ) { { lo, hi } }\ninlineGuide half( v ) { v, v }\n");
    fs().Put("tables/t.tbl",
             "guide table up ramp( 1, 3 )\n"
             "table mixed { { 0, inlineGuide half( 2 ) } }\n");
    dm.Init();
    dm.RegisterDeclFolder("tables", ".tbl", DECL_TABLE, false, false);
    const hxDeclTable* up = dm.FindTable("up");
    // The entry expands to { { 1, 3 } }. Two written numbers give three stored values, and by the
    // same rule the 0, 2, 2 of mixed give four.
    ASSERT_EQ(up->Values().Num(), 3);
    EXPECT_FLOAT_EQ(up->Values()[1], 3.0f);
    const hxDeclTable* mixed = dm.FindTable("mixed");
    EXPECT_EQ(mixed->GetState(), DECL_STATE_PARSED);
    ASSERT_EQ(mixed->Values().Num(), 4);
    EXPECT_FLOAT_EQ(mixed->Values()[2], 2.0f);
}

TEST_F(DeclManagerTest, TextsArePackedAndGivenBackTerminated) {
    fs().Put("tables/t.tbl", "table a {\n\t{ 0, 1 }\n}\n");
    dm.Init();
    dm.RegisterDeclFolder("tables", ".tbl", DECL_TABLE, false, false);
    hxDecl* a = dm.FindType(DECL_TABLE, "a");
    // The kept text runs from the opening to the closing brace; the type and name before it are
    // not part of it.
    const std::string expected = "{\n\t{ 0, 1 }\n}";
    ASSERT_EQ(a->GetTextLength(), static_cast<int>(expected.size()));
    // Filled with 'x', so a missing terminator would show up as extra characters in the comparison
    // below.
    std::vector<char> buffer(expected.size() + 2, 'x');
    a->GetText(buffer.data());
    EXPECT_EQ(std::string(buffer.data()), expected);
    EXPECT_GT(a->base->GetCompressedLength(), 0);
    EXPECT_LT(a->base->GetCompressedLength(), a->GetTextLength());
}
