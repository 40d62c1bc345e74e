// The render-mesh vertex format: the layout derived from its counts and types, the text form
// read and written, the comparisons and the GL array binding.
#include "renderer/model/VertexLayout.h"

#include "baselib/Exception.h"
#include "baselib/text/Lexer.h"
#include "framework/files/File.h"
#include "tests/support/RecordingGL.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Parse has to run before the extra ReadToken, since both take from the same lexer. The token is
// read whether or not Parse succeeded, and next keeps its old value when the text has run out.
bool ParseText(wzVertexLayout& layout, const std::string& text, std::string* next = nullptr) {
    hxLexer lexer(text.c_str(), static_cast<int32_t>(text.size()), "format", 0);
    const bool ok = layout.Parse(lexer);
    hxToken token;
    if (next != nullptr && lexer.ReadToken(&token)) *next = token.Text();
    return ok;
}

// Builds the string from the pointer and the length, so it does not rely on a terminating zero
// after the written bytes.
std::string WriteText(const wzVertexLayout& layout) {
    hxFile_Memory file("out");
    layout.Write(&file);
    return std::string(file.GetDataPtr(), static_cast<size_t>(file.Length()));
}

// Returns the last recorded error once Parse throws. An empty result means that nothing was
// thrown, or that something was thrown with no error recorded; the bool from ParseText is dropped,
// so a plain false also comes back as empty.
std::string ParseError(const std::string& text) {
    // Messages pile up in TestCommon across cases. Without the clear, a throw that recorded
    // nothing would return the message of an earlier case.
    TestCommon().Clear();
    wzVertexLayout layout;
    try {
        ParseText(layout, text);
    } catch (const hxException&) {
        return TestCommon().errors.empty() ? "" : TestCommon().errors.back();
    }
    return "";
}

}  // namespace

TEST(VertexLayoutTest, PositionPackedNormalAndTexCoordLayOutAsSixWords) {
    wzVertexLayout layout;
    ASSERT_TRUE(ParseText(layout, "{ Position 3 Normal Dec_10_10_10N TexCoord 2 0 }"));
    // Three floats take 12 bytes, the packed normal 4 and two floats 8: 12 + 4 + 8 = 24 bytes, or
    // six words of four bytes.
    EXPECT_EQ(layout.vertexSize, 24);
    EXPECT_EQ(layout.wordCount, 6);
    EXPECT_EQ(layout.componentOffsets[wzComponent::Position], 0);
    EXPECT_EQ(layout.componentOffsets[wzComponent::Normal], 12);
    EXPECT_EQ(layout.componentOffsets[wzComponent::TexCoord], 16);
    const std::vector<int> codes(layout.wordCodes, layout.wordCodes + layout.wordCount);
    // There is one code per word, in offset order. The normal starts at byte 12, so its code is at
    // index 12 / 4 = 3, between three words of position and two of texture coordinate.
    EXPECT_EQ(codes, (std::vector<int>{0x80, 0x80, 0x80, 0x41, 0x80, 0x80}));
    EXPECT_EQ(layout.arrayMask, (1u << 0) | (1u << 1) | (1u << 24));
    EXPECT_EQ(layout.componentTypes[wzComponent::Normal], wzComponentType::Dec_10_10_10N);
    // No blend weights were given, and the count is still 1, not 0.
    EXPECT_EQ(layout.TransformCount(), 1);
}

TEST(VertexLayoutTest, BlendCountsAcceptedAndRefused) {
    struct Case {
        const char* text;
        int weights, transforms;
        const char* error;
    };
    // A null error marks a row that must parse. Zero transforms are accepted and reported as 1,
    // while 5 is refused. "Bogus" is no type name, so it is taken as the next keyword and fails
    // there; the last row ends before its closing brace.
    const Case cases[] = {
        {"{ BlendWeight 3 4 }", 3, 4, nullptr},
        {"{ BlendWeight 2 0 }", 2, 1, nullptr},
        {"{ BlendWeight 3 5 }", 0, 0, "unsupported number of blend transforms"},
        {"{ BlendWeight 5 1 }", 0, 0, "unsupported number of blend weights"},
        {"{ Position 5 }", 0, 0, "unsupported position dimension"},
        {"{ TexCoord 5 0 }", 0, 0, "unsupported texture coordinate dimension"},
        {"{ TexCoord 2 7 }", 0, 0, "unsupported texture coordinate set"},
        {"{ Normal Bogus }", 0, 0, "Expected vertex format keyword"},
        {"{ Normal", 0, 0, "Unexpected end-of-token stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.error == nullptr) {
            wzVertexLayout layout;
            ASSERT_TRUE(ParseText(layout, c.text));
            EXPECT_EQ(layout.WeightCount(), c.weights);
            EXPECT_EQ(layout.TransformCount(), c.transforms);
        } else {
            // Looks for the message as a substring, so whatever else the error text holds does not
            // matter. The second ParseError call runs just when the check fails, to print the
            // whole text.
            EXPECT_NE(ParseError(c.text).find(c.error), std::string::npos) << ParseError(c.text);
        }
    }
}

TEST(VertexLayoutTest, EmptyBracesGiveNoComponentsAndOneTransform) {
    wzVertexLayout layout;
    ASSERT_TRUE(ParseText(layout, "{ }"));
    EXPECT_TRUE(layout.IsEmpty());
    EXPECT_EQ(layout.vertexSize, 0);
    EXPECT_EQ(layout.TransformCount(), 1);
}

TEST(VertexLayoutTest, UnknownTypeNameIsGivenBackToTheNextRead) {
    wzVertexLayout layout;
    std::string next;
    // After Normal the parser looks for a type name and meets the closing brace instead. The brace
    // must go back to the lexer to end the format; if it were lost, "after" would be read as a
    // component keyword.
    ASSERT_TRUE(ParseText(layout, "{ Normal } after", &next));
    EXPECT_EQ(layout.componentTypes[wzComponent::Normal], wzComponentType::Float);
    EXPECT_EQ(next, "after");
    // A type name is matched without regard to case.
    ASSERT_TRUE(ParseText(layout, "{ Normal shortn }"));
    // The layout still held Float from the first text, so this also shows that a second Parse
    // replaces the earlier types.
    EXPECT_EQ(layout.componentTypes[wzComponent::Normal], wzComponentType::ShortN);
}

// The signed packed types read under their "DEC_" names in any case; a name is only tried
// among those of its first letter.
TEST(VertexLayoutTest, TypeNamesReadByTheirFirstLetter) {
    struct Case {
        const char* text;
        uint8_t type;
    };
    const Case cases[] = {
        {"{ Normal DEC_10_10_10N }", wzComponentType::Dec_10_10_10N},
        {"{ Normal dec_11_11_10 }", wzComponentType::Dec_11_11_10},
        {"{ Normal Dec_10_11_11N }", wzComponentType::Dec_10_11_11N},
        {"{ Normal udec_10_10_10 }", wzComponentType::UDec_10_10_10},
        {"{ Normal COLOR }", wzComponentType::Color},
        {"{ Normal float16 }", wzComponentType::Float16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh layout for each row keeps a type left by the row before from making a failed
        // match look right.
        wzVertexLayout layout;
        ASSERT_TRUE(ParseText(layout, c.text));
        EXPECT_EQ(layout.componentTypes[wzComponent::Normal], c.type);
    }
}

TEST(VertexLayoutTest, WordCountsFollowThePerWordPacking) {
    struct Case {
        const char* text;
        int size;
    };
    // A normal has three values. Two shorts fit one word, so three round up to 2 words or 8 bytes;
    // bytes take a word each, giving 12. The last row adds 16 for four floats, 8 for two and 12
    // for three: 36.
    const Case cases[] = {
        {"{ Normal ShortN }", 8},          // x y in one word, z in the next
        {"{ Normal Short }", 8},
        {"{ Normal Float16 }", 8},
        {"{ Normal UDec_11_11_10N }", 4},
        {"{ Normal UByte }", 12},          // one word per value in the byte types
        {"{ BlendIndex }", 4},
        {"{ DiffuseColor SpecularColor }", 8},
        {"{ Position 4 TexCoord 2 0 TexCoord 3 6 }", 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        wzVertexLayout layout;
        ASSERT_TRUE(ParseText(layout, c.text));
        EXPECT_EQ(layout.vertexSize, c.size);
        // Holds for these rows because none has a swizzled position, whose bytes are counted in
        // vertexSize but not in wordCount.
        EXPECT_EQ(layout.wordCount * 4, c.size);
    }
}

TEST(VertexLayoutTest, SwizzledPositionTakesTwelveBytesWithoutWordsOrMask) {
    wzVertexLayout layout;
    ASSERT_TRUE(ParseText(layout, "{ PositionSwizzled Normal }"));
    EXPECT_EQ(layout.componentOffsets[wzComponent::Normal], 12);
    EXPECT_EQ(layout.vertexSize, 24);
    // The three words belong to the normal alone. Here vertexSize / 4 is 6, so code that walks
    // wordCodes must not take the word count from the vertex size.
    EXPECT_EQ(layout.wordCount, 3);
    EXPECT_EQ(layout.arrayMask & 1u, 0u);

    // The recorder has to exist before BindArrays, or the GL calls would not be captured.
    hxRecordingGLScope gl;
    layout.BindArrays(0);
    EXPECT_TRUE(hxRecordingGLScope::CallsOf("glVertexPointer").empty());
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glNormalPointer").size(), 1u);
}

TEST(VertexLayoutTest, WriteThenParseGivesTheSameFormat) {
    const char* texts[] = {
        "{ Position 3 BlendIndex BlendWeight 3 4 Normal Tangent Binormal DiffuseColor TexCoord 2 0 }",
        "{ Position 3 Normal Dec_10_10_10N TexCoord 2 0 Float16 TexCoord 4 5 ShortN }",
        "{ Position 2 UShortN SpecularColor PointSize }",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        wzVertexLayout first, second;
        ASSERT_TRUE(ParseText(first, text));
        const std::string written = WriteText(first);
        ASSERT_TRUE(ParseText(second, written)) << written;
        // Covers is asked in both directions because one direction alone would let an extra
        // component pass. It ignores types, hence the separate SameComponentTypes check.
        EXPECT_TRUE(first.Covers(second));
        EXPECT_TRUE(second.Covers(first));
        EXPECT_TRUE(first.SameComponentTypes(second));
        EXPECT_EQ(first.vertexSize, second.vertexSize);
        // Compared with the first written text and not with the source text, which lacks the line
        // end that Write adds.
        EXPECT_EQ(WriteText(second), written);
    }
}

TEST(VertexLayoutTest, DefaultTypesWriteNoTypeNames) {
    // One entry per texture coordinate set, holding its dimension. The 2 in entry 0 becomes
    // "TexCoord 2 0", and the zero entries write nothing.
    const int32_t tex[7] = {2, 0, 0, 0, 0, 0, 0};
    wzVertexLayout layout(wzComponent::Bit(wzComponent::Position) | wzComponent::Bit(wzComponent::Normal) |
                              wzComponent::Bit(wzComponent::BlendIndex) | wzComponent::Bit(wzComponent::TexCoord),
                          3, 0, 0, tex);
    // The order comes from Write and not from the caller: BlendIndex precedes Normal although its
    // bit is named later above.
    EXPECT_EQ(WriteText(layout), "{ Position 3 BlendIndex Normal TexCoord 2 0 }\n");
}

TEST(VertexLayoutTest, InitWithSwizzledPositionReadsBackSwizzledAlone) {
    wzVertexLayout layout(wzComponent::Bit(wzComponent::PositionSwizzled) | wzComponent::Bit(wzComponent::Normal), 0, 0,
                          0, nullptr);
    // Init sets the Position bit along with the swizzled one, whereas Parse sets just the swizzled
    // bit. A layout made this way therefore does not come back with the same component bits after
    // being written and read.
    EXPECT_TRUE(layout.Has(wzComponent::Position));
    const std::string written = WriteText(layout);
    EXPECT_EQ(written, "{ PositionSwizzled Normal }\n");
    wzVertexLayout read;
    ASSERT_TRUE(ParseText(read, written));
    EXPECT_TRUE(read.Has(wzComponent::PositionSwizzled));
    EXPECT_FALSE(read.Has(wzComponent::Position));
}

TEST(VertexLayoutTest, InitRefusesBadCounts) {
    wzVertexLayout layout;
    EXPECT_THROW(layout.Init(wzComponent::Bit(wzComponent::Position), 5, 0, 0, nullptr), hxException);
    EXPECT_THROW(layout.Init(wzComponent::Bit(wzComponent::BlendWeight), 0, 2, 4, nullptr), hxException);
    // The bad dimension is in entry 2, behind two unused sets, so the check must not stop at the
    // first zero entry.
    const int32_t tex[7] = {0, 0, 9, 0, 0, 0, 0};
    EXPECT_THROW(layout.Init(wzComponent::Bit(wzComponent::TexCoord), 0, 0, 0, tex), hxException);
}

TEST(VertexLayoutTest, CoversComparesDimensionsNotTypes) {
    wzVertexLayout full, part, otherDim, otherType;
    ASSERT_TRUE(ParseText(full, "{ Position 3 Normal TexCoord 2 0 }"));
    ASSERT_TRUE(ParseText(part, "{ Position 3 TexCoord 2 0 }"));
    ASSERT_TRUE(ParseText(otherDim, "{ Position 4 }"));
    ASSERT_TRUE(ParseText(otherType, "{ Position 3 Normal ShortN TexCoord 2 0 }"));
    EXPECT_TRUE(full.Covers(part));
    EXPECT_FALSE(part.Covers(full));
    // Both have a position, but with 3 against 4 values; a component with another dimension does
    // not count as covered.
    EXPECT_FALSE(full.Covers(otherDim));
    EXPECT_TRUE(full.Covers(otherType));
    EXPECT_FALSE(full.SameComponentTypes(otherType));
}

TEST(VertexLayoutTest, BindArraysBindsInTableOrderWithTheVertexStride) {
    wzVertexLayout layout;
    ASSERT_TRUE(ParseText(layout, "{ Position 3 BlendIndex BlendWeight 2 3 Normal TexCoord 2 1 }"));
    hxRecordingGLScope gl;
    layout.BindArrays(2);
    // The stride is 12 + 4 + 8 + 12 + 8 = 44; the 3 after BlendWeight takes no room. The position
    // is bound last though it comes first in the text. Each pointer is recorded as "p", so offsets
    // are not compared here. 5126 is GL_FLOAT and 5121 GL_UNSIGNED_BYTE.
    const std::vector<std::string> expected = {
        "glVertexAttribPointerARB 1 4 5121 1 44 p",   // joint bytes, normalised
        "glVertexAttribPointerARB 5 2 5126 0 44 p",
        "glNormalPointer 5126 44 p",
        "glVertexAttribPointerARB 9 2 5126 0 44 p",
        "glVertexPointer 3 5126 44 p",
    };
    EXPECT_EQ(hxRecordingGLScope::Calls(), expected);
}
