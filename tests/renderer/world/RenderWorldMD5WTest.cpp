// The render-mesh form of the map geometry: a ".proc" load converted into MD5W area models over
// shared buffers, written as ".MD5WProc" and read back in place of the ".proc"; the reader's
// refusals, the grouping of the shared buffers, and the compressed export.
#include "baselib/Exception.h"
#include "framework/console/CVar.h"
#include "baselib/text/BinaryLexer.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Token.h"
#include "framework/session/Session.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelMD5W.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurface.h"
#include "tests/renderer/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A floor quad (two triangles) of the given height as one surface of a model.
std::string Quad(float z) {
    const std::string h = std::to_string(z);
    return "{ \"textures/floor\" 4 6 ( 0 0 " + h + " 0 0 0 0 1 ) ( 64 0 " + h + " 1 0 0 0 1 ) ( 64 64 " + h +
           " 1 1 0 0 1 ) ( 0 64 " + h + " 0 1 0 0 1 ) 0 1 2 0 2 3 }";
}

// Two areas joined by one portal, each with a floor; a shadow model of one triangle.
const std::string kTwoRooms = "PROC \"4\"\n4242\n"
                              "model { \"_area0\" 1 0\n" + Quad(0.0f) + " }\n"
                              "model { \"_area1\" 1 0\n" + Quad(8.0f) + " }\n"
                              "shadowModel { \"_prelight_lamp\" 3 0 0 3 0 ( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) 0 1 2 }\n"
                              "interAreaPortals { 2 1\n"
                              "4 0 1 ( 0 -8 0 ) ( 0 8 0 ) ( 0 8 8 ) ( 0 -8 8 )\n}\n"
                              "nodes { 1 ( 1 0 0 0 ) -2 -1 }\n";

// A model of n vertices, n / 3 separate triangles, none sharing a position.
std::string TriangleModel(const std::string& name, int n) {
    std::string text = "model { \"" + name + "\" 1 0 { \"textures/floor\" " + std::to_string(n) + " " +
                       std::to_string(n) + "\n";
    for (int v = 0; v < n; v++) {
        text += "( " + std::to_string(v) + " " + std::to_string(v % 3) + " 0 0 0 0 0 1 )\n";
    }
    for (int i = 0; i < n; i++) text += std::to_string(i) + " ";
    return text + "} }\n";
}

class RenderWorldMD5WTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        renderModelManager->Init();
    }
    void TearDown() override {
        world.reset();
        renderModelManager->Shutdown();
        hxRealCVars::Set("r_convertProcToMD5W", "0");
        hxRealCVars::Set("r_forceConvertMD5W", "0");
        ModelTest::TearDown();
    }
    // Loads maps/<name>; the error text when a load error ended it.
    std::string Load(const std::string& name, bool* result = nullptr) {
        try {
            const bool loaded = world->InitFromMap(("maps/" + name).c_str());
            if (result != nullptr) *result = loaded;
        } catch (const hxException&) {
            return TestCommon().LastErrorText();
        }
        return "";
    }
    std::string ConvertAndWrite(const std::string& name, const std::string& proc, bool compress) {
        TestFileSystem().Put("maps/" + name + ".proc", proc);
        hxRealCVars::Set("r_convertProcToMD5W", "1");
        EXPECT_EQ(Load(name), "");
        hxRealCVars::Set("r_convertProcToMD5W", "0");
        EXPECT_TRUE(world->ConvertedToMD5W());
        const std::string written = "maps/" + name + ".MD5WProc";
        // The token form is written only when asked for.
        TestFileSystem().RemoveFile((written + "c").c_str(), nullptr);
        EXPECT_TRUE(world->WriteMD5WProcFile(compress));
        EXPECT_EQ(TestFileSystem().writeBaseOf[written], "fs_devpath");
        EXPECT_TRUE(TestFileSystem().Get(written + "c").empty());
        hxRealCVars::Set("com_BinaryWrite", "1");
        EXPECT_TRUE(world->WriteMD5WProcFile(compress));
        hxRealCVars::Set("com_BinaryWrite", "0");
        // Its token form follows it, made from the whole closed file.
        const std::string tokens = TestFileSystem().Get(written + "c");
        EXPECT_FALSE(tokens.empty());
        hxBinaryLexer binary(written.c_str(), LEXF_READ_TOKEN_FILE, false);
        hxLexer text(written.c_str(), 0, false);
        hxToken a, b;
        int count = 0;
        while (text.ReadToken(&a)) {
            EXPECT_TRUE(binary.ReadToken(&b));
            EXPECT_EQ(a.type, b.type) << count;
            // A number is kept as its value, so only the value must match.
            if (a.type == TOKEN_NUMBER) {
                EXPECT_EQ(a.GetIntValue(), b.GetIntValue()) << a.Text();
            } else {
                EXPECT_EQ(std::string(a.Text()), std::string(b.Text())) << count;
            }
            count++;
        }
        EXPECT_FALSE(binary.ReadToken(&b));
        EXPECT_GT(count, 10);
        return TestFileSystem().Get(written);
    }
    static int Triangles(const hxRenderModel* model) {
        int indexes = 0;
        for (int s = 0; s < model->SurfaceCount(); s++) indexes += model->SurfaceAt(s)->geometry->numIndexes;
        return indexes / 3;
    }

    std::unique_ptr<hxRenderWorldLocal> world = std::make_unique<hxRenderWorldLocal>();
};

TEST_F(RenderWorldMD5WTest, AConvertedWorldIsWrittenAndReadInPlaceOfTheProc) {
    const std::string text = ConvertAndWrite("rooms", kTwoRooms, false);
    ASSERT_EQ(text.rfind("MD5WProcVersion 4\n4242\n\n", 0), 0u) << text.substr(0, 80);
    // Drawn models share trace, draw and shadow buffers; the shadow model has a group of its own.
    const wzMD5WBufferSet* shared = world->MD5WBuffers();
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(shared->VertexBufferCount(), 4);
    EXPECT_EQ(shared->VertexBuffer(0)->flags, 0x41u);
    EXPECT_EQ(shared->VertexBuffer(1)->flags, 0x83u);
    EXPECT_EQ(shared->VertexBuffer(2)->flags, 0x102u);
    EXPECT_EQ(shared->VertexBuffer(3)->flags, 0x202u);
    EXPECT_EQ(shared->VertexBuffer(1)->vertexCount, 8);
    ASSERT_EQ(shared->IndexBufferCount(), 3);
    EXPECT_EQ(shared->IndexBuffer(2)->flags, 2u);
    hxRenderModel* area1 = renderModelManager->LookupModelNoDefault("_area1");
    ASSERT_NE(area1, nullptr);
    EXPECT_TRUE(area1->IsMD5WModel());
    EXPECT_EQ(Triangles(area1), 2);

    // A second world finds the written file first and reads the same areas and portals.
    TestFileSystem().Put("maps/rooms.proc", "PROC \"4\" 0 damaged {");
    world = std::make_unique<hxRenderWorldLocal>();
    bool loaded = false;
    ASSERT_EQ(Load("rooms", &loaded), "");
    EXPECT_TRUE(loaded);
    EXPECT_FALSE(world->ConvertedToMD5W());
    EXPECT_FALSE(world->WriteMD5WProcFile(false));
    EXPECT_EQ(world->NumAreas(), 2);
    EXPECT_EQ(world->NumPortals(), 1);
    EXPECT_EQ(world->Area(0).portals->intoArea, 1);
    EXPECT_EQ(world->PointInArea(hxVec3(10.0f, 0.0f, 1.0f)), 1);
    area1 = renderModelManager->LookupModelNoDefault("_area1");
    ASSERT_NE(area1, nullptr);
    EXPECT_TRUE(area1->IsMD5WModel());
    ASSERT_EQ(Triangles(area1), 2);
    const hxTriangleSurface* floor = area1->SurfaceAt(0)->geometry;
    ASSERT_NE(floor->skinnedPositions, nullptr);
    EXPECT_EQ(floor->skinnedPositions[2].x, 64.0f);
    EXPECT_EQ(floor->skinnedPositions[2].z, 8.0f);

    // Forcing conversion reads the ".proc" again, here the damaged one.
    hxRealCVars::Set("r_forceConvertMD5W", "1");
    world = std::make_unique<hxRenderWorldLocal>();
    EXPECT_NE(Load("rooms"), "");
}

// Asked to read binary token forms, the render-mesh file is read and stamped by its token file:
// the text touched alone keeps the world, and the token file alone is a whole map.
TEST_F(RenderWorldMD5WTest, TheTokenFormOfTheRenderMeshFileIsReadAndStampsTheWorld) {
    ConvertAndWrite("rooms", kTwoRooms, false);
    const std::string tokens = TestFileSystem().Get("maps/rooms.MD5WProcc");
    ASSERT_FALSE(tokens.empty());
    // Both texts are damaged past their headers, so only the token form can give the areas.
    TestFileSystem().Put("maps/rooms.MD5WProc", "MD5WProcVersion 4 4242 @@@", 5);
    TestFileSystem().Put("maps/rooms.proc", "PROC \"4\" 0 damaged {", 5);
    TestFileSystem().Put("maps/rooms.MD5WProcc", tokens, 7);
    hxRealCVars::Set("com_BinaryRead", "1");
    struct Restore {
        ~Restore() { hxRealCVars::Set("com_BinaryRead", "0"); }
    } restore;
    world = std::make_unique<hxRenderWorldLocal>();
    bool loaded = false;
    ASSERT_EQ(Load("rooms", &loaded), "");
    EXPECT_TRUE(loaded);
    EXPECT_EQ(world->NumAreas(), 2);
    EXPECT_EQ(world->NumPortals(), 1);
    hxRenderModel* area1 = renderModelManager->LookupModelNoDefault("_area1");
    ASSERT_NE(area1, nullptr);
    EXPECT_TRUE(area1->IsMD5WModel());
    EXPECT_EQ(Triangles(area1), 2);
    TestCommon().Clear();
    TestFileSystem().Put("maps/rooms.MD5WProc", "MD5WProcVersion 4 4242 @@@", 9);
    ASSERT_EQ(Load("rooms"), "");
    EXPECT_NE(TestCommon().printed.find("retaining existing map"), std::string::npos);

    TestFileSystem().RemoveFile("maps/rooms.MD5WProc", nullptr);
    world = std::make_unique<hxRenderWorldLocal>();
    loaded = false;
    ASSERT_EQ(Load("rooms", &loaded), "");
    EXPECT_TRUE(loaded);
    EXPECT_EQ(world->NumAreas(), 2);
    EXPECT_EQ(world->PointInArea(hxVec3(10.0f, 0.0f, 1.0f)), 1);
}

// A session that counts the load screen's updates.
class CountingSession final : public hxSession {
public:
    bool IsNetworkGame() const override { return false; }
    void LoadPacifier() override { updates++; }
    int updates = 0;
};

// The load screen is kept up through a load of either form: at the look-up, at each section
// (the text form's five, the render-mesh form's four buffer sections), once the portals and the
// nodes are allocated, and, for the text form only, at the three steps that finish the world.
TEST_F(RenderWorldMD5WTest, BothFormsKeepTheLoadScreenUpThroughTheLoad) {
    CountingSession counting;
    hxSession* const saved = session;
    session = &counting;
    TestFileSystem().Put("maps/plain.proc", kTwoRooms);
    ASSERT_EQ(Load("plain"), "");
    EXPECT_EQ(counting.updates, 1 + 1 + 5 + 2 + 3);
    session = saved;
    ConvertAndWrite("rooms", kTwoRooms, false);
    world = std::make_unique<hxRenderWorldLocal>();
    session = &counting;
    counting.updates = 0;
    ASSERT_EQ(Load("rooms"), "");
    EXPECT_FALSE(world->ConvertedToMD5W());
    EXPECT_EQ(counting.updates, 1 + 1 + 4 + 2);
    session = saved;
}

TEST_F(RenderWorldMD5WTest, TheReaderRefusesOtherVersionsAndSectionsOutOfOrder) {
    for (const char* version : {"3", "5"}) {
        SCOPED_TRACE(version);
        TestFileSystem().Put("maps/v.MD5WProc", std::string("MD5WProcVersion ") + version + " 7\n"
                                                "interAreaPortals { 2 0 } nodes { 1 ( 1 0 0 0 ) -2 -1 }");
        TestCommon().Clear();
        bool loaded = true;
        ASSERT_EQ(Load("v", &loaded), "");
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(Warned("maps/v.MD5WProc is wrong version"));
        EXPECT_EQ(world->NumAreas(), 0);
    }
    TestFileSystem().Put("maps/id.MD5WProc", "PROC 4 7");
    bool loaded = true;
    ASSERT_EQ(Load("id", &loaded), "");
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(Warned("bad id 'PROC' instead of 'MD5WProcVersion'"));

    // Index buffers are read only after vertex buffers: first, the keyword is a bad token.
    TestFileSystem().Put("maps/order.MD5WProc",
                         "MD5WProcVersion 4 7 IndexBuffer[ 1 ] { IndexBuffer { Index[ 3 ] { 0 1 2 } } }");
    EXPECT_NE(Load("order").find("bad token \"IndexBuffer\""), std::string::npos);
    // Counts and buffer references beyond what was read are the lexer's errors.
    TestFileSystem().Put("maps/count.MD5WProc", "MD5WProcVersion 4 7 VertexBuffer[ 99999 ] { }");
    EXPECT_NE(Load("count").find("bad VertexBuffer count"), std::string::npos);
}

TEST_F(RenderWorldMD5WTest, ShadowVertexGroupsSplitAt32768) {
    // Each drawn vertex takes two shadow vertices: 9000-vertex models pass 32768 in pairs, and a
    // 17000-vertex model passes it alone.
    const struct {
        std::vector<int> vertices;
        int groups;
        int firstGroupVertices;
    } cases[] = {
        {{9000, 9000, 3}, 2, 9000},
        {{3, 16998, 3}, 3, 3},
        {{3, 6, 9}, 1, 18},
    };
    for (const auto& c : cases) {
        std::string proc = "PROC \"4\" 1\n";
        for (size_t m = 0; m < c.vertices.size(); m++) {
            proc += TriangleModel("_area" + std::to_string(m), c.vertices[m]);
        }
        proc += "interAreaPortals { " + std::to_string(c.vertices.size()) + " 0 }\n";
        SCOPED_TRACE(proc.size());
        TestFileSystem().Put("maps/groups.proc", proc);
        hxRealCVars::Set("r_convertProcToMD5W", "1");
        world = std::make_unique<hxRenderWorldLocal>();
        ASSERT_EQ(Load("groups"), "");
        const wzMD5WBufferSet* shared = world->MD5WBuffers();
        ASSERT_NE(shared, nullptr);
        ASSERT_EQ(shared->VertexBufferCount(), 3 * c.groups);
        for (int g = 0; g < c.groups; g++) {
            EXPECT_LE(shared->VertexBuffer(3 * g + 2)->vertexCount, 2 * 16998);
            EXPECT_EQ(shared->VertexBuffer(3 * g + 2)->flags, 0x102u);
        }
        EXPECT_EQ(shared->VertexBuffer(1)->vertexCount, c.firstGroupVertices);
        for (size_t m = 0; m < c.vertices.size(); m++) {
            const hxRenderModel* model = world->LocalModels()[m];
            ASSERT_TRUE(model->IsMD5WModel());
            EXPECT_EQ(Triangles(model), c.vertices[m] / 3);
        }
    }
}

TEST_F(RenderWorldMD5WTest, ACompressedExportPacksOnlyDrawAndPrecomputedShadowBuffers) {
    const std::string text = ConvertAndWrite("packed", kTwoRooms, true);
    const wzMD5WBufferSet* shared = world->MD5WBuffers();
    ASSERT_EQ(shared->VertexBufferCount(), 4);
    for (int v = 0; v < 4; v++) {
        const wzVertexBuffer& buffer = *shared->VertexBuffer(v);
        const bool packed = (buffer.flags & (wzVertexBuffer::RoleDraw | wzVertexBuffer::RolePrecomputedShadow)) != 0;
        SCOPED_TRACE(v);
        EXPECT_EQ((buffer.flags & wzVertexBuffer::WriteLoadFormat) != 0, packed);
        EXPECT_EQ((buffer.flags & wzVertexBuffer::ContentsNotStored) != 0, !packed);
        if (buffer.format.Has(wzComponent::Normal)) {
            EXPECT_EQ(buffer.loadFormat.componentTypes[wzComponent::Normal], wzComponentType::Dec_10_10_10N);
        }
    }
    // What the export left out is rebuilt on reading.
    world = std::make_unique<hxRenderWorldLocal>();
    ASSERT_EQ(Load("packed"), "");
    const hxRenderModel* area0 = renderModelManager->LookupModelNoDefault("_area0");
    ASSERT_NE(area0, nullptr);
    ASSERT_EQ(Triangles(area0), 2);
    EXPECT_EQ(area0->SurfaceAt(0)->geometry->skinnedPositions[1].x, 64.0f);
    EXPECT_EQ(area0->SurfaceAt(0)->geometry->skinnedPositions[3].y, 64.0f);

    // Forced, the ".proc" converts again; a plain export writes every buffer's rows.
    hxRealCVars::Set("r_forceConvertMD5W", "1");
    world = std::make_unique<hxRenderWorldLocal>();
    const std::string plain = ConvertAndWrite("packed", kTwoRooms, false);
    EXPECT_EQ(plain.find("Dec_10_10_10N"), std::string::npos);
    EXPECT_GT(plain.size(), text.size());
    EXPECT_NE(text.find("Dec_10_10_10N"), std::string::npos);
}

TEST_F(RenderWorldMD5WTest, AWorldWithoutVerticesKeepsItsModelsUnconverted) {
    TestFileSystem().Put("maps/empty.proc", "PROC \"4\" 0 model { \"_area0\" 0 0 }");
    hxRealCVars::Set("r_convertProcToMD5W", "1");
    ASSERT_EQ(Load("empty"), "");
    EXPECT_FALSE(world->ConvertedToMD5W());
    EXPECT_FALSE(world->WriteMD5WProcFile(false));
    const hxRenderModel* area0 = renderModelManager->LookupModelNoDefault("_area0");
    ASSERT_NE(area0, nullptr);
    EXPECT_FALSE(area0->IsMD5WModel());
}

}  // namespace
