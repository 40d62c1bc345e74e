// Hand-built views for the back-end suites: a floor square lit by one point light, the shadow
// volume of a pillar standing between them, a camera looking straight down, and the images and
// materials they use, with a CPU evaluation of the floor's lighting to compare pixels with.
#pragma once

#include "renderer/backend/ARBProgramIndex.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"
#include "tests/renderer/backend/GLMaterialFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace scene {

// A 32-bit TGA (rows top first) whose texel (x, y) is colour(x, y).
template <typename F>
std::string Tga(int width, int height, F colour) {
    std::string h(18, '\0');
    h[2] = 2;
    h[12] = static_cast<char>(width);
    h[14] = static_cast<char>(height);
    h[16] = 32;
    h[17] = 0x20;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const std::array<uint8_t, 3> c = colour(x, y);
            h += static_cast<char>(c[2]);
            h += static_cast<char>(c[1]);
            h += static_cast<char>(c[0]);
            h += static_cast<char>(255);
        }
    }
    return h;
}

constexpr float LIGHT_X = 0.0f, LIGHT_Y = 0.0f, LIGHT_Z = 100.0f;
constexpr float LIGHT_RADIUS = 200.0f;
constexpr float EYE_Z = 400.0f;
constexpr float LIGHT_RGB[3] = {0.5f, 0.4f, 0.3f};
constexpr uint8_t DIFFUSE_RGB[3] = {250, 200, 150};
// The pillar's top square and how far below the floor its volume reaches.
constexpr float PILLAR_LOW = 30.0f, PILLAR_HIGH = 50.0f, PILLAR_TOP = 60.0f, VOLUME_BOTTOM = -10.0f;

inline const char* const MATERIALS =
    "textures/floor\n{\nbumpmap textures/flat.tga\ndiffusemap textures/floord.tga\n}\n"
    "lights/scene\n{\nlightFalloffImage textures/falloff.tga\n{\nmap textures/proj.tga\n"
    "red 0.5\ngreen 0.4\nblue 0.3\n}\n}\n";

// The gradients: texel i of 64 holds 4 i, so between texel centres a bilinear sample at u reads
// 256 u - 2.
inline float Gradient(float u) { return std::clamp(256.0f * u - 2.0f, 0.0f, 252.0f) / 255.0f; }

inline void PutImages() {
    TestFileSystem().Put("textures/flat.tga", Tga(4, 4, [](int, int) { return std::array<uint8_t, 3>{128, 128, 255}; }));
    TestFileSystem().Put("textures/floord.tga", Tga(4, 4, [](int, int) {
        return std::array<uint8_t, 3>{DIFFUSE_RGB[0], DIFFUSE_RGB[1], DIFFUSE_RGB[2]};
    }));
    TestFileSystem().Put("textures/falloff.tga", Tga(64, 2, [](int x, int) {
        const auto v = static_cast<uint8_t>(4 * x);
        return std::array<uint8_t, 3>{v, v, v};
    }));
    TestFileSystem().Put("textures/proj.tga", Tga(2, 64, [](int, int y) {
        const auto v = static_cast<uint8_t>(4 * y);
        return std::array<uint8_t, 3>{v, v, v};
    }));
}

// The project's own ARB programs into the test file system.
inline int PutPrograms() {
    int count = 0;
    const std::filesystem::path folder = std::filesystem::path(ORVAN_TEST_DATA) / ".." / ".." / "data" / "zvbase" / "glprogs";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        TestFileSystem().Put("glprogs/" + entry.path().filename().string(), text.str());
        count++;
    }
    return count;
}

// Texture coordinates of a floor point: the projection's s and t, and the falloff's s.
inline float ProjectS(float x) { return (x - LIGHT_X) / (2.0f * LIGHT_RADIUS) + 0.5f; }
inline float ProjectT(float y) { return (y - LIGHT_Y) / (2.0f * LIGHT_RADIUS) + 0.5f; }

// What the interaction adds at a floor point, as 0-255 values.
inline std::array<float, 3> Expected(float x, float y, float lightScale) {
    const float lx = LIGHT_X - x, ly = LIGHT_Y - y, lz = LIGHT_Z;
    const float length = std::sqrt(lx * lx + ly * ly + lz * lz);
    // The flat normal as the texture holds it: 128, 128, 255.
    const float n = 2.0f * (128.0f / 255.0f) - 1.0f;
    const float dot = (n * lx + n * ly + lz) / length;
    const float light = dot * Gradient(ProjectT(y)) * Gradient(ProjectS(x));
    std::array<float, 3> out{};
    for (int k = 0; k < 3; k++) {
        out[k] = 255.0f * std::clamp(light * (DIFFUSE_RGB[k] / 255.0f) * lightScale * LIGHT_RGB[k], 0.0f, 1.0f);
    }
    return out;
}

struct BoxRoom {
    std::vector<hxDrawVert> floorVerts;
    std::vector<int32_t> floorIndexes;
    hxTriangleSurface floorTri{};
    vertCache_t floorBlock{};
    std::vector<hxVec4> shadowVerts;
    std::vector<int32_t> shadowIndexes;
    hxTriangleSurface shadowTri{};
    vertCache_t shadowBlock{};
    hxViewEntity space;
    hxViewDef view;
    hxDrawSurf floorSurf;
    hxDrawSurf shadowSurf;
    hxDrawSurf* surfs[1] = {&floorSurf};
    hxViewLight light;
    std::vector<float> floorRegs;
    std::vector<float> lightRegs;

    static hxDrawVert Vert(float x, float y, float z, float s, float t) {
        hxDrawVert v;
        std::memset(&v, 0, sizeof(v));
        v.position = hxVec3(x, y, z);
        v.normal = hxVec3(0, 0, 1);
        v.tangents[0] = hxVec3(1, 0, 0);
        v.tangents[1] = hxVec3(0, 1, 0);
        v.texCoords = hxVec2(s, t);
        for (uint8_t& c : v.color) c = 255;
        return v;
    }
    static void Memory(vertCache_t& block, void* data) {
        block.memory = static_cast<uint8_t*>(data);
        block.state = 2;
        block.vbo = 0;
    }

    // Triangles of a quad given in order around it; engine front faces are clockwise seen from
    // the side they face, so each is wound to face away from inside.
    void Quad(const hxVec3& inside, int a, int b, int c, int d) {
        const hxVec3 pa(shadowVerts[a].x, shadowVerts[a].y, shadowVerts[a].z);
        const hxVec3 pb(shadowVerts[b].x, shadowVerts[b].y, shadowVerts[b].z);
        const hxVec3 pc(shadowVerts[c].x, shadowVerts[c].y, shadowVerts[c].z);
        const hxVec3 e1 = pb - pa, e2 = pc - pa;
        const hxVec3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        const hxVec3 toInside = inside - pa;
        const bool inward = n.x * toInside.x + n.y * toInside.y + n.z * toInside.z > 0.0f;
        const int order[2][6] = {{a, b, c, a, c, d}, {a, c, b, a, d, c}};
        for (int i : order[inward ? 0 : 1]) shadowIndexes.push_back(i);
    }

    void Build(const hxMaterial* floorMaterial, const hxMaterial* lightMaterial, const std::vector<float>& fr,
               const std::vector<float>& lr) {
        floorRegs = fr;
        lightRegs = lr;
        const float h = 150.0f;
        floorVerts = {Vert(-h, -h, 0, 0, 1), Vert(-h, h, 0, 0, 0), Vert(h, h, 0, 1, 0), Vert(h, -h, 0, 1, 1)};
        floorIndexes = {0, 1, 2, 0, 2, 3};
        floorTri.numVerts = 4;
        floorTri.verts = floorVerts.data();
        floorTri.numIndexes = 6;
        floorTri.indexes = floorIndexes.data();
        Memory(floorBlock, floorVerts.data());
        floorTri.ambientCache = &floorBlock;

        // The volume from the pillar's top square away from the light to below the floor.
        const float scale = (LIGHT_Z - VOLUME_BOTTOM) / (LIGHT_Z - PILLAR_TOP);
        const float corners[4][2] = {{PILLAR_LOW, PILLAR_LOW}, {PILLAR_LOW, PILLAR_HIGH}, {PILLAR_HIGH, PILLAR_HIGH},
                                     {PILLAR_HIGH, PILLAR_LOW}};
        for (const auto& c : corners) shadowVerts.emplace_back(c[0], c[1], PILLAR_TOP, 1.0f);
        for (const auto& c : corners) shadowVerts.emplace_back(c[0] * scale, c[1] * scale, VOLUME_BOTTOM, 1.0f);
        const float mid = 0.5f * (PILLAR_LOW + PILLAR_HIGH) * (1.0f + scale) * 0.5f;
        const hxVec3 inside(mid, mid, 0.5f * (PILLAR_TOP + VOLUME_BOTTOM));
        for (int i = 0; i < 4; i++) Quad(inside, i, (i + 1) % 4, 4 + (i + 1) % 4, 4 + i);   // sides
        shadowTri.numIndexesNoCaps = static_cast<int>(shadowIndexes.size());
        Quad(inside, 4, 5, 6, 7);   // the far cap
        shadowTri.numIndexesNoFrontCaps = static_cast<int>(shadowIndexes.size());
        Quad(inside, 0, 1, 2, 3);   // the near cap
        shadowTri.numIndexes = static_cast<int>(shadowIndexes.size());
        shadowTri.indexes = shadowIndexes.data();
        shadowTri.numVerts = static_cast<int>(shadowVerts.size());
        shadowTri.capPlaneBits = 0x3F;
        Memory(shadowBlock, shadowVerts.data());
        shadowTri.shadowCache = &shadowBlock;

        for (float& m : space.modelMatrix) m = 0.0f;
        for (float& m : space.modelViewMatrix) m = 0.0f;
        for (int i = 0; i < 4; i++) space.modelMatrix[i * 5] = space.modelViewMatrix[i * 5] = 1.0f;
        space.modelViewMatrix[14] = -EYE_Z;
        const hxPixelRect full{0, 0, 639, 479, 0.0f, 1.0f};
        space.scissor = full;
        view.worldSpace = space;
        view.viewport = full;
        view.scissor = full;
        view.numViewEntitys = 1;
        view.viewEntitys = &space;
        view.renderView.viewOrigin = hxVec3(0, 0, EYE_Z);
        const float n = 10.0f, f = 1000.0f, aspect = 640.0f / 480.0f;
        for (float& m : view.projectionMatrix) m = 0.0f;
        view.projectionMatrix[0] = 1.0f / aspect;
        view.projectionMatrix[5] = 1.0f;
        view.projectionMatrix[10] = (f + n) / (n - f);
        view.projectionMatrix[11] = -1.0f;
        view.projectionMatrix[14] = 2.0f * f * n / (n - f);
        view.drawSurfs = surfs;
        view.numDrawSurfs = 1;
        view.viewLights = &light;

        floorSurf.geo = &floorTri;
        floorSurf.space = &space;
        floorSurf.material = floorMaterial;
        floorSurf.sort = floorMaterial->GetSort();
        floorSurf.shaderRegisters = floorRegs.data();
        floorSurf.scissor = full;
        shadowSurf.geo = &shadowTri;
        shadowSurf.space = &space;
        shadowSurf.scissor = full;

        light.globalLightOrigin = hxVec3(LIGHT_X, LIGHT_Y, LIGHT_Z);
        const float k = 1.0f / (2.0f * LIGHT_RADIUS);
        light.lightProject[0] = hxPlane(k, 0, 0, 0.5f - LIGHT_X * k);
        light.lightProject[1] = hxPlane(0, k, 0, 0.5f - LIGHT_Y * k);
        light.lightProject[2] = hxPlane(0, 0, 0, 1);
        light.lightProject[3] = hxPlane(k, 0, 0, 0.5f - LIGHT_X * k);
        light.lightShader = lightMaterial;
        light.shaderRegisters = lightRegs.data();
        light.falloffImage = lightMaterial->GetLightFalloffImage();
        light.localInteractions = &floorSurf;
        light.scissor = full;
    }

    // Window pixel of a floor point.
    static void PixelOf(float x, float y, int& px, int& py) {
        const float aspect = 640.0f / 480.0f;
        px = static_cast<int>((x / EYE_Z / aspect + 1.0f) * 0.5f * 640.0f);
        py = static_cast<int>((y / EYE_Z + 1.0f) * 0.5f * 480.0f);
    }
};

}  // namespace scene

// The lit box room on a real context, for the read-back suites: the scene's programs, images and
// materials (and a suite's own beside them) loaded, the floor and light found, the room built.
class LitRoomFixture : public GLMaterialFixture {
protected:
    void SetUp() override { SetUpRoom(""); }
    void SetUpRoom(const std::string& moreMaterials) {
        hxRealCVars::Set("image_useCompression", "0");
        GLMaterialFixture::SetUp();
        ASSERT_GE(scene::PutPrograms(), 51);
        scene::PutImages();
        PutSuiteFiles();
        Load(std::string(SOLID_MATERIALS) + scene::MATERIALS + moreMaterials);
        scene::PutImages();
        floor = declManagerLocal.FindMaterial("textures/floor", false);
        light = declManagerLocal.FindMaterial("lights/scene", false);
        ASSERT_NE(floor, nullptr);
        ASSERT_NE(light, nullptr);
        TestCommon().Clear();
        R_ReloadARBPrograms();
        room.Build(floor, light, Evaluate(floor), Evaluate(light));
    }
    void TearDown() override {
        GLMaterialFixture::TearDown();
        hxRealCVars::Set("image_useCompression", "1");
    }
    // A suite's own files that its materials read as they are parsed (programs, say).
    virtual void PutSuiteFiles() {}

    const hxMaterial* floor = nullptr;
    const hxMaterial* light = nullptr;
    scene::BoxRoom room;
};
