// The MD5W primitive batch: its block read and written, the range checks of what a file names,
// derived silhouette-trace and shadow vertices, the draw calls and the shadow-volume indexes.
#include "renderer/model/PrimBatch.h"

#include "baselib/Exception.h"
#include "baselib/geometry/DrawVert.h"
#include "baselib/text/Lexer.h"
#include "framework/files/File.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/model/BufferObjects.h"
#include "sys/QGL.h"
#include "renderer/model/IndexBuffer.h"
#include "renderer/model/VertexBuffer.h"
#include "tests/support/RealCVars.h"
#include "tests/support/RecordingGL.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A text that does not parse marks the running test as failed but does not stop it, so a bad
// format string shows up here first and then as odd results in the caller.
wzVertexLayout Layout(const std::string& text) {
    wzVertexLayout layout;
    hxLexer lexer(text.c_str(), static_cast<int32_t>(text.size()), "format", 0);
    EXPECT_TRUE(layout.Parse(lexer));
    return layout;
}

// The console variables live for the whole suite, while the GL table and the CPU buffers are set
// up anew for each test. Buffers declared in a test body are destroyed when the body returns,
// before TearDown runs, so their destructors still find the CPU entries installed.
class PrimBatchTest : public ::testing::Test {
protected:
    hxQGLTable savedGL;   // the CPU buffer entries stay within the suite
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }
    void SetUp() override {
        // The copy has to be taken before the next call, which replaces entries in the table;
        // taken after it, TearDown would put the CPU entries back instead of the original ones.
        savedGL = qgl;
        R_UseCpuBufferObjects();
        TestCommon().Clear();
    }
    void TearDown() override {
        // The switch is global and one test turns it on. Resetting it here and not at the end of
        // that test keeps a failed assertion there from changing the draw counts of later tests.
        hxRealCVars::Set("r_singleTriangle", "0");
        R_FreeCpuBufferObjects();
        qgl = savedGL;
    }
    // The text starts at the opening brace. Write puts the word PrimBatch in front of it, so
    // written text has to be cut at its first brace before it can be parsed again.
    static bool Parse(wzMD5WPrimBatch& batch, const std::string& text) {
        hxLexer lexer(text.c_str(), static_cast<int32_t>(text.size()), "batch", 0);
        return batch.Parse(lexer);
    }
    // The string is built from the pointer and the file's length, so it does not depend on a
    // terminator behind the written bytes.
    static std::string Write(const wzMD5WPrimBatch& batch) {
        hxFile_Memory file("out");
        batch.Write(&file, "");
        return std::string(file.GetDataPtr(), static_cast<size_t>(file.Length()));
    }
    // Gives the message that the common services recorded while the text was parsed, not the text
    // of the exception object. The earlier message is cleared first, so one case cannot pass on
    // the error of the case before it.
    static std::string ParseError(const std::string& text) {
        TestCommon().Clear();
        wzMD5WPrimBatch batch;
        try {
            Parse(batch, text);
        } catch (const hxException&) {
            return TestCommon().LastErrorText();
        }
        return "";
    }
    // The buffer is made exactly as long as the list, which the range checks rely on: with six
    // values an index run that reaches a seventh is out of the buffer.
    static void Indexes(wzIndexBuffer& buffer, const std::vector<int32_t>& values) {
        buffer.Init(static_cast<int32_t>(values.size()), wzIndexBuffer::SystemMemory);
        buffer.CopyIndexes(0, static_cast<int32_t>(values.size()), values.data(), 0);
    }
};

}  // namespace

TEST_F(PrimBatchTest, BlockReadsAndWritesBack) {
    wzMD5WPrimBatch batch;
    // Each triangle list statement gives first vertex, vertex count, first index and triangle
    // count, so the drawn list has 4 vertices from 10 and 2 triangles from index 6. ShadowVerts
    // names just a first vertex; the count is twice that of the trace vertices, here 2 * 3 = 6.
    ASSERT_TRUE(Parse(batch, "{ Transform [ 2 ] { 4 9 } SilTraceIndexedTriList 0 3 0 1 DrawIndexedTriList 10 4 6 2 "
                             "ShadowVerts 20 SilhouetteEdge 1 3 }"));
    EXPECT_EQ(batch.transformCount, 2);
    EXPECT_EQ(batch.shadowVertexCount, 6);
    EXPECT_EQ(batch.drawFirstIndex, 6);
    const std::string text = Write(batch);
    EXPECT_EQ(text, "PrimBatch\n{\n\tTransform[ 2 ]\n\t{\n\t\t4\n\t\t9\n\t}\n\tSilTraceIndexedTriList 0 3 0 1\n"
                    "\tDrawIndexedTriList 10 4 6 2\n\tShadowVerts 20\n\tSilhouetteEdge 1 3\n}\n");
    wzMD5WPrimBatch again;
    ASSERT_TRUE(Parse(again, text.substr(text.find('{'))));
    // Comparing the two texts covers each field that is written, without naming the fields one by
    // one.
    EXPECT_EQ(Write(again), text);
}

TEST_F(PrimBatchTest, NoTransformListMeansJointZero) {
    // Both spellings end in the same state: a null list with a count of 1. A list that holds the
    // single joint 0 is therefore not kept and does not reappear in the written text.
    for (const char* text : {"{ DrawIndexedTriList 0 3 0 1 }", "{ Transform [ 1 ] { 0 } DrawIndexedTriList 0 3 0 1 }"}) {
        SCOPED_TRACE(text);
        wzMD5WPrimBatch batch;
        ASSERT_TRUE(Parse(batch, text));
        EXPECT_EQ(batch.transforms, nullptr);
        EXPECT_EQ(batch.transformCount, 1);
        EXPECT_EQ(Write(batch).find("Transform"), std::string::npos);
        wzIndexBuffer indexes;
        Indexes(indexes, {0, 1, 2});
        wzVertexBuffer verts;
        // The rows are given storage but no contents. With a null transform list the nearest joint
        // has to come out as 0 without depending on them.
        verts.Init(Layout("{ Position 3 BlendIndex }"), 3, wzVertexBuffer::SystemMemory);
        EXPECT_EQ(batch.NearestJoint(0, indexes, verts), 0);
        hxRecordingGLScope gl;
        // One block of sixteen floats matches the transform count of 1, yet no parameter may be
        // loaded for the implied joint.
        const float blocks[16] = {};
        batch.LoadJointParameters(blocks);
        EXPECT_TRUE(hxRecordingGLScope::CallsOf("glProgramLocalParameter4fvARB").empty());
    }
}

TEST_F(PrimBatchTest, TransformCountsAndBadBlocks) {
    std::string list25, list26;
    // Joints 0 to 24 make the longest list that is accepted; adding joint 25 makes 26 entries, one
    // too many.
    for (int i = 0; i < 25; i++) list25 += std::to_string(i) + " ";
    list26 = list25 + "25 ";
    wzMD5WPrimBatch batch;
    ASSERT_TRUE(Parse(batch, "{ Transform [ 25 ] { " + list25 + "} }"));
    EXPECT_EQ(batch.transformCount, 25);
    struct Case {
        std::string text;
        const char* error;
    };
    // The statements have a fixed order, and one that comes too late is met where the closing
    // brace is due. The large counts are chosen around the signed 32-bit limit of 2147483647:
    // 1908874353 trace vertices doubled for the shadow give 3817748706, and 715827883 triangles
    // tripled give 2147483649, two above the limit.
    const Case cases[] = {
        {"{ Transform [ 26 ] { " + list26 + "} }", "too many transforms per batch"},
        {"{ ShadowVerts 4 }", "expected SilTraceIndexedTriList statement"},
        {"{ DrawIndexedTriList 0 3 0 1 Bogus }", "Expected }."},
        {"{ SilhouetteEdge 0 2 DrawIndexedTriList 0 3 0 1 }", "Expected }."},   // out of order
        // Counts a damaged file gives that would overflow once doubled or tripled, or are negative.
        {"{ SilTraceIndexedTriList 4 1908874353 6 2 ShadowVerts 8 }", "invalid count"},
        {"{ SilTraceIndexedTriList 0 3 0 715827883 }", "invalid count"},
        {"{ DrawIndexedTriList 0 -3 0 1 }", "invalid count"},
        {"{ ShadowIndexedTriList 0 4 0 2 -1 0 }", "invalid count"},
        {"{ SilhouetteEdge 0 -2 }", "invalid count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NE(ParseError(c.text).find(c.error), std::string::npos) << ParseError(c.text);
    }
    // The limit also holds for a list handed over directly. The count has to be tested before the
    // list is read, since the pointer here is null.
    EXPECT_THROW(batch.SetTransforms(nullptr, 26), hxException);
}

TEST_F(PrimBatchTest, RangeChecksCatchWhatAFileGetsWrong) {
    // The sizes are the limits that the cases below run against: 3 trace vertices, 8 drawn
    // vertices, 3 trace indexes and 6 drawn indexes.
    wzVertexBuffer silVerts, drawVerts;
    silVerts.Init(Layout("{ Position 3 }"), 3, wzVertexBuffer::SystemMemory);
    drawVerts.Init(Layout("{ Position 3 }"), 8, wzVertexBuffer::SystemMemory);
    wzIndexBuffer silIndexes, drawIndexes;
    Indexes(silIndexes, {0, 1, 2});
    Indexes(drawIndexes, {4, 5, 6, 9, 9, 9});
    struct Case {
        const char* text;
        bool sound;
    };
    // Drawn indexes count from the start of the vertex buffer, so 4, 5 and 6 fit a batch of 3
    // vertices from 4, while 9 lies past its end at 7. Two triangles from index 2 need indexes 2
    // to 7, but the buffer ends at 5. Edges 1 and 2 do not fit a model with two edges, and with
    // thirty joints the last valid number is 29.
    const Case cases[] = {
        {"{ SilTraceIndexedTriList 0 3 0 1 DrawIndexedTriList 4 3 0 1 SilhouetteEdge 0 2 }", true},
        {"{ SilTraceIndexedTriList 0 4 0 1 }", false},                 // more vertices than the buffer
        {"{ SilTraceIndexedTriList 0 2 0 1 }", false},                 // index 2 beyond the batch's vertices
        {"{ DrawIndexedTriList 4 3 3 1 }", false},                     // drawn index 9 beyond the range
        {"{ DrawIndexedTriList 4 3 2 2 }", false},                     // index run beyond the buffer
        {"{ DrawIndexedTriList -1 3 0 1 }", false},
        {"{ SilhouetteEdge 1 2 }", false},                             // two edges in the model
        {"{ Transform [ 2 ] { 0 30 } }", false},                       // thirty joints in the model
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        wzMD5WPrimBatch batch;
        // Parsing must succeed even for the unsound cases: the parser sees the text alone, and the
        // sizes it has to fit are known first in CheckRanges.
        ASSERT_TRUE(Parse(batch, c.text));
        // A null result means sound; otherwise it is a text that tells the fault. The two null
        // arguments are acceptable here because no case has a shadow statement.
        const char* fault = batch.CheckRanges(&silVerts, &silIndexes, &drawVerts, &drawIndexes, nullptr, nullptr, 2, 30);
        EXPECT_EQ(fault == nullptr, c.sound) << (fault != nullptr ? fault : "sound");
    }
}

TEST_F(PrimBatchTest, SilhouetteQuadsOnlyWhereFacingDiffers) {
    wzMD5WPrimBatch batch;
    batch.firstSilEdge = 0;
    batch.silEdgeCount = 3;
    batch.shadowFirstVertex = 100;
    // Four numbers per edge: the two triangles that share it, then its two vertices. Mesh vertex v
    // owns the shadow vertices 2v (near) and 2v + 1 (far), counted from shadowFirstVertex, so
    // vertex 3 gives 106 and 107.
    const int32_t edges[12] = {0, 1, 3, 5, 0, 2, 1, 2, 1, 2, 4, 6};
    const uint8_t facing[3] = {1, 0, 1};
    // Room for the worst case, six indexes for each of the three edges.
    int32_t out[18] = {};
    ASSERT_EQ(batch.CreateSilhouetteQuads(out, facing, edges), 12);
    // Edge 0: c = 1, d = 0, w1 = 6, w2 = 10.
    EXPECT_EQ(std::vector<int32_t>(out, out + 6), (std::vector<int32_t>{106, 111, 110, 106, 107, 111}));
    // Edge 1 (triangles 0 and 2 both facing) is skipped; edge 2: c = 0, d = 1, w1 = 8, w2 = 12.
    EXPECT_EQ(std::vector<int32_t>(out + 6, out + 12), (std::vector<int32_t>{108, 112, 113, 109, 108, 113}));
}

TEST_F(PrimBatchTest, CapsAndCulledTriangles) {
    wzIndexBuffer indexes;
    Indexes(indexes, {0, 1, 2, 1, 3, 2});
    wzMD5WPrimBatch batch;
    batch.silTraceFirstIndex = 0;
    batch.silTraceTriangleCount = 2;
    uint8_t facing[2] = {0, 0};
    // One byte of plane bits per vertex. A triangle is culled when its three vertices have a bit
    // in common: triangle 0 gives 1 & 1 & 3 = 1, triangle 1 (vertices 1, 3, 2) gives 1 & 2 & 3 =
    // 0.
    const uint8_t cull[4] = {1, 1, 3, 2};
    EXPECT_EQ(batch.MarkCulledTriangles(facing, cull, indexes), 1);   // triangle 0 shares bit 1
    // The mark is the same value 1 that the facing test uses, so marking has to come before the
    // caps are built: the cap step then passes over triangle 0.
    EXPECT_EQ(facing[0], 1);
    int32_t out[12];
    ASSERT_EQ(batch.CreateCapTriangles(out, facing, indexes), 6);
    // Triangle 1 gives a near cap in reversed order, 2*2, 2*3, 2*1, and a far cap in the original
    // order, 2*1+1, 2*3+1, 2*2+1. The opposite windings make the two caps face away from each
    // other.
    EXPECT_EQ(std::vector<int32_t>(out, out + 6), (std::vector<int32_t>{4, 6, 2, 3, 7, 5}));
}

TEST_F(PrimBatchTest, DrawCallsAndTheSingleTriangleSwitch) {
    wzIndexBuffer indexes;
    // Set up before the recording scope opens, so that the check for no calls at all sees just
    // what the batch does.
    indexes.Init(12, wzIndexBuffer::VideoMemory | wzIndexBuffer::Bits16);
    wzMD5WPrimBatch batch;
    batch.drawFirstIndex = 3;
    batch.drawTriangleCount = 3;
    batch.shadowFirstIndex = 0;
    batch.shadowTriangleCount = 4;
    batch.shadowTriangleCountNoCaps = 2;
    batch.drawVertexCount = 5;
    batch.shadowVertexCount = 10;
    hxRecordingGLScope gl;
    const int32_t list[6] = {0, 1, 2, 2, 1, 3};
    // The counters are global and add up over draws, so they are zeroed before the sums below are
    // checked.
    backEnd.pc = {};
    // An empty list must not reach GL, not even as a draw of zero indexes.
    batch.DrawIndexList(list, 0);
    EXPECT_TRUE(hxRecordingGLScope::Calls().empty());
    batch.DrawDrawList(indexes);
    batch.DrawIndexList(list, 6);
    batch.DrawShadowIndexList(list, 3);
    batch.DrawShadowVolume(indexes, true);
    batch.DrawShadowVolume(indexes, false);
    // The index type follows the source: the 16-bit buffer draws with GL_UNSIGNED_SHORT (5123),
    // the int32_t lists with GL_UNSIGNED_INT (5125). The draw list starts at index 3 and so has a
    // nonzero offset; the shadow volume starts at 0, which is recorded as null. Its two counts are
    // 4 * 3 with caps and 2 * 3 without.
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glDrawElements"),
              (std::vector<std::string>{"glDrawElements 4 9 5123 p", "glDrawElements 4 6 5125 p", "glDrawElements 4 3 5125 p",
                                        "glDrawElements 4 12 5123 null", "glDrawElements 4 6 5123 null"}));
    // Each draw is counted: the two surface draws as draws, the rest as shadow draws.
    EXPECT_EQ(backEnd.pc.c_drawElements, 2);
    // 9 + 6 indexes for the surface draws and 3 + 12 + 6 for the shadow draws. The vertex counts
    // add the batch's full count per draw: 2 * 5 and 3 * 10.
    EXPECT_EQ(backEnd.pc.c_drawIndexes, 15);
    EXPECT_EQ(backEnd.pc.c_drawVertexes, 10);
    EXPECT_EQ(backEnd.pc.c_shadowElements, 3);
    EXPECT_EQ(backEnd.pc.c_shadowIndexes, 21);
    EXPECT_EQ(backEnd.pc.c_shadowVertexes, 30);
    hxRecordingGLScope::Clear();
    hxRealCVars::Set("r_singleTriangle", "1");
    batch.DrawDrawList(indexes);
    batch.DrawIndexList(list, 6);
    batch.DrawShadowVolume(indexes, true);
    for (const std::string& call : hxRecordingGLScope::CallsOf("glDrawElements")) {
        // Nineteen characters reach past the count to the space behind it, so a count such as 30
        // would not match.
        EXPECT_EQ(call.substr(0, 19), "glDrawElements 4 3 ") << call;
    }
    // Without this the loop above would also pass if nothing had been drawn.
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glDrawElements").size(), 3u);
}

TEST_F(PrimBatchTest, JointParametersLoadThreeRowsPerTransform) {
    wzMD5WPrimBatch batch;
    const int32_t joints[2] = {3, 7};
    batch.SetTransforms(joints, 2);
    // Sixteen floats per transform. Three rows of four are loaded from each, so parameters 0 to 2
    // belong to joint 3 and 3 to 5 to joint 7: the place in the list decides the parameter number,
    // not the joint number.
    std::vector<float> blocks(32, 0.0f);
    hxRecordingGLScope gl;
    batch.LoadJointParameters(blocks.data());
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glProgramLocalParameter4fvARB"),
              (std::vector<std::string>{"glProgramLocalParameter4fvARB 34336 0 p", "glProgramLocalParameter4fvARB 34336 1 p",
                                        "glProgramLocalParameter4fvARB 34336 2 p", "glProgramLocalParameter4fvARB 34336 3 p",
                                        "glProgramLocalParameter4fvARB 34336 4 p", "glProgramLocalParameter4fvARB 34336 5 p"}));
}

TEST_F(PrimBatchTest, DerivedSilTraceAndShadowVertices) {
    // Four drawn vertices, two of them at one position: the trace list merges them.
    wzVertexBuffer drawVerts, silVerts, shadowVerts;
    drawVerts.Init(Layout("{ Position 3 BlendIndex Normal }"), 4, wzVertexBuffer::SystemMemory);
    hxDrawVert verts[4];
    std::memset(verts, 0, sizeof(verts));
    for (int i = 0; i < 4; i++) verts[i].position[0] = static_cast<float>(i == 3 ? 1 : i);
    drawVerts.CopyDrawVertices(0, 4, verts);
    // Joints follow the three position floats at byte 12. They are written after the copy-in, so
    // the copy cannot overwrite them.
    std::memcpy(drawVerts.systemVertices + 12, "\x05\x00\x00\x00", 4);   // joints of drawn vertex 0
    wzIndexBuffer drawIndexes, silIndexes;
    Indexes(drawIndexes, {0, 1, 2, 0, 2, 3});
    // The two lists are paired place by place: the sixth entry is trace vertex 1 here and drawn
    // vertex 3 above. Both drawn vertices 1 and 3 have x = 1, so it does not matter which of them
    // fills trace vertex 1.
    Indexes(silIndexes, {0, 1, 2, 0, 2, 1});
    silVerts.Init(Layout("{ Position 4 BlendIndex }"), 3, wzVertexBuffer::SystemMemory);
    shadowVerts.Init(Layout("{ Position 3 BlendIndex }"), 6, wzVertexBuffer::SystemMemory);

    wzMD5WPrimBatch batch;
    ASSERT_TRUE(Parse(batch, "{ SilTraceIndexedTriList 0 3 0 2 DrawIndexedTriList 0 4 0 2 ShadowVerts 0 }"));
    batch.CopySilTraceFromDraw(silVerts, silIndexes, drawVerts, drawIndexes);
    float position[4];
    // A trace vertex is 20 bytes: four position floats, then the joints at byte 16. The fourth
    // float has no source in the three-float drawn position.
    std::memcpy(position, silVerts.systemVertices + 20 * 2, 16);
    EXPECT_EQ(position[0], 2.0f);
    EXPECT_EQ(position[3], 1.0f);   // filled w
    EXPECT_EQ(silVerts.systemVertices[16], 5);

    batch.BuildShadowVertices(shadowVerts, silVerts);
    uint32_t nearJoints, farJoints;
    std::memcpy(&nearJoints, shadowVerts.systemVertices + 12, 4);
    // Shadow vertices are 16 bytes and come in pairs, so the far copy of trace vertex 0 is row 1,
    // and that of trace vertex 2 is row 2 * 2 + 1 = 5.
    std::memcpy(&farJoints, shadowVerts.systemVertices + 16 + 12, 4);
    EXPECT_EQ(nearJoints, 0xFF000005u);   // near copy marked in the top byte
    EXPECT_EQ(farJoints, 5u);
    float far[3];
    std::memcpy(far, shadowVerts.systemVertices + 16 * 5, 12);
    EXPECT_EQ(far[0], 2.0f);
}

TEST_F(PrimBatchTest, DrawVertsAndIndexesComeOutLocal) {
    wzVertexBuffer drawVerts;
    drawVerts.Init(Layout("{ Position 3 Normal Tangent Binormal DiffuseColor TexCoord 2 0 }"), 6,
                   wzVertexBuffer::SystemMemory);
    hxDrawVert in[6];
    std::memset(in, 0, sizeof(in));
    for (int i = 0; i < 6; i++) {
        in[i].position[1] = static_cast<float>(i);
        in[i].tangents[1][2] = 0.5f * static_cast<float>(i);
        in[i].texCoords[1] = 0.25f;
        in[i].color[2] = static_cast<uint8_t>(10 * i);
    }
    drawVerts.CopyDrawVertices(0, 6, in);
    wzIndexBuffer drawIndexes;
    Indexes(drawIndexes, {9, 9, 9, 3, 4, 5});
    wzMD5WPrimBatch batch;
    // The batch owns drawn vertices 3 to 5 and indexes 3 to 5. Output row i comes from buffer
    // vertex 3 + i, so row 2 has 0.5 * 5 = 2.5 and row 1 has the colour 10 * 4 = 40.
    ASSERT_TRUE(Parse(batch, "{ DrawIndexedTriList 3 3 3 1 }"));
    hxDrawVert out[3];
    std::memset(out, 0, sizeof(out));
    batch.WriteDrawVerts(out, drawVerts);
    EXPECT_EQ(out[0].position[1], 3.0f);
    EXPECT_EQ(out[2].tangents[1][2], 2.5f);
    EXPECT_EQ(out[1].texCoords[1], 0.25f);
    EXPECT_EQ(out[1].color[2], 40);
    int32_t indexes[3];
    // The batch's first vertex is taken off and the given base added: 3 - 3 + 100 = 100.
    batch.WriteDrawIndexes(indexes, drawIndexes, 100);
    EXPECT_EQ(std::vector<int32_t>(indexes, indexes + 3), (std::vector<int32_t>{100, 101, 102}));
}

TEST_F(PrimBatchTest, TraceListLongerThanTheDrawnOneReadsOnlyDrawnVertices) {
    // Two trace triangles over one drawn triangle: the second's drawn indexes lie past the drawn
    // list, and its trace vertex takes drawn vertex 0 instead of a vertex beyond the range.
    wzVertexBuffer drawVerts, silVerts;
    drawVerts.Init(Layout("{ Position 3 }"), 3, wzVertexBuffer::SystemMemory);
    hxDrawVert verts[3];
    std::memset(verts, 0, sizeof(verts));
    // Values start at 1, so a vertex taken from drawn vertex 0 can be told from one left at zero.
    for (int i = 0; i < 3; i++) verts[i].position[2] = static_cast<float>(i + 1);
    drawVerts.CopyDrawVertices(0, 3, verts);
    silVerts.Init(Layout("{ Position 4 }"), 4, wzVertexBuffer::SystemMemory);
    wzIndexBuffer drawIndexes, silIndexes;
    // The last three indexes point far beyond the three drawn vertices; following one of them
    // would read outside the vertex storage.
    Indexes(drawIndexes, {0, 1, 2, 70, 80, 90});
    Indexes(silIndexes, {0, 1, 2, 3, 3, 3});
    wzMD5WPrimBatch batch;
    ASSERT_TRUE(Parse(batch, "{ SilTraceIndexedTriList 0 4 0 2 DrawIndexedTriList 0 3 0 1 }"));
    batch.CopySilTraceFromDraw(silVerts, silIndexes, drawVerts, drawIndexes);
    EXPECT_EQ(silVerts.GetSystemVertex(2)[2], 3.0f);
    EXPECT_EQ(silVerts.GetSystemVertex(3)[2], 1.0f);
}
