// The MD5W mesh: its block read with every range it names checked, derived contents, building
// from skinned vertices in batches of at most 25 joints and from triangle surfaces, and the walks.
#include "renderer/model/MD5WMesh.h"

#include "baselib/Exception.h"
#include "baselib/geometry/DrawVert.h"
#include "baselib/text/Lexer.h"
#include "framework/files/File.h"
#include "renderer/model/BufferObjects.h"
#include "renderer/model/Model.h"
#include "renderer/world/TriSurface.h"
#include "tests/renderer/model/ModelTestSupport.h"
#include "tests/support/RecordingGL.h"   // brings the GL table, after the material header

#include <cstring>
#include <string>
#include <vector>

namespace {

// Uses EXPECT because gtest's ASSERT macros can only return from void functions; a layout that
// does not parse is reported and still returned.
wzVertexLayout Layout(const std::string& text) {
    wzVertexLayout layout;
    hxLexer lexer(text.c_str(), static_cast<int32_t>(text.size()), "format", 0);
    EXPECT_TRUE(layout.Parse(lexer));
    return layout;
}

// Fixture that plays the part of a model: it owns the buffer set that the meshes under test refer
// to by number, and offers helpers to fill it, parse a block against it and write one back.
class MD5WMeshTest : public ModelTest {
protected:
    hxQGLTable savedGL;   // the CPU buffer entries stay within the suite
    void SetUp() override {
        ModelTest::SetUp();
        // Saved before the CPU buffer entries replace the current ones, and put back in TearDown
        // only after the buffers made with them are freed.
        savedGL = qgl;
        R_UseCpuBufferObjects();
    }
    void TearDown() override {
        R_FreeCpuBufferObjects();
        qgl = savedGL;
        ModelTest::TearDown();
    }
    // Buffers are numbered in the order they are added, and the statements in the test blocks use
    // those numbers. The set holds them by pointer, so the returned reference stays valid when
    // more are added. System memory lets the tests read the contents back.
    wzVertexBuffer& AddVertexBuffer(const std::string& format, int32_t count, uint32_t flags = wzVertexBuffer::SystemMemory) {
        set.vertexBuffers.push_back(std::make_unique<wzVertexBuffer>());
        set.vertexBuffers.back()->Init(Layout(format), count, flags);
        return *set.vertexBuffers.back();
    }
    // Copies the values in at once. Tests that build a mesh pass zeros just to get the capacity,
    // then set usedCount back to 0 so that the mesh fills the buffer from its start.
    wzIndexBuffer& AddIndexBuffer(const std::vector<int32_t>& values) {
        set.indexBuffers.push_back(std::make_unique<wzIndexBuffer>());
        set.indexBuffers.back()->Init(static_cast<int32_t>(values.size()), wzIndexBuffer::SystemMemory);
        set.indexBuffers.back()->CopyIndexes(0, static_cast<int32_t>(values.size()), values.data(), 0);
        return *set.indexBuffers.back();
    }
    bool Parse(wzMD5WMesh& mesh, const std::string& text) {
        hxLexer lexer(text.c_str(), static_cast<int32_t>(text.size()), "mesh", 0);
        return mesh.Parse(&set, lexer);
    }
    // Gives the text of the error that stopped the parse, or an empty string when the block was
    // accepted. No expected message is found in an empty string, so a wrongly accepted block fails
    // its case.
    std::string ParseError(const std::string& text) {
        TestCommon().Clear();
        wzMD5WMesh mesh;
        try {
            Parse(mesh, text);
        } catch (const hxException&) {
            return TestCommon().LastErrorText();
        }
        return "";
    }
    static std::string Write(const wzMD5WMesh& mesh) {
        hxFile_Memory file("out");
        mesh.Write(&file, "");
        return std::string(file.GetDataPtr(), static_cast<size_t>(file.Length()));
    }
    // A skinned vertex bound wholly to one joint.
    static wzMD5WSkinnedVertex Skinned(float x, int32_t joint) {
        // Value initialisation zeroes the remaining joint and weight slots, so only slot 0 has any
        // influence.
        wzMD5WSkinnedVertex v{};
        v.position[0] = x;
        v.joints[0] = joint;
        v.weights[0] = 1.0f;
        return v;
    }
    // Holds the buffers and silhouette edges that a model's meshes share. Builders append to it,
    // and each test starts with an empty one.
    wzMD5WBufferSet set;
};

}  // namespace

TEST_F(MD5WMeshTest, BlockWithoutBufferStatementsKeepsEveryIndexUnset) {
    wzMD5WMesh mesh;
    // Neither buffers nor bounds are given, and the set is empty, so every buffer number must keep
    // its unset value of -1.
    ASSERT_TRUE(Parse(mesh, "{ Material \"textures/a\" PrimBatch [ 1 ] { PrimBatch { } } }"));
    EXPECT_EQ(mesh.silTraceVertexBuffer, -1);
    EXPECT_EQ(mesh.drawIndexBuffer, -1);
    EXPECT_EQ(mesh.shadowIndexBuffer, -1);
    EXPECT_EQ(mesh.levelOfDetail, -1);
    // A batch that lists no transforms still counts as one.
    EXPECT_EQ(mesh.transformCount, 1);
    const std::string text = Write(mesh);
    // Statements for unset values are left out of the output instead of being written as -1.
    EXPECT_EQ(text, "Mesh\n{\n\tMaterial \"textures/a\"\n\tPrimBatch[ 1 ]\n\t{\n\t\tPrimBatch\n\t\t{\n\t\t}\n\t}\n}\n");
}

TEST_F(MD5WMeshTest, BlockReadsAndWritesBackWithItsBuffersAndBounds) {
    AddVertexBuffer("{ Position 3 }", 3);
    AddIndexBuffer({0, 1, 2});
    wzMD5WMesh mesh;
    // Written exactly as the writer lays it out, tabs and spacing included, because the result is
    // compared character for character. In the triangle list the first two numbers are the first
    // vertex and the vertex count, and the last is the number of triangles.
    const std::string text = "Mesh\n{\n\tLevelOfDetail 2\n\tMaterial \"m\"\n\tDrawBuffers 0 0\n\tPrimBatch[ 1 ]\n\t{\n"
                             "\t\tPrimBatch\n\t\t{\n\t\t\tDrawIndexedTriList 0 3 0 1\n\t\t}\n\t}\n"
                             "\tBounds -1 -2 -3  4 5 6.5\n}\n";
    // Parse starts at the opening brace, so the leading Mesh keyword, which Write does put out, is
    // cut off.
    ASSERT_TRUE(Parse(mesh, text.substr(text.find('{'))));
    EXPECT_EQ(mesh.drawTriangleCount, 1);
    EXPECT_EQ(mesh.drawIndexCount, 3);
    EXPECT_EQ(Write(mesh), text);
}

TEST_F(MD5WMeshTest, BadReferencesAndRangesAreRefused) {
    AddVertexBuffer("{ Position 3 }", 3);
    AddIndexBuffer({0, 1, 2, 0, 1, 7});
    // Four integers make one edge, so the case asking for two edges from 0 runs past the end.
    set.silEdges = {0, 1, 0, 1};
    struct Case {
        const char* text;
        const char* error;
    };
    // The set has one buffer of each kind, so 0 is the only valid number: 1 is too high, and -2 is
    // refused although -1 may stand for no buffer. The first draw list asks for four vertices out
    // of three, the second for more indexes than the six there are. Bounds before PrimBatch is
    // refused too, since the batches are required and come first.
    const Case cases[] = {
        {"{ Material m DrawBuffers 1 0 PrimBatch [ 0 ] { } }", "Invalid buffer reference by DrawBuffers statement"},
        {"{ Material m SilTraceBuffers 0 1 PrimBatch [ 0 ] { } }", "Invalid buffer reference by SilTraceBuffers"},
        {"{ Material m ShadowVolumeBuffers -2 0 PrimBatch [ 0 ] { } }", "Invalid buffer reference by ShadowVolume"},
        {"{ PrimBatch [ 0 ] { } }", "Expected Material keyword."},
        {"{ Material m Bounds }", "Expected PrimBatch keyword."},
        {"{ Material m DrawBuffers 0 0 PrimBatch [ 1 ] { PrimBatch { DrawIndexedTriList 0 4 0 1 } } }",
         "draw list out of range"},
        {"{ Material m DrawBuffers 0 0 PrimBatch [ 1 ] { PrimBatch { DrawIndexedTriList 0 3 1 2 } } }",
         "draw list out of range"},   // index 7
        {"{ Material m DrawBuffers 0 0 PrimBatch [ 1 ] { PrimBatch { Transform [ 1 ] { 3 } } } }",
         "transform out of range"},   // the set has no joints
        {"{ Material m SilTraceBuffers 0 0 PrimBatch [ 1 ] { PrimBatch { SilTraceIndexedTriList 0 3 0 1 "
         "SilhouetteEdge 0 2 } } }",
         "silhouette edges out of range"},
        {"{ Material m PrimBatch [ 0 ] { } Bounds 0 0 0 1 1 1 extra }", "couldn't find expected '}'"},
    };
    // Each case parses into a new mesh against the same set, and only part of the message is
    // compared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NE(ParseError(c.text).find(c.error), std::string::npos) << ParseError(c.text);
    }
}

TEST_F(MD5WMeshTest, UnstoredSilTraceVerticesAreDerivedFromTheDrawnOnes) {
    wzVertexBuffer& silVerts = AddVertexBuffer("{ Position 4 }", 3);
    // The flag has to be set before the parse, which is when the mesh fills buffers marked this
    // way.
    silVerts.flags |= wzVertexBuffer::ContentsNotStored;
    wzVertexBuffer& drawVerts = AddVertexBuffer("{ Position 3 Normal }", 4);
    hxDrawVert verts[4];
    std::memset(verts, 0, sizeof(verts));
    // The y coordinate tells the vertices apart: 0, 10, 20 and 30.
    for (int i = 0; i < 4; i++) verts[i].position[1] = static_cast<float>(10 * i);
    drawVerts.CopyDrawVertices(0, 4, verts);
    // The two lists run in step, entry by entry, and that is how a trace vertex finds its drawn
    // one: entry 0 pairs trace vertex 0 with drawn vertex 1, entry 2 pairs trace vertex 2 with
    // drawn vertex 3.
    AddIndexBuffer({0, 1, 2, 2, 1, 0});   // trace triangles, local
    AddIndexBuffer({1, 2, 3, 3, 2, 1});   // drawn triangles
    wzVertexBuffer& shadow = AddVertexBuffer("{ Position 4 }", 6);
    shadow.flags |= wzVertexBuffer::ContentsNotStored;
    wzMD5WMesh mesh;
    ASSERT_TRUE(Parse(mesh, "{ Material m SilTraceBuffers 0 0 DrawBuffers 1 1 ShadowVolumeBuffers 2 -1 "
                            "PrimBatch [ 1 ] { PrimBatch { SilTraceIndexedTriList 0 3 0 2 DrawIndexedTriList 1 3 0 2 "
                            "ShadowVerts 0 } } }"));
    // Trace vertex 0 takes y = 10 from drawn vertex 1, and trace vertex 2 takes 30 from drawn
    // vertex 3. The drawn format has no fourth component, so w is filled with 1.
    EXPECT_EQ(silVerts.GetSystemVertex(0)[1], 10.0f);
    EXPECT_EQ(silVerts.GetSystemVertex(2)[1], 30.0f);
    EXPECT_EQ(silVerts.GetSystemVertex(2)[3], 1.0f);
    // Trace vertex k becomes shadow vertices 2k and 2k + 1, the first with w = 1 and the second
    // with w = 0. Vertices 4 and 5 thus both come from trace vertex 2.
    EXPECT_EQ(shadow.GetSystemVertex(5)[1], 30.0f);
    EXPECT_EQ(shadow.GetSystemVertex(5)[3], 0.0f);
    EXPECT_EQ(shadow.GetSystemVertex(4)[3], 1.0f);
}

TEST_F(MD5WMeshTest, ThirtyJointsSplitIntoTwoBatchesWithoutSplittingATriangle) {
    // Ten triangles, each bound to three joints of its own: 30 joints in all.
    std::vector<wzMD5WSkinnedVertex> verts;
    std::vector<int32_t> indexes;
    for (int t = 0; t < 10; t++) {
        for (int c = 0; c < 3; c++) {
            indexes.push_back(static_cast<int32_t>(verts.size()));
            // Triangle t uses joints 3t to 3t + 2, so no two triangles share a joint and each one
            // adds three to its batch.
            verts.push_back(Skinned(static_cast<float>(t), 3 * t + c));
        }
    }
    std::vector<int32_t> representatives(verts.size());
    // Every vertex represents itself, so none are merged for the silhouette trace.
    for (size_t i = 0; i < verts.size(); i++) representatives[i] = static_cast<int32_t>(i);
    AddVertexBuffer("{ Position 3 BlendIndex BlendWeight 1 1 }", 30);
    AddVertexBuffer("{ Position 3 BlendIndex BlendWeight 1 1 TexCoord 2 0 }", 30);
    AddIndexBuffer(std::vector<int32_t>(30, 0));
    AddIndexBuffer(std::vector<int32_t>(30, 0));
    // The zeros only reserved room; with the count back at 0 the mesh writes its own indexes from
    // the start.
    for (auto& b : set.indexBuffers) b->usedCount = 0;
    wzMD5WMeshBuffers buffers;
    buffers.silTraceVertex = 0;
    buffers.drawVertex = 1;
    buffers.silTraceIndex = 0;
    buffers.drawIndex = 1;
    wzMD5WMesh mesh;
    mesh.InitFromSkinnedTriangles(&set, nullptr, static_cast<int32_t>(verts.size()), verts.data(), indexes.data(),
                                  static_cast<int32_t>(indexes.size()), nullptr, 0, representatives.data(), buffers);
    ASSERT_EQ(mesh.batchCount, 2);
    EXPECT_EQ(mesh.batches[0].transformCount, 24);   // eight triangles; the ninth would make 27
    // Eight triangles use 24 joints. One more joint would fit, but a triangle is never divided, so
    // the ninth opens the second batch with the remaining two triangles.
    EXPECT_EQ(mesh.batches[0].drawTriangleCount, 8);
    EXPECT_EQ(mesh.batches[1].transformCount, 6);
    EXPECT_EQ(mesh.batches[1].drawFirstVertex, 24);
    EXPECT_EQ(mesh.drawTriangleCount, 10);
    EXPECT_EQ(mesh.transformCount, 30);
    // Batch 1's first drawn vertex is joint 24's, local transform 0.
    EXPECT_EQ(set.vertexBuffers[1]->systemVertices[24 * set.vertexBuffers[1]->format.vertexSize + 12], 0);
    // Vertices store joint numbers local to their batch, and this list leads back to the model's:
    // local 0 of batch 1 is joint 24.
    EXPECT_EQ(mesh.batches[1].transforms[0], 24);
    // Stored indexes count from the start of the whole vertex buffer, not from the batch's first
    // vertex, or this would be 0.
    EXPECT_EQ(set.indexBuffers[1]->GetIndex(24), 24u);
    // Each vertex has a joint of its own with the same number, so the answer equals the argument.
    // For 24 and 25 that takes going through batch 1's transform list.
    EXPECT_EQ(mesh.NearestJoint(24), 24);
    EXPECT_EQ(mesh.NearestJoint(25), 25);
    EXPECT_EQ(mesh.NearestJoint(3), 3);
    EXPECT_EQ(mesh.NearestJoint(90), 0);   // outside every batch
}

TEST_F(MD5WMeshTest, SharedPositionsMergeAndEdgesStayWithTheirBatch) {
    // A quad of two triangles over four vertices; vertex 3 repeats vertex 0's position.
    std::vector<wzMD5WSkinnedVertex> verts = {Skinned(0, 0), Skinned(1, 0), Skinned(2, 1), Skinned(0, 0)};
    // The triangles share the edge between vertices 1 and 2, the single silhouette edge listed
    // below. Vertex 3 names vertex 0 as its representative.
    const std::vector<int32_t> indexes = {0, 1, 2, 3, 2, 1};
    const std::vector<int32_t> representatives = {0, 1, 2, 0};
    const std::vector<int32_t> edges = {0, 1, 1, 2};
    AddVertexBuffer("{ Position 3 BlendIndex }", 4);
    AddVertexBuffer("{ Position 3 BlendIndex }", 4);
    // Room for two shadow vertices per source vertex; after the merge only 2 * 3 = 6 of the 8 are
    // used.
    AddVertexBuffer("{ Position 4 BlendIndex }", 8);
    AddIndexBuffer(std::vector<int32_t>(6, 0));
    AddIndexBuffer(std::vector<int32_t>(6, 0));
    for (auto& b : set.indexBuffers) b->usedCount = 0;
    wzMD5WMeshBuffers buffers;
    buffers.silTraceVertex = 0;
    buffers.drawVertex = 1;
    buffers.shadowVertex = 2;
    buffers.silTraceIndex = 0;
    buffers.drawIndex = 1;
    wzMD5WMesh mesh;
    mesh.InitFromSkinnedTriangles(&set, nullptr, 4, verts.data(), indexes.data(), 6, edges.data(), 1,
                                  representatives.data(), buffers);
    ASSERT_EQ(mesh.batchCount, 1);
    // Merging applies to the trace alone: vertices 0 and 3 become one there, while all four are
    // still drawn.
    EXPECT_EQ(mesh.silTraceVertexCount, 3);
    EXPECT_EQ(mesh.drawVertexCount, 4);
    EXPECT_EQ(set.indexBuffers[0]->GetIndex(3), 0u);   // vertex 3 traces as vertex 0
    EXPECT_EQ(set.vertexBuffers[2]->usedCount, 6);
    // With a single batch starting at vertex 0 and triangle 0, the edge's numbers come through
    // unchanged.
    EXPECT_EQ(set.silEdges, (std::vector<int32_t>{0, 1, 1, 2}));
    EXPECT_EQ(mesh.silEdgeCount, 1);
}

TEST_F(MD5WMeshTest, TriangleSurfaceBecomesOneBatch) {
    AddVertexBuffer("{ Position 4 }", 4);
    AddVertexBuffer("{ Position 3 TexCoord 2 0 }", 4);
    AddVertexBuffer("{ Position 4 }", 8);
    AddIndexBuffer(std::vector<int32_t>(6, 0));
    AddIndexBuffer(std::vector<int32_t>(6, 0));
    for (auto& b : set.indexBuffers) b->usedCount = 0;
    hxDrawVert verts[4];
    std::memset(verts, 0, sizeof(verts));
    verts[1].position[0] = 1;
    verts[2].position[1] = 1;
    int32_t indexes[6] = {0, 1, 2, 3, 2, 1};
    hxSilEdge edges[1] = {{0, 1, 1, 2}};
    hxTriangleSurface tri{};
    tri.numVerts = 4;
    // The surface only borrows these arrays from the stack, so they must last as long as it is
    // used.
    tri.verts = verts;
    tri.numIndexes = 6;
    tri.indexes = indexes;
    tri.numSilEdges = 1;
    tri.silEdges = edges;
    tri.bounds.Clear();
    tri.bounds.AddPoint(hxVec3(0, 0, 0));
    hxModelSurface surface;
    surface.geometry = &tri;
    const int32_t representatives[4] = {0, 1, 2, 0};
    wzMD5WMeshBuffers buffers;
    // The shadow index buffer is left unset here, and the mesh must report it as -1 afterwards.
    buffers.silTraceVertex = 0;
    buffers.drawVertex = 1;
    buffers.shadowVertex = 2;
    buffers.silTraceIndex = 0;
    buffers.drawIndex = 1;
    wzMD5WMesh mesh;
    mesh.InitFromTriangleSurface(&set, surface, representatives, buffers);
    ASSERT_EQ(mesh.batchCount, 1);
    // A plain triangle surface has no joints, so its batch carries no transform list.
    EXPECT_EQ(mesh.batches[0].transforms, nullptr);
    EXPECT_EQ(mesh.silTraceVertexCount, 3);
    EXPECT_EQ(mesh.batches[0].shadowVertexCount, 6);
    EXPECT_EQ(set.indexBuffers[0]->GetIndex(3), 0u);
    EXPECT_EQ(set.silEdges, (std::vector<int32_t>{0, 1, 1, 2}));
    EXPECT_EQ(mesh.shadowIndexBuffer, -1);

    hxDrawVert out[4];
    int32_t outIndexes[6];
    // The last argument is added to every index, so that a surface can be appended behind others
    // in a shared array: index 3 becomes 13.
    mesh.WriteDrawSurface(out, outIndexes, 10);
    EXPECT_EQ(out[1].position[0], 1.0f);
    EXPECT_EQ(std::vector<int32_t>(outIndexes, outIndexes + 6), (std::vector<int32_t>{10, 11, 12, 13, 12, 11}));

    // Projected: w = 1 is kept, w = 2 divides, w = 0 gives the origin; colours shift and rise.
    hxMat4 projection;
    projection.Zero();
    projection[0] = hxVec4(4, 0, 0, 5);
    projection[1] = hxVec4(0, 3, 0, 0);
    projection[2] = hxVec4(0, 0, 1, 0);
    // This row gives w = x - y + 1. Vertex 1 at (1,0,0) has x = 4 + 5 = 9 and w = 2, so it lands
    // at 4.5; vertex 2 at (0,1,0) has w = 0, where a division is impossible.
    projection[3] = hxVec4(1, -1, 0, 1);
    hxDrawVert projected[4];
    std::memset(projected, 200, sizeof(projected));   // the buffer holds no colour: these stay
    int32_t projectedIndexes[6];
    mesh.WriteProjectedDrawSurface(projected, projectedIndexes, projection, 1, 16, 10);
    EXPECT_EQ(projected[0].position, hxVec3(5, 0, 0));
    EXPECT_EQ(projected[1].position, hxVec3(4.5f, 0, 0));
    EXPECT_EQ(projected[2].position, hxVec3(0, 0, 0));
    for (int k = 0; k < 4; k++) EXPECT_EQ(projected[1].color[k], (200 >> 1) + 16) << k;
    EXPECT_EQ(std::vector<int32_t>(projectedIndexes, projectedIndexes + 6), (std::vector<int32_t>{10, 11, 12, 13, 12, 11}));

    // The surface standing for the mesh reads the model's edges in place.
    hxModelSurface standing;
    // The surface points into the set's edge vector, so adding edges to the set while the surface
    // is in use could leave that pointer dangling.
    mesh.InitStaticSurface(&standing);
    ASSERT_NE(standing.geometry, nullptr);
    EXPECT_EQ(standing.geometry->numSilEdges, 1);
    EXPECT_EQ(reinterpret_cast<const int32_t*>(standing.geometry->silEdges), set.silEdges.data());
    // Freed, the surface leaves the model's edges alone.
    R_FreeStaticTriSurf(standing.geometry);
    EXPECT_EQ(set.silEdges, (std::vector<int32_t>{0, 1, 1, 2}));
}

TEST_F(MD5WMeshTest, ShadowListsOfCountZeroStillAdvance) {
    AddVertexBuffer("{ Position 4 }", 6);
    wzMD5WMesh mesh;
    // The batches may be empty because DrawShadows takes its counts and indexes from the list
    // passed in, not from the batches.
    ASSERT_TRUE(Parse(mesh, "{ Material m ShadowVolumeBuffers 0 -1 PrimBatch [ 2 ] { PrimBatch { } PrimBatch { } } }"));
    // Counts per batch (without caps, with caps), then the indexes of each batch.
    const int32_t lists[4 + 9] = {0, 6, 3, 3, 1, 1, 1, 1, 1, 1, 2, 2, 2};
    // The list opens with two counts for each of the two batches, so the indexes start at entry 4.
    // Room for a batch is set by its count with caps: batch 0 draws nothing without them but still
    // occupies six entries, which puts batch 1's indexes at entry 10.
    hxRecordingGLScope gl;
    const float blocks[16] = {};
    // Drawn without caps, so the first count of each pair applies: 0 for batch 0 and 3 for batch
    // 1. In the recorded call 4 is GL_TRIANGLES and 5125 is GL_UNSIGNED_INT.
    mesh.DrawShadows(blocks, lists, false);
    // Batch 0 is skipped; batch 1 draws its three indexes after batch 0's six.
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glDrawElements"), (std::vector<std::string>{"glDrawElements 4 3 5125 p"}));
}
