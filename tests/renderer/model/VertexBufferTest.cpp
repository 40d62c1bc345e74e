// The render-mesh vertex buffer over the CPU buffer objects: storage and locks, the copy-ins,
// conversion, separate arrays and the text block read and written.
#include "renderer/model/VertexBuffer.h"

#include "baselib/Exception.h"
#include "baselib/geometry/DrawVert.h"
#include "baselib/text/Lexer.h"
#include "framework/files/File.h"
#include "renderer/model/BufferObjects.h"
#include "sys/QGL.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The layout is returned even if the text does not parse; the failed expectation is then the sign
// that later sizes and offsets cannot be relied on.
wzVertexLayout Layout(const std::string& text) {
    wzVertexLayout layout;
    hxLexer lexer(text.c_str(), static_cast<int32_t>(text.size()), "format", 0);
    EXPECT_TRUE(layout.Parse(lexer));
    return layout;
}

// Each test starts with the CPU buffer entries installed and no recorded error. The helpers read
// the GL side straight from the CPU buffer, so a test can compare it with system memory without
// locking anything.
class VertexBufferTest : public ::testing::Test {
protected:
    hxQGLTable savedGL;   // the CPU buffer entries stay within the suite
    void SetUp() override {
        savedGL = qgl;
        R_UseCpuBufferObjects();
        TestCommon().Clear();
    }
    void TearDown() override { R_FreeCpuBufferObjects();
        qgl = savedGL; }

    static bool Parse(wzVertexBuffer& buffer, const std::string& text) {
        hxLexer lexer(text.c_str(), static_cast<int32_t>(text.size()), "vertexes", 0);
        return buffer.Parse(lexer);
    }
    // The buffer is not const because writing may have to map the GL buffer to get at the rows.
    // The indent is put in front of each written line.
    static std::string Write(wzVertexBuffer& buffer, const char* indent = "") {
        hxFile_Memory file("out");
        buffer.Write(&file, indent);
        return std::string(file.GetDataPtr(), static_cast<size_t>(file.Length()));
    }
    // Counts in 4-byte words from the start of the GL buffer, so component k of vertex v is word v
    // * size / 4 + k. A word past the end gives 0 instead of an outside read; word 3, for example,
    // needs a buffer of at least 16 bytes.
    static float VideoFloat(const wzVertexBuffer& buffer, size_t word) {
        float value = 0.0f;
        if (4 * (word + 1) <= R_CpuBufferSize(buffer.glBuffer)) std::memcpy(&value, R_CpuBufferData(buffer.glBuffer) + 4 * word, 4);
        return value;
    }
    // The float is just a carrier for the four bytes; no numeric conversion takes place.
    static uint32_t VideoWord(const wzVertexBuffer& buffer, size_t word) {
        return std::bit_cast<uint32_t>(VideoFloat(buffer, word));
    }
    static hxDrawVert Vert(float x, float y, float z) {
        hxDrawVert v;
        // Clears the fields that a test does not set, so that copying a whole vertex never reads
        // indeterminate values.
        std::memset(&v, 0, sizeof(v));
        v.position[0] = x;
        v.position[1] = y;
        v.position[2] = z;
        return v;
    }
};

}  // namespace

TEST_F(VertexBufferTest, NoMemoryKeywordPutsTheRowsInTheGLBufferOnly) {
    wzVertexBuffer buffer;
    // A vertex is three floats and one colour word, 16 bytes, so word 3 is the first colour and
    // word 4 starts the second vertex.
    ASSERT_TRUE(Parse(buffer, "{ VertexFormat { Position 3 DiffuseColor } Vertex [ 2 ] { 1 2 3 4286611584 "
                              "-4 5.5 6 7 } }"));
    EXPECT_EQ(buffer.flags, wzVertexBuffer::VideoMemory);
    EXPECT_EQ(buffer.systemVertices, nullptr);
    EXPECT_EQ(buffer.usedCount, 2);
    EXPECT_EQ(VideoFloat(buffer, 0), 1.0f);
    // The value is 0xFF808080. It needs 25 significant bits and would be rounded if the reader
    // took it through a float.
    EXPECT_EQ(VideoWord(buffer, 3), 4286611584u);   // an unsigned word above the signed range
    EXPECT_EQ(VideoFloat(buffer, 4), -4.0f);
    EXPECT_EQ(VideoFloat(buffer, 5), 5.5f);
    // Written back from the mapped GL buffer.
    EXPECT_NE(Write(buffer).find("\t\t1 2 3 4286611584 \n\t\t-4 5.5 6 7 \n"), std::string::npos) << Write(buffer);
}

TEST_F(VertexBufferTest, OnlyTheUsedVerticesAreWrittenAndReadBack) {
    wzVertexBuffer buffer;
    buffer.Init(Layout("{ Position 3 }"), 5, wzVertexBuffer::SystemMemory | wzVertexBuffer::VideoMemory);
    const hxDrawVert verts[3] = {Vert(1, 2, 3), Vert(4, 5, 6), Vert(7, 8, 9)};
    buffer.CopyDrawVertices(0, 3, verts);
    EXPECT_EQ(buffer.usedCount, 3);
    // Word 8 is z of vertex 2 (2 * 3 + 2). The copy-in has to reach the GL buffer as well as
    // system memory, since both were asked for.
    EXPECT_EQ(VideoFloat(buffer, 8), 9.0f);
    const std::string text = Write(buffer, "\t");
    EXPECT_EQ(text, "\tVertexBuffer\n\t{\n\t\tVertexFormat { Position 3 }\n\t\tSystemMemory\n\t\tVideoMemory\n"
                    "\t\tVertex[ 3 ]\n\t\t{\n\t\t\t1 2 3 \n\t\t\t4 5 6 \n\t\t\t7 8 9 \n\t\t}\n\t}\n");
    wzVertexBuffer again;
    ASSERT_TRUE(Parse(again, text.substr(text.find('{'))));
    // The spare room is lost on the way: five vertices of storage with three used are written as
    // Vertex[ 3 ], and reading that allocates three.
    EXPECT_EQ(again.vertexCount, 3);
    EXPECT_EQ(Write(again, "\t"), text);
}

TEST_F(VertexBufferTest, NonDefaultTypesBecomeTheLoadFormatAndConvertOnReading) {
    wzVertexBuffer buffer;
    ASSERT_TRUE(Parse(buffer, "{ VertexFormat { Position 3 Normal Dec_10_10_10N } SystemMemory "
                              "Vertex [ 1 ] { 1 2 3 267912703 } }"));
    // The stored format is always plain floats for this component, while loadFormat remembers the
    // packed type for writing. The vertex therefore grows to 12 + 12 = 24 bytes in memory.
    EXPECT_EQ(buffer.format.componentTypes[wzComponent::Normal], wzComponentType::Float);
    EXPECT_EQ(buffer.loadFormat.componentTypes[wzComponent::Normal], wzComponentType::Dec_10_10_10N);
    EXPECT_EQ(buffer.format.vertexSize, 24);
    float normal[3];
    std::memcpy(normal, buffer.systemVertices + 12, 12);
    // Ten signed bits per value from the low end: 0x1FF is 511, 0x201 is -511 and 0x0FF is 255,
    // each divided by 511.
    EXPECT_FLOAT_EQ(normal[0], 1.0f);   // 267912703 is 0x0FF805FF: (1, -1, 255/511)
    EXPECT_FLOAT_EQ(normal[1], -1.0f);
    EXPECT_FLOAT_EQ(normal[2], 255.0f / 511.0f);
    // Written in the load format again, the word comes back.
    EXPECT_NE(Write(buffer).find("\t\t1 2 3 267912703 \n"), std::string::npos) << Write(buffer);

    wzVertexBuffer separate;
    TestCommon().Clear();
    // Converting types and separate arrays cannot be combined, and the reader has to refuse the
    // pair with an error.
    EXPECT_THROW(Parse(separate, "{ VertexFormat { Normal ShortN } SoA Vertex [ 1 ] { 0 0 } }"), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("SoA is currently not supported with LoadVertexFormat"),
              std::string::npos);
}

TEST_F(VertexBufferTest, EmptyDataBlockKeepsTheStorageAndMarksTheContents) {
    wzVertexBuffer buffer;
    ASSERT_TRUE(Parse(buffer, "{ VertexFormat { Position 4 } SystemMemory Vertex [ 7 ] { } }"));
    EXPECT_EQ(buffer.vertexCount, 7);
    EXPECT_EQ(buffer.usedCount, 0);
    // The flag tells a later user that the storage exists but still has to be filled.
    EXPECT_NE(buffer.flags & wzVertexBuffer::ContentsNotStored, 0u);
    EXPECT_NE(buffer.systemVertices, nullptr);
    EXPECT_NE(buffer.GetSystemVertex(6), nullptr);
    // The bound is the storage size of 7, not the used count of 0; otherwise vertex 6 could not be
    // reached for filling.
    EXPECT_EQ(buffer.GetSystemVertex(7), nullptr);
}

TEST_F(VertexBufferTest, SeparateArraysInterleaveSwizzledBlocks) {
    // Six vertices in two blocks of four: x0..x3 y0..y3 z0..z3, then the partial block.
    std::string rows;
    for (int block = 0; block < 2; block++) {
        for (int axis = 0; axis < 3; axis++) {
            // Each number tells its origin: 100 * axis + vertex number. Six vertices take two
            // whole blocks, so 24 values are listed and lanes 2 and 3 of the second block belong
            // to no vertex.
            for (int lane = 0; lane < 4; lane++) rows += std::to_string(100 * axis + 4 * block + lane) + " ";
        }
    }
    wzVertexBuffer buffer;
    // Separate arrays come one after the other: all position blocks first, then one colour per
    // vertex, without padding to a multiple of four.
    ASSERT_TRUE(Parse(buffer, "{ VertexFormat { PositionSwizzled DiffuseColor } SystemMemory VideoMemory SoA "
                              "Vertex [ 6 ] { " + rows + " 1 2 3 4 5 6 } }"));
    EXPECT_EQ(buffer.format.vertexSize, 16);
    // Vertex 5 comes from lane 1 of the second block.
    EXPECT_EQ(VideoFloat(buffer, 5 * 4 + 0), 5.0f);
    EXPECT_EQ(VideoFloat(buffer, 5 * 4 + 1), 105.0f);
    EXPECT_EQ(VideoFloat(buffer, 5 * 4 + 2), 205.0f);
    EXPECT_EQ(VideoWord(buffer, 5 * 4 + 3), 6u);
    EXPECT_EQ(VideoFloat(buffer, 4 * 4 + 0), 4.0f);
    const std::string text = Write(buffer);
    EXPECT_NE(text.find("\tSoA\n"), std::string::npos);
    wzVertexBuffer again;
    ASSERT_TRUE(Parse(again, text.substr(text.find('{'))));
    EXPECT_EQ(Write(again), text);
}

TEST_F(VertexBufferTest, UniquePositionsRemapToTheirRepresentatives) {
    wzVertexBuffer buffer;
    buffer.Init(Layout("{ Position 4 }"), 9, wzVertexBuffer::SystemMemory);
    const hxDrawVert verts[5] = {Vert(0, 0, 0), Vert(0, 0, 0), Vert(2, 0, 0), Vert(2, 0, 0), Vert(4, 0, 0)};
    // A vertex that names itself is kept; any other takes the slot of the vertex it names. Kept
    // are 0, 2 and 4, packed into rows 0, 1 and 2, which gives the remap 0, 0, 1, 1, 2.
    const int32_t representatives[5] = {0, 0, 2, 2, 4};
    int32_t remap[5] = {};
    EXPECT_EQ(buffer.CopyUniquePositions(remap, 0, 5, representatives, verts), 3);
    EXPECT_EQ(std::vector<int32_t>(remap, remap + 5), (std::vector<int32_t>{0, 0, 1, 1, 2}));
    EXPECT_EQ(buffer.usedCount, 3);
    EXPECT_EQ(buffer.GetSystemVertex(2)[0], 4.0f);
    // The source has three coordinates, so the fourth is filled with 1.
    EXPECT_EQ(buffer.GetSystemVertex(2)[3], 1.0f);

    // Each unique position makes a pair of rows, the point with w = 1 and its twin with w = 0.
    // Three pairs from row 3 fill the buffer exactly to 9; row 5 is the first of the pair for
    // vertex 2, hence x = 2.
    buffer.CopyShadowDrawVertices(3, 5, representatives, verts);
    EXPECT_EQ(buffer.usedCount, 9);
    EXPECT_EQ(buffer.GetSystemVertex(4)[3], 0.0f);   // the extruded twin
    EXPECT_EQ(buffer.GetSystemVertex(5)[0], 2.0f);
}

TEST_F(VertexBufferTest, CopyInsBeyondTheStorageWriteNothing) {
    wzVertexBuffer buffer;
    buffer.Init(Layout("{ Position 3 }"), 4, wzVertexBuffer::SystemMemory);
    const hxDrawVert verts[4] = {Vert(1, 1, 1), Vert(1, 1, 1), Vert(1, 1, 1), Vert(1, 1, 1)};
    // All positions are equal, yet each vertex represents itself, so none are merged and the
    // shadow copy needs 4 * 2 = 8 rows.
    const int32_t representatives[4] = {0, 1, 2, 3};
    // Starting at row 1, four vertices would end at 5 in a buffer of 4. The whole range is tested
    // before anything is copied, so the used count stays 0.
    EXPECT_THROW(buffer.CopyDrawVertices(1, 4, verts), hxException);
    EXPECT_EQ(std::string(TestCommon().LastErrorText()), "wzVertexBuffer: attempt to copy vertex data out-of-bounds");
    EXPECT_THROW(buffer.CopyShadowDrawVertices(0, 4, representatives, verts), hxException);
    EXPECT_EQ(std::string(TestCommon().LastErrorText()),
              "wzVertexBuffer: attempt to copy shadow volume vertex data out-of-bounds");
    EXPECT_EQ(buffer.usedCount, 0);
}

TEST_F(VertexBufferTest, SkinnedVerticesMapJointsAndWeights) {
    wzVertexBuffer buffer;
    buffer.Init(Layout("{ Position 3 BlendIndex BlendWeight 3 4 Normal TexCoord 2 0 }"), 2, wzVertexBuffer::SystemMemory);
    wzMD5WSkinnedVertex records[2] = {};
    records[1] = {{1, 2, 3}, {0, 1, 2, 3}, {-0.5f, 0.25f, 0.125f, 0.125f}, {0, 0, 1}, {}, {}, 0, {0.5f, 0.75f}};
    // The list picks record 1, so record 0, all zero, must not show up in the output.
    const int32_t list[1] = {1};
    const int32_t jointMap[4] = {7, 300, 9, 10};
    buffer.CopySkinnedVertices(0, 1, list, jointMap, records, true);
    const uint8_t* v = buffer.systemVertices;
    EXPECT_EQ(v[12], 7);
    // A joint number is stored in one byte, so 300 becomes 44.
    EXPECT_EQ(v[13], 300 & 0xFF);
    float w0;
    std::memcpy(&w0, v + 16, 4);
    // The weight in the record is -0.5; the last argument of the copy asks for absolute values.
    EXPECT_EQ(w0, 0.5f);
    float s;
    std::memcpy(&s, v + buffer.format.componentOffsets[wzComponent::TexCoord], 4);
    EXPECT_EQ(s, 0.5f);

    wzVertexBuffer shadow;
    shadow.Init(Layout("{ Position 3 BlendIndex }"), 2, wzVertexBuffer::SystemMemory);
    // The magnitude of a mapped joint is stored, so -5 gives 5. The fourth joint, mapped to 8, is
    // not stored: its byte holds the mark, 255 in the near row and 0 in the far row that starts at
    // byte 16.
    const int32_t negativeMap[4] = {-5, 6, 7, 8};
    shadow.CopySkinnedShadowVertices(0, 1, list, negativeMap, records);
    EXPECT_EQ(shadow.systemVertices[12], 5);
    EXPECT_EQ(shadow.systemVertices[15], 255);
    EXPECT_EQ(shadow.systemVertices[16 + 15], 0);
}

TEST_F(VertexBufferTest, DynamicWriteLockOfCountZeroRespecifiesForStreaming) {
    wzVertexBuffer buffer;
    buffer.Init(Layout("{ Position 3 }"), 10, wzVertexBuffer::VideoMemory | wzVertexBuffer::Dynamic);
    void* at = nullptr;
    int32_t stride = 0;
    // With a count of zero the first vertex, 4, plays no part: the pointer is the buffer's start,
    // not 48 bytes into it. The whole store of 10 * 12 = 120 bytes is specified again, with
    // streaming usage.
    ASSERT_TRUE(buffer.Lock(4, 0, wzVertexBuffer::LockWrite, &at, &stride));
    EXPECT_EQ(at, R_CpuBufferData(buffer.glBuffer));
    EXPECT_EQ(stride, 12);
    EXPECT_EQ(R_CpuBufferSize(buffer.glBuffer), 120u);
    EXPECT_EQ(R_CpuBufferUsage(buffer.glBuffer), static_cast<uint32_t>(GL_STREAM_DRAW_ARB));
    buffer.Unlock();
    // The caller's real extent is unknown with a count of zero, so the full buffer counts as used.
    EXPECT_EQ(buffer.usedCount, 10);
}

TEST_F(VertexBufferTest, ResizingSeparateArraysRespecifiesTheGLBuffer) {
    wzVertexBuffer buffer;
    // With position as the sole component, the separate array has the same byte order as
    // interleaved vertices, which lets the word positions below stay simple.
    buffer.Init(Layout("{ Position 3 }"), 2,
                wzVertexBuffer::SystemMemory | wzVertexBuffer::VideoMemory | wzVertexBuffer::SeparateArrays);
    const hxDrawVert verts[2] = {Vert(1, 2, 3), Vert(4, 5, 6)};
    buffer.CopyDrawVertices(0, 2, verts);
    EXPECT_EQ(VideoFloat(buffer, 5), 6.0f);
    buffer.Resize(5);
    // Growing gives 5 * 12 = 60 bytes and keeps the old vertices, so word 3 is still x of vertex
    // 1. Shrinking cuts the store to 12 bytes and keeps the first vertex.
    EXPECT_EQ(R_CpuBufferSize(buffer.glBuffer), 60u);
    EXPECT_EQ(VideoFloat(buffer, 3), 4.0f);
    buffer.Resize(1);
    EXPECT_EQ(R_CpuBufferSize(buffer.glBuffer), 12u);
    EXPECT_EQ(VideoFloat(buffer, 0), 1.0f);
}

TEST_F(VertexBufferTest, BadBlocksAreLexerErrors) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Keywords are matched with their case, so a lower-case vertexformat is refused. A count of
    // zero is an error in itself, and a count of two needs two full rows.
    const Case cases[] = {
        {"{ VertexFormat { Position 3 } Vertex [ 0 ] { } }", "Invalid vertex count"},
        {"{ VertexFormat { Position 3 } Vertices [ 1 ] { 0 0 0 } }", "Expected vertex header"},
        {"{ vertexformat { Position 3 } Vertex [ 1 ] { 0 0 0 } }", "VertexFormat"},
        {"{ VertexFormat { Position 3 } Vertex [ 2 ] { 0 0 0 } }", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The recorded message outlives a case, so it is cleared to keep an old text from
        // satisfying the next check.
        TestCommon().Clear();
        wzVertexBuffer buffer;
        EXPECT_THROW(Parse(buffer, c.text), hxException);
        EXPECT_NE(std::string(TestCommon().LastErrorText()).find(c.error), std::string::npos)
            << TestCommon().LastErrorText();
    }
}
