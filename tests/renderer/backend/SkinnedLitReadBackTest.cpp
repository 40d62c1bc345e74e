// Skinned MD5W meshes lit, shaded and fogged on the GPU: a strip bent out of its plane, drawn
// from its own buffers by the interaction, stage and fog programs of its layout (or by a
// material program stage's skinned program, with the rows it is given), matches the
// same strip skinned here on the CPU (positions, normals and tangents turned by the blended
// joints) and drawn as an ordinary surface, and so does the converted biped, posed and lit;
// with its bind-pose frame, or unposed, each draws visibly otherwise, so the comparison sees
// what the programs pose.
#include "renderer/backend/DrawSkinned.h"

#include "renderer/RenderDefs.h"
#include "renderer/backend/DrawPaths.h"
#include "renderer/backend/DrawView.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/model/ModelMD5W.h"
#include "renderer/model/PrimBatch.h"
#include "renderer/model/VertexBuffer.h"
#include "tests/renderer/backend/GLProgramText.h"
#include "tests/renderer/backend/SceneSupport.h"
#include "tests/support/TestFileSystem.h"
// GL's macros after the material header, whose constants share their names.
#include "sys/QGL.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int COLUMNS = 14;
constexpr float HALF_X = 130.0f, HALF_Y = 70.0f;
// The tip joint's bind place and the turn it takes about y: the strip's right half rises.
constexpr float TIP_X = 10.0f, TURN_DEGREES = -35.0f;

struct StripForm {
    const char* what;
    bool weights;    // two blended joints per vertex, else one joint each
    bool mirrored;   // s runs against x: the tangent points down x and the first weight is negated
    int layout;      // the interaction layout the buffer matches
};

// One vertex as the test skins it: bind position and frame, the local joints and their weights.
struct Vertex {
    hxVec3 p, n, t, b;
    float s = 0, tc = 0;
    int joint[2] = {0, 1};
    float weight[2] = {1, 0};
};

std::string Join(std::initializer_list<float> values) {
    std::ostringstream out;
    for (float v : values) out << v << " ";
    return out.str();
}

// The strip's MD5W text and its vertexes: columns from x -130 to 130 at y -70 and 70, the tip's
// weight growing from 0 at x -50 to 1 at x 50 (one joint: the tip past x 0).
std::string StripText(const StripForm& form, std::vector<Vertex>& verts) {
    verts.clear();
    std::string rows, indexes;
    for (int c = 0; c < COLUMNS; c++) {
        const float x = -HALF_X + 2.0f * HALF_X * static_cast<float>(c) / (COLUMNS - 1);
        for (float y : {-HALF_Y, HALF_Y}) {
            Vertex v;
            v.p = hxVec3(x, y, 0);
            v.n = hxVec3(0, 0, 1);
            v.t = hxVec3(form.mirrored ? -1.0f : 1.0f, 0, 0);
            // t runs against y, so the binormal points down y whichever way s runs.
            v.b = hxVec3(0, -1, 0);
            v.s = form.mirrored ? (HALF_X - x) / (2 * HALF_X) : (x + HALF_X) / (2 * HALF_X);
            v.tc = (HALF_Y - y) / (2 * HALF_Y);
            std::string row = Join({v.p.x, v.p.y, v.p.z});
            if (form.weights) {
                // The heavier joint first, as converted meshes store them: its weight carries
                // the mirror mark, so it is never 0. Blend-index word 256: local joints 0 then 1.
                const float tip = std::clamp((x + 50.0f) / 100.0f, 0.0f, 1.0f);
                const bool tipFirst = tip > 0.5f;
                v.joint[0] = tipFirst ? 1 : 0;
                v.joint[1] = tipFirst ? 0 : 1;
                v.weight[0] = tipFirst ? tip : 1.0f - tip;
                v.weight[1] = 1.0f - v.weight[0];
                row += std::string(tipFirst ? "1 " : "256 ") + Join({form.mirrored ? -v.weight[0] : v.weight[0], v.weight[1], 0});
                row += Join({v.n.x, v.n.y, v.n.z, v.t.x, v.t.y, v.t.z});
            } else {
                v.joint[0] = x > 0.0f ? 1 : 0;
                row += std::to_string(v.joint[0]) + " " + Join({v.n.x, v.n.y, v.n.z, v.t.x, v.t.y, v.t.z, v.b.x, v.b.y, v.b.z});
            }
            row += "4294967295 " + Join({v.s, v.tc});
            rows += "\t\t\t" + row + "\n";
            verts.push_back(v);
        }
    }
    // Clockwise seen from above, where the camera is.
    for (int c = 0; c + 1 < COLUMNS; c++) {
        const int a = 2 * c;
        for (int i : {a, a + 1, a + 3, a, a + 3, a + 2}) indexes += std::to_string(i) + " ";
        indexes += "\n";
    }
    const int triangles = 2 * (COLUMNS - 1);
    const std::string n = std::to_string(verts.size()), m = std::to_string(3 * triangles), t = std::to_string(triangles);
    const std::string format = form.weights ? "Position 3 BlendIndex BlendWeight 3 4 Normal Tangent DiffuseColor TexCoord 2 0"
                                            : "Position 3 BlendIndex Normal Tangent Binormal DiffuseColor TexCoord 2 0";
    return "MD5WVersion 1\n"
           "Joint[ 2 ]\n{\n\t\"root\" -1  0 0 0  0 0 0\n\t\"tip\" 0  " + std::to_string(TIP_X) + " 0 0  0 0 0\n}\n"
           "VertexBuffer[ 1 ]\n{\n\tVertexBuffer\n\t{\n\t\tVertexFormat { " + format +
           " }\n\t\tSystemMemory\n\t\tVideoMemory\n\t\tVertex[ " + n + " ]\n\t\t{\n" + rows +
           "\t\t}\n\t}\n}\n"
           "IndexBuffer[ 1 ]\n{\n\tIndexBuffer\n\t{\n\t\tSystemMemory\n\t\tVideoMemory\n\t\tIndex[ " + m +
           " ]\n\t\t{\n\t\t\t" + indexes + "\t\t}\n\t}\n}\n"
           "Mesh[ 1 ]\n{\n\tMesh\n\t{\n\t\tMaterial \"textures/solid\"\n\t\tSilTraceBuffers 0 0\n\t\tDrawBuffers 0 0\n"
           "\t\tPrimBatch[ 1 ]\n\t\t{\n\t\t\tPrimBatch\n\t\t\t{\n\t\t\t\tTransform[ 2 ]\n\t\t\t\t{\n\t\t\t\t\t0\n"
           "\t\t\t\t\t1\n\t\t\t\t}\n\t\t\t\tSilTraceIndexedTriList 0 " + n + " 0 " + t +
           "\n\t\t\t\tDrawIndexedTriList 0 " + n + " 0 " + t + "\n\t\t\t}\n\t\t}\n\t}\n}\n"
           "Bounds -200 -200 -200  200 200 200\n";
}

// The tip turned about y at its bind place.
hxJointMat TurnedTip() {
    const float r = TURN_DEGREES * 3.14159265358979f / 180.0f;
    hxJointMat m;
    const float rows[3][3] = {{std::cos(r), 0, std::sin(r)}, {0, 1, 0}, {-std::sin(r), 0, std::cos(r)}};
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++) m(i, k) = rows[i][k];
    m.SetTranslation(hxVec3(TIP_X, 0, 0));
    return m;
}

hxJointMat Rest() {
    hxJointMat m;
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++) m(i, k) = i == k ? 1.0f : 0.0f;
    m.SetTranslation(hxVec3(0, 0, 0));
    return m;
}

// The surface the ordinary path draws: each vertex by the weighted joint blocks the instance
// loads into the programs (three rows of four per joint); the frame turned with them too, or
// left in the bind pose; or the vertexes left unposed.
enum class CpuPose { Posed, BindFrame, Unposed };

struct CpuStrip {
    std::vector<hxDrawVert> verts;
    std::vector<int32_t> indexes;
    hxTriangleSurface tri{};
    vertCache_t block{};

    void Build(const std::vector<Vertex>& source, const float* blocks, CpuPose pose) {
        verts.assign(source.size(), hxDrawVert());
        auto turn = [&](const Vertex& v, const hxVec3& x, float w) {
            hxVec3 out(0, 0, 0);
            for (int k = 0; k < 2; k++) {
                const float weight = v.weight[k];
                if (weight == 0.0f) continue;
                const float* rows = blocks + 16 * v.joint[k];
                for (int r = 0; r < 3; r++) {
                    out[r] += weight * (rows[4 * r] * x.x + rows[4 * r + 1] * x.y + rows[4 * r + 2] * x.z + rows[4 * r + 3] * w);
                }
            }
            return out;
        };
        for (size_t i = 0; i < source.size(); i++) {
            const Vertex& v = source[i];
            hxDrawVert& d = verts[i];
            std::memset(&d, 0, sizeof(d));
            d.position = pose == CpuPose::Unposed ? v.p : turn(v, v.p, 1.0f);
            const bool turned = pose == CpuPose::Posed;
            d.normal = turned ? turn(v, v.n, 0.0f) : v.n;
            d.tangents[0] = turned ? turn(v, v.t, 0.0f) : v.t;
            d.tangents[1] = turned ? turn(v, v.b, 0.0f) : v.b;
            d.texCoords = hxVec2(v.s, v.tc);
            for (uint8_t& c : d.color) c = 255;
        }
        indexes.clear();
        for (int c = 0; c + 1 < COLUMNS; c++) {
            const int a = 2 * c;
            for (int i : {a, a + 1, a + 3, a, a + 3, a + 2}) indexes.push_back(i);
        }
        tri = hxTriangleSurface{};
        tri.numVerts = static_cast<int>(verts.size());
        tri.verts = verts.data();
        tri.numIndexes = static_cast<int>(indexes.size());
        tri.indexes = indexes.data();
        tri.bounds = hxBounds(hxVec3(-200, -200, -200), hxVec3(200, 200, 200));
        block.memory = reinterpret_cast<uint8_t*>(verts.data());
        block.state = 2;
        block.vbo = 0;
        tri.ambientCache = &block;
    }
};

// Pixels two pictures differ by more than a few levels in any colour, and the pixels a picture
// differs from the background in.
struct Comparison {
    int differ = 0, drawn = 0, worst = 0;
};

Comparison Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const std::vector<uint8_t>& background) {
    Comparison out;
    for (size_t i = 0; i + 3 < a.size(); i += 4) {
        int d = 0, fromBackground = 0;
        for (int k = 0; k < 3; k++) {
            d = std::max(d, std::abs(static_cast<int>(a[i + k]) - static_cast<int>(b[i + k])));
            fromBackground = std::max(fromBackground, std::abs(static_cast<int>(b[i + k]) - static_cast<int>(background[i + k])));
        }
        out.worst = std::max(out.worst, d);
        out.differ += d > 4 ? 1 : 0;
        out.drawn += fromBackground > 4 ? 1 : 0;
    }
    return out;
}

const char* const SKINNED_MATERIALS =
    "textures/skinlit\n{\nbumpmap textures/tilted.tga\ndiffusemap textures/floord.tga\n}\n"
    "textures/skinstage\n{\n{\nblend gl_one, gl_zero\nmap textures/grid.tga\n}\n}\n"
    "textures/skinnormal\n{\n{\nblend gl_one, gl_zero\nmap textures/grid.tga\ntexGen normal\n}\n}\n"
    "lights/skinfog\n{\nfogLight\n{\nmap _white\nred 0.6\ngreen 0.5\nblue 0.4\nalpha 1\n}\n}\n"
    "textures/skinprogram\n{\n{\nprogram skinTint.vfp\nvertexParm 0 1, 0.75, 0.5, 1\nfragmentMap 0 textures/grid.tga\n}\n}\n";

// The program stage's pair: the ordinary program colours every vertex with its first parameter
// and passes the texture coordinates on; the skinned one poses the vertex first, as the stage
// texture program does, and reads its parameter past the joint rows.
const char* const TINT_PROGRAM =
    "!!ARBvp1.0\nOPTION ARB_position_invariant;\nMOV result.texcoord[0], vertex.texcoord[0];\n"
    "MOV result.color, program.local[0];\nEND\n"
    "!!ARBfp1.0\nTEMP T;\nTEX T, fragment.texcoord[0], texture[0], 2D;\nMUL result.color, T, fragment.color;\nEND\n";

std::string SkinnedTintProgram() {
    const std::string text = GLProgramText("md5wStdTex4.vp");
    const size_t tail = text.find("DP4 result.texcoord[0].x");
    if (tail == std::string::npos) return "";
    return text.substr(0, tail) + "MOV result.texcoord[0], vertex.attrib[8];\nMOV result.color, program.local[" +
           std::to_string(SKINNED_STAGE_LOCAL_BASE) + "];\nEND\n";
}

class SkinnedLitReadBackTest : public LitRoomFixture {
protected:
    void SetUp() override {
        SetUpRoom(SKINNED_MATERIALS);
        // Once the room has laid out its files: a bump map leaning in s and t, so that the light
        // reaches it through all three axes of the tangent frame; a stage texture of bands in s and t.
        TestFileSystem().Put("textures/tilted.tga", scene::Tga(4, 4, [](int, int) {
            return std::array<uint8_t, 3>{210, 70, 200};
        }));
        TestFileSystem().Put("textures/grid.tga", scene::Tga(16, 16, [](int x, int y) {
            return std::array<uint8_t, 3>{static_cast<uint8_t>(16 * x), static_cast<uint8_t>(16 * y), 90};
        }));
        savedPath = tr.backEndRenderer;
        tr.backEndRenderer = DRAW_PATH_ARB2;
        backEnd.glState.arrayBits = 0;
        ASSERT_TRUE(glConfig.ARBVertexProgramAvailable);
        lit = declManagerLocal.FindMaterial("textures/skinlit", false);
        stage = declManagerLocal.FindMaterial("textures/skinstage", false);
        normalStage = declManagerLocal.FindMaterial("textures/skinnormal", false);
        fog = declManagerLocal.FindMaterial("lights/skinfog", false);
        // The room's materials replaced the fixture's: its solid one is looked up again.
        solid = declManagerLocal.FindMaterial("textures/solid", false);
        ASSERT_NE(solid, nullptr);
        ASSERT_NE(lit, nullptr);
        ASSERT_NE(stage, nullptr);
        ASSERT_NE(normalStage, nullptr);
        ASSERT_EQ(normalStage->GetStage(0)->texgen, TG_DIFFUSE_CUBE);
        ASSERT_NE(fog, nullptr);
        ASSERT_TRUE(fog->IsFogLight());
    }
    void TearDown() override {
        tr.backEndRenderer = savedPath;
        LitRoomFixture::TearDown();
    }
    void PutSuiteFiles() override {
        TestFileSystem().Put("glprogs/skinTint.vfp", TINT_PROGRAM);
        TestFileSystem().Put("glprogs/md5wskinTint.vfp", SkinnedTintProgram());
    }
    std::vector<uint8_t> Render() {
        hxDrawViewCommand draw{{RCMD_DRAW_VIEW, nullptr}, &room.view};
        hxSetBufferCommand setBuffer{{RCMD_SET_BUFFER, &draw.header}, GL_BACK, 1};
        RB_ExecuteBackEndCommands(&setBuffer.header);
        std::vector<uint8_t> rgba(640u * 480u * 4u);
        qgl.qglReadBuffer(GL_BACK);
        qgl.qglReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    // The room's surface drawn with the geometry and material given, lit by the room's light
    // or fogged by the fog light.
    std::vector<uint8_t> Draw(hxTriangleSurface* tri, const hxMaterial* material, bool fogged) {
        regs = Evaluate(material);
        room.floorSurf.geo = tri;
        room.floorSurf.material = material;
        room.floorSurf.sort = material->GetSort();
        room.floorSurf.shaderRegisters = regs.data();
        if (fogged) {
            fogRegs = Evaluate(fog);
            fogLight = hxViewLight();
            fogLight.lightShader = fog;
            fogLight.shaderRegisters = fogRegs.data();
            fogLight.globalInteractions = &room.floorSurf;
            fogLight.fogPlane = hxPlane(0, 0, 1, -30);
            fogLight.scissor = room.light.scissor;
            fogLight.frustumTris = &frustum.tri;
            room.view.viewLights = &fogLight;
        } else {
            room.view.viewLights = &room.light;
        }
        return Render();
    }
    std::vector<uint8_t> Background(bool fogged) {
        room.view.numDrawSurfs = 0;
        room.light.localInteractions = nullptr;
        const std::vector<uint8_t> out = Draw(&frustum.tri, solid, fogged);
        room.view.numDrawSurfs = 1;
        room.light.localInteractions = &room.floorSurf;
        return out;
    }

    int savedPath = 0;
    const hxMaterial* lit = nullptr;
    const hxMaterial* stage = nullptr;
    const hxMaterial* normalStage = nullptr;
    const hxMaterial* fog = nullptr;
    std::vector<float> regs, fogRegs;
    hxViewLight fogLight;
    CpuStrip frustum;   // the fog light's volume: a strip far outside the view
};

}  // namespace

TEST_F(SkinnedLitReadBackTest, GpuPassesOfABentStripMatchItsCpuSkinnedDraw) {
    const StripForm forms[] = {
        {"two joints blended", true, false, 0},
        {"two joints blended, mirrored texture coordinates", true, true, 0},
        {"one joint per vertex", false, false, 1},
    };
    const struct {
        const char* pass;
        const hxMaterial* material;
        bool fogged;
        CpuPose wrong;   // what a GPU pass that did not pose its frame or vertexes would match
    } passes[] = {
        {"interaction", lit, false, CpuPose::BindFrame},
        {"ambient stage", stage, false, CpuPose::Unposed},
        {"ambient stage with coordinates from the normals", normalStage, false, CpuPose::BindFrame},
        {"fog", solid, true, CpuPose::Unposed},
    };
    {
        std::vector<Vertex> far;
        StripText(forms[0], far);
        for (Vertex& v : far) v.p += hxVec3(5000, 5000, 0);
        const float none[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        frustum.Build(far, none, CpuPose::Unposed);
    }
    for (const StripForm& form : forms) {
        SCOPED_TRACE(form.what);
        std::vector<Vertex> verts;
        TestFileSystem().Put("models/bent.md5w", StripText(form, verts));
        auto model = std::make_unique<wzRenderModelMD5W>();
        model->InitFromFile("models/bent.md5w");
        ASSERT_FALSE(model->IsDefaulted());
        wzMD5WMesh& mesh = *model->meshes[0];
        ASSERT_NE(mesh.GetDrawVertexBuffer(), nullptr);
        ASSERT_EQ(RB_ARB2_SkinnedLayout(SKINNED_INTERACTION, mesh.GetDrawVertexBuffer()->format), form.layout);

        hxJointMat joints[2] = {Rest(), TurnedTip()};
        hxRenderEntityParms entity;
        entity.joints = joints;
        entity.numJoints = 2;
        std::unique_ptr<hxRenderModel> instance(model->InstantiateDynamicModel(&entity, nullptr, nullptr, 0));
        ASSERT_NE(instance, nullptr);
        hxTriangleSurface* tri = instance->SurfaceAt(0)->geometry;
        ASSERT_NE(tri->meshSource, nullptr);
        ASSERT_NE(tri->skinMatrices, nullptr);
        room.floorSurf.geo = tri;
        for (hxSkinnedUse use : {SKINNED_INTERACTION, SKINNED_DEPTH, SKINNED_FOG}) {
            ASSERT_TRUE(RB_ARB2_CanDrawSkinned(&room.floorSurf, use)) << use;
        }

        for (const auto& pass : passes) {
            SCOPED_TRACE(pass.pass);
            const hxMaterial* material = pass.material;
            const std::vector<uint8_t> background = Background(pass.fogged);
            const std::vector<uint8_t> gpu = Draw(tri, material, pass.fogged);
            CpuStrip cpu;
            cpu.Build(verts, tri->skinMatrices, CpuPose::Posed);
            const std::vector<uint8_t> posed = Draw(&cpu.tri, material, pass.fogged);
            CpuStrip wrong;
            wrong.Build(verts, tri->skinMatrices, pass.wrong);
            const std::vector<uint8_t> unposed = Draw(&wrong.tri, material, pass.fogged);

            const Comparison same = Compare(gpu, posed, background);
            const Comparison moved = Compare(unposed, posed, background);
            EXPECT_GT(same.drawn, 12000);
            // Mesa's software rasteriser rounds the two alike: every pixel within four levels.
            EXPECT_LE(same.worst, 4) << same.differ << " pixels differ";
            EXPECT_GT(moved.differ, same.drawn / 10) << "worst " << moved.worst;
        }
    }
}

namespace {

// A joint turned about x at its bind place: the bind pose (the inverse of its inverted bind
// pose) with that turn put before it.
hxJointMat TurnedAtBind(const hxJointMat& inverted, float degrees) {
    hxJointMat bind;
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++) bind(i, k) = inverted(k, i);
    const hxVec3 t = inverted.GetTranslation();
    for (int i = 0; i < 3; i++) bind.mat[4 * i + 3] = -(bind(i, 0) * t.x + bind(i, 1) * t.y + bind(i, 2) * t.z);
    const float r = degrees * 3.14159265358979f / 180.0f;
    const float turn[3][3] = {{1, 0, 0}, {0, std::cos(r), -std::sin(r)}, {0, std::sin(r), std::cos(r)}};
    const hxVec3 at = bind.GetTranslation();
    hxJointMat out;
    for (int i = 0; i < 3; i++) {
        for (int k = 0; k < 3; k++) out(i, k) = turn[i][0] * bind(0, k) + turn[i][1] * bind(1, k) + turn[i][2] * bind(2, k);
    }
    out.SetTranslation(at);
    return out;
}

// One converted mesh posed here from its draw buffer: each drawn vertex's joints and weights
// (the fourth weight what the three stored leave of one, a negated first weight marking a
// mirrored vertex) applied to its position, normal and tangent; the binormal is the buffer's
// when it keeps one, else tangent cross normal, turned over for mirrored vertexes.
void PoseFromDrawBuffer(wzMD5WMesh& mesh, const float* blocks, CpuStrip& out) {
    const wzVertexBuffer& buffer = *mesh.GetDrawVertexBuffer();
    const wzVertexLayout& f = buffer.format;
    out.verts.assign(static_cast<size_t>(mesh.drawVertexCount), hxDrawVert());
    out.indexes.assign(static_cast<size_t>(mesh.drawIndexCount), 0);
    std::vector<hxDrawVert> rest(out.verts.size());
    mesh.WriteDrawSurface(rest.data(), out.indexes.data(), 0);
    size_t at = 0;
    for (int b = 0; b < mesh.batchCount; b++) {
        const wzMD5WPrimBatch& batch = mesh.batches[b];
        for (int v = 0; v < batch.drawVertexCount; v++, at++) {
            const uint8_t* vertex = buffer.systemVertices + static_cast<size_t>(f.vertexSize) * (batch.drawFirstVertex + v);
            auto floats = [&](int component) { return reinterpret_cast<const float*>(vertex + f.componentOffsets[component]); };
            const uint8_t* joints = vertex + f.componentOffsets[wzComponent::BlendIndex];
            float weights[4] = {1, 0, 0, 0};
            bool mirrored = false;
            if (f.Has(wzComponent::BlendWeight)) {
                const float* w = floats(wzComponent::BlendWeight);
                mirrored = w[0] < 0.0f;
                weights[0] = std::fabs(w[0]);
                weights[1] = w[1];
                weights[2] = w[2];
                weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
            }
            auto turn = [&](const float* x, float w) {
                hxVec3 r(0, 0, 0);
                for (int k = 0; k < 4; k++) {
                    if (weights[k] == 0.0f) continue;
                    const float* rows = blocks + 16 * joints[k];
                    for (int i = 0; i < 3; i++) {
                        r[i] += weights[k] * (rows[4 * i] * x[0] + rows[4 * i + 1] * x[1] + rows[4 * i + 2] * x[2] + rows[4 * i + 3] * w);
                    }
                }
                return r;
            };
            hxDrawVert& d = out.verts[at];
            std::memset(&d, 0, sizeof(d));
            d.position = turn(floats(wzComponent::Position), 1.0f);
            d.normal = turn(floats(wzComponent::Normal), 0.0f);
            d.tangents[0] = turn(floats(wzComponent::Tangent), 0.0f);
            if (f.Has(wzComponent::Binormal)) {
                d.tangents[1] = turn(floats(wzComponent::Binormal), 0.0f);
            } else {
                d.tangents[1] = d.tangents[0].Cross(d.normal) * (mirrored ? -1.0f : 1.0f);
            }
            d.texCoords = rest[at].texCoords;
            for (uint8_t& c : d.color) c = 255;
        }
        blocks += 16 * batch.transformCount;
    }
    out.tri = hxTriangleSurface{};
    out.tri.numVerts = static_cast<int>(out.verts.size());
    out.tri.verts = out.verts.data();
    out.tri.numIndexes = static_cast<int>(out.indexes.size());
    out.tri.indexes = out.indexes.data();
    out.tri.bounds = mesh.bounds;
    out.block.memory = reinterpret_cast<uint8_t*>(out.verts.data());
    out.block.state = 2;
    out.block.vbo = 0;
    out.tri.ambientCache = &out.block;
}

}  // namespace

TEST_F(SkinnedLitReadBackTest, GpuInteractionsOfAPosedConvertedBipedMatchItsCpuSkinnedDraw) {
    std::ifstream in(std::string(ORVAN_TEST_MAPS) + "/models/md5/testchar/testchar.md5mesh", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty());
    TestFileSystem().Put("models/biped.md5mesh", text.str());
    hxRenderModelMD5 md5;
    md5.InitFromFile("models/biped.md5mesh");
    ASSERT_FALSE(md5.IsDefaulted());
    wzRenderModelMD5W model;
    ASSERT_TRUE(model.ConvertFromMD5(md5));
    // Every joint turned about x at its own place, by -40 to 40 degrees.
    std::vector<hxJointMat> joints(static_cast<size_t>(model.JointCount()));
    for (size_t j = 0; j < joints.size(); j++) {
        joints[j] = TurnedAtBind(model.invertedBindPose[j], 20.0f * (static_cast<float>(j % 5) - 2.0f));
    }
    hxRenderEntityParms parms;
    parms.joints = joints.data();
    parms.numJoints = model.JointCount();
    std::unique_ptr<hxRenderModel> instance(model.InstantiateDynamicModel(&parms, nullptr, nullptr, 0));
    ASSERT_NE(instance, nullptr);

    // The figure, a box at each joint, laid on its back along the floor three times its size, its
    // arms spread, its middle under the light, seen from 200 units above.
    const float model4[16] = {0, 0, 3, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, -100, 0, 1};
    room.view.renderView.viewOrigin = hxVec3(0, 0, 200);
    room.view.worldSpace.modelViewMatrix[14] = -200.0f;
    std::memcpy(room.space.modelMatrix, model4, sizeof(model4));
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            float sum = 0;
            for (int k = 0; k < 4; k++) sum += room.view.worldSpace.modelViewMatrix[4 * k + r] * model4[4 * c + k];
            room.space.modelViewMatrix[4 * c + r] = sum;
        }
    }
    const int count = instance->SurfaceCount();
    ASSERT_GT(count, 0);
    std::vector<hxDrawSurf> gpuSurfs(static_cast<size_t>(count)), cpuSurfs(gpuSurfs.size()), bindSurfs(gpuSurfs.size());
    std::vector<hxDrawSurf*> list(gpuSurfs.size());
    std::vector<CpuStrip> posed(gpuSurfs.size()), bind(gpuSurfs.size());
    regs = Evaluate(lit);
    int layouts[2] = {0, 0};
    for (int s = 0; s < count; s++) {
        hxTriangleSurface* tri = instance->SurfaceAt(s)->geometry;
        ASSERT_NE(tri->meshSource, nullptr);
        const int layout = RB_ARB2_SkinnedLayout(SKINNED_INTERACTION, tri->meshSource->GetDrawVertexBuffer()->format);
        ASSERT_TRUE(layout == 0 || layout == 1) << "surface " << s;
        layouts[layout]++;
        PoseFromDrawBuffer(*tri->meshSource, tri->skinMatrices, posed[static_cast<size_t>(s)]);
        // The bind-pose frame at the posed places, as posing positions alone would light.
        bind[static_cast<size_t>(s)].verts = posed[static_cast<size_t>(s)].verts;
        std::vector<hxDrawVert> rest(bind[static_cast<size_t>(s)].verts.size());
        std::vector<int32_t> restIndexes(posed[static_cast<size_t>(s)].indexes.size());
        tri->meshSource->WriteDrawSurface(rest.data(), restIndexes.data(), 0);
        CpuStrip& b = bind[static_cast<size_t>(s)];
        b.indexes = restIndexes;
        for (size_t v = 0; v < b.verts.size(); v++) {
            b.verts[v].normal = rest[v].normal;
            b.verts[v].tangents[0] = rest[v].tangents[0];
            b.verts[v].tangents[1] = rest[v].tangents[1];
        }
        b.tri = posed[static_cast<size_t>(s)].tri;
        b.tri.verts = b.verts.data();
        b.tri.indexes = b.indexes.data();
        b.block.memory = reinterpret_cast<uint8_t*>(b.verts.data());
        b.block.state = 2;
        b.tri.ambientCache = &b.block;
        for (auto* set : {&gpuSurfs, &cpuSurfs, &bindSurfs}) {
            hxDrawSurf& d = (*set)[static_cast<size_t>(s)];
            d = room.floorSurf;
            d.material = lit;
            d.sort = lit->GetSort();
            d.shaderRegisters = regs.data();
        }
        gpuSurfs[static_cast<size_t>(s)].geo = tri;
        cpuSurfs[static_cast<size_t>(s)].geo = &posed[static_cast<size_t>(s)].tri;
        bindSurfs[static_cast<size_t>(s)].geo = &b.tri;
    }
    // The biped's vertexes follow one joint each.
    EXPECT_GT(layouts[1], 0);
    auto render = [&](std::vector<hxDrawSurf>& surfs) {
        for (size_t s = 0; s < surfs.size(); s++) {
            list[s] = &surfs[s];
            surfs[s].nextOnLight = s + 1 < surfs.size() ? &surfs[s + 1] : nullptr;
        }
        room.view.drawSurfs = list.data();
        room.view.numDrawSurfs = count;
        room.light.localInteractions = &surfs[0];
        room.view.viewLights = &room.light;
        return Render();
    };
    const std::vector<uint8_t> gpu = render(gpuSurfs);
    const std::vector<uint8_t> cpu = render(cpuSurfs);
    const std::vector<uint8_t> bindFrame = render(bindSurfs);
    room.view.numDrawSurfs = 0;
    room.light.localInteractions = nullptr;
    const std::vector<uint8_t> background = Render();

    const Comparison same = Compare(gpu, cpu, background);
    const Comparison frame = Compare(bindFrame, cpu, background);
    EXPECT_GT(same.drawn, 2000);
    EXPECT_LE(same.worst, 4) << same.differ << " pixels differ";
    EXPECT_GT(frame.differ, same.drawn / 10) << "worst " << frame.worst;
}

namespace {

// GL's column-major product a * b.
void Product(const float* a, const float* b, float* out) {
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            out[4 * c + r] = 0.0f;
            for (int k = 0; k < 4; k++) out[4 * c + r] += a[4 * k + r] * b[4 * c + k];
        }
}

}  // namespace

TEST_F(SkinnedLitReadBackTest, ProgramStageOfABentStripPosesItThroughTheSkinnedProgramWithItsRows) {
    const hxMaterial* program = declManagerLocal.FindMaterial("textures/skinprogram", false);
    ASSERT_NE(program, nullptr);
    const hxProgramStage* ps = program->GetStage(0)->programStage;
    ASSERT_NE(ps, nullptr);
    ASSERT_NE(ps->vertexProgram, 0);
    ASSERT_NE(ps->md5wVertexProgram, 0);
    using GetEnv = void (*)(GLenum, GLuint, GLfloat*);
    const auto getEnv = reinterpret_cast<GetEnv>(SDL_GL_GetProcAddress("glGetProgramEnvParameterfvARB"));
    ASSERT_NE(getEnv, nullptr);
    {
        std::vector<Vertex> far;
        StripText({"", true, false, 0}, far);
        for (Vertex& v : far) v.p += hxVec3(5000, 5000, 0);
        const float none[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        frustum.Build(far, none, CpuPose::Unposed);
    }
    // The entity turned a quarter about z and moved, so that its inverse differs from its own
    // rows and the view origin in its space from the world's.
    const float model[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 20, -10, 5, 1};
    std::copy(model, model + 16, room.space.modelMatrix);
    std::copy(model, model + 16, room.space.modelViewMatrix);
    room.space.modelViewMatrix[14] = 5.0f - scene::EYE_Z;

    std::vector<Vertex> verts;
    TestFileSystem().Put("models/bent.md5w", StripText({"two joints blended", true, false, 0}, verts));
    auto md5w = std::make_unique<wzRenderModelMD5W>();
    md5w->InitFromFile("models/bent.md5w");
    ASSERT_FALSE(md5w->IsDefaulted());
    hxJointMat joints[2] = {Rest(), TurnedTip()};
    hxRenderEntityParms entity;
    entity.joints = joints;
    entity.numJoints = 2;
    std::unique_ptr<hxRenderModel> instance(md5w->InstantiateDynamicModel(&entity, nullptr, nullptr, 0));
    ASSERT_NE(instance, nullptr);
    hxTriangleSurface* tri = instance->SurfaceAt(0)->geometry;
    ASSERT_NE(tri->meshSource, nullptr);

    const std::vector<uint8_t> background = Background(false);
    const std::vector<uint8_t> gpu = Draw(tri, program, false);
    // The rows the skinned program was given, read before the ordinary surfaces draw.
    float rows[100][4] = {};
    for (int i = 75; i < 100; i++) getEnv(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(i), rows[i]);
    CpuStrip cpu;
    cpu.Build(verts, tri->skinMatrices, CpuPose::Posed);
    const std::vector<uint8_t> posed = Draw(&cpu.tri, program, false);
    CpuStrip unposedStrip;
    unposedStrip.Build(verts, tri->skinMatrices, CpuPose::Unposed);
    const std::vector<uint8_t> unposed = Draw(&unposedStrip.tri, program, false);

    const Comparison same = Compare(gpu, posed, background);
    const Comparison moved = Compare(unposed, posed, background);
    EXPECT_GT(same.drawn, 12000);
    EXPECT_LE(same.worst, 4) << same.differ << " pixels differ";
    EXPECT_GT(moved.differ, same.drawn / 10) << "worst " << moved.worst;

    const float* p = room.view.projectionMatrix;
    float mvp[16];
    Product(p, room.space.modelViewMatrix, mvp);
    const hxVec3 eye(0, 0, scene::EYE_Z);
    const float t[3] = {model[12], model[13], model[14]};
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            EXPECT_NEAR(rows[75 + r][c], mvp[4 * c + r], 1e-4f) << "model-view-projection row " << r;
            EXPECT_NEAR(rows[81 + r][c], p[4 * c + r], 1e-6f) << "projection row " << r;
        }
    }
    // The model matrix is a turn and a move: its inverse is the turn's transpose after the move back.
    for (int r = 0; r < 3; r++) {
        float d = 0.0f, local = 0.0f;
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(rows[97 + r][c], model[4 * r + c], 1e-6f) << "inverse row " << r;
            d -= model[4 * r + c] * t[c];
            local += model[4 * r + c] * (eye[c] - t[c]);
        }
        EXPECT_NEAR(rows[97 + r][3], d, 1e-4f) << "inverse row " << r;
        EXPECT_NEAR(rows[80][r], local, 1e-3f) << "view origin in model space";
    }
    EXPECT_EQ(rows[80][3], 1.0f);
}
