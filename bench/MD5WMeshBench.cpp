// Render meshes of the generated 24-joint biped: reading its converted ".md5w" text next to
// parsing its md5mesh (MB/s of each file, aim at least 1x), and posing its batches next to the
// MD5 model's own skinning of the same pose (aim at least 1x).
#include "baselib/Lib.h"
#include "baselib/geometry/Joint.h"
#include "baselib/simd/Simd.h"
#include "renderer/RenderDefs.h"
#include "renderer/model/BufferObjects.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/model/ModelMD5W.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/TriSurface.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kMesh = "models/bench/biped.md5mesh";
// ExportConvertedModels is given no path, and Scene picks up its output under this name. It has to
// stay the mesh's name with the other extension.
constexpr const char* kConverted = "models/bench/biped.md5w";

// Both models come from one mesh text and share one pose. The texts are kept because their sizes
// turn read times into MB/s.
struct hxBipedScene {
    hxTestDeclManager decls;
    std::unique_ptr<hxRenderModelMD5> md5;
    std::unique_ptr<wzRenderModelMD5W> converted;
    std::string meshText, convertedText;
    std::vector<hxJointMat> pose;
    bool ready = false;
};

// The first benchmark to run builds the scene and later ones get it ready-made. Callers must test
// ready before touching the models, which may be null or defaulted after a failed setup.
hxBipedScene& Scene() {
    // Kept to the end: the models outlive the pools and managers the program tears down first.
    static hxBipedScene& s = *new hxBipedScene;
    if (s.ready) return s;
    hxRealCVars::Start();
    // The services, pools, CPU buffers and skin declaration have to be in place before a model is
    // read, so this order matters.
    hxLib::fileService = &TestFileSystem();
    declManager = &s.decls;
    R_InitFrameData();
    R_InitSurfacePools();
    R_UseCpuBufferObjects();
    // Both skin every weight of a vertex.
    hxRealCVars::Set("r_useFastSkinning", "0");
    s.decls.Define("models/md5/testchar/skin", "{ forceShadows }");
    // The mesh is copied from disk into the test file system once, so the timed reads of it do not
    // open the file on disk. A file that cannot be opened leaves meshText empty.
    std::ifstream in(std::string(ORVAN_TEST_MAPS) + "/models/md5/testchar/testchar.md5mesh", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    s.meshText = text.str();
    TestFileSystem().Put(kMesh, s.meshText);
    s.md5 = std::make_unique<hxRenderModelMD5>();
    s.md5->InitFromFile(kMesh);
    s.converted = std::make_unique<wzRenderModelMD5W>();
    // The order counts: conversion needs a mesh that parsed, and the export needs a finished
    // conversion. The first step to fail ends the setup with ready still false.
    if (s.md5->IsDefaulted() || !s.converted->ConvertFromMD5(*s.md5) || !wzRenderModelMD5W::ExportConvertedModels(false)) {
        return s;
    }
    s.convertedText = TestFileSystem().Get(kConverted);
    // Every joint turned about an axis of its own and moved a little.
    const int joints = s.md5->JointCount();
    std::vector<hxJointQuat> q(static_cast<size_t>(joints));
    for (int j = 0; j < joints; j++) {
        // Half the joint's turn: joint 10 gets 0.7, a turn of 1.4 radians.
        const float half = 0.5f * (0.3f + 0.11f * static_cast<float>(j));
        // The axis (0, 0.6, 0.8) has length 1, as 0.36 + 0.64 = 1, so the quaternion is of unit
        // length and the matrices carry no scale.
        q[static_cast<size_t>(j)].rotation.Set(0, std::sin(half) * 0.6f, std::sin(half) * 0.8f, std::cos(half));
        q[static_cast<size_t>(j)].translation = hxVec3(2.0f * static_cast<float>(j), 1.0f, 0.5f * static_cast<float>(j % 3));
        q[static_cast<size_t>(j)].unused = 0.0f;
    }
    s.pose.resize(static_cast<size_t>(joints));
    if (activeSIMD == nullptr) hxSIMD::CreateGeneric();
    activeSIMD->ConvertJointQuatsToJointMats(s.pose.data(), q.data(), joints);
    s.ready = true;
    return s;
}

// Reads the file called name from scratch on each pass, with the model's construction and
// destruction in the time. The text is used only for its size, so it must be the content of that
// same file.
template <typename Model>
void Read(benchmark::State& state, const char* name, const std::string& text) {
    for (auto _ : state) {
        Model model;
        model.InitFromFile(name);
        if (model.IsDefaulted()) {
            state.SkipWithError("the model did not read");
            return;
        }
        benchmark::DoNotOptimize(&model);
    }
    // Each format is measured by its own file size. Equal MB/s therefore means equal speed per
    // byte, and the smaller file still loads sooner.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// Posing again from the instance made before, as a view does every frame.
void Pose(benchmark::State& state, hxRenderModel& model, int vertexes) {
    hxBipedScene& s = Scene();
    hxRenderEntityParms entity;
    entity.joints = s.pose.data();
    entity.numJoints = static_cast<int>(s.pose.size());
    // Made before the timed loop, so only the update of an existing instance is measured.
    hxRenderModel* instance = model.InstantiateDynamicModel(&entity, nullptr, nullptr, 0);
    for (auto _ : state) {
        // The returned pointer replaces the old one, as the call need not give back the instance
        // it was handed.
        instance = model.InstantiateDynamicModel(&entity, nullptr, instance, 0);
        benchmark::DoNotOptimize(instance);
    }
    delete instance;
    state.SetItemsProcessed(state.iterations() * vertexes);
}

// The sum over all meshes, used as the vertex count for the posing rates and as the size of the
// drawing buffer.
int DrawnVertexes(const wzRenderModelMD5W& model) {
    int n = 0;
    for (const auto& mesh : model.meshes) n += mesh->drawVertexCount;
    return n;
}

}  // namespace

static void BM_BipedRead_MD5W(benchmark::State& state) {
    hxBipedScene& s = Scene();
    if (!s.ready) return state.SkipWithError("no converted biped");
    Read<wzRenderModelMD5W>(state, kConverted, s.convertedText);
}
BENCHMARK(BM_BipedRead_MD5W)->Unit(benchmark::kMicrosecond);

static void BM_BipedRead_MD5Mesh(benchmark::State& state) {
    hxBipedScene& s = Scene();
    // ready also covers the conversion, so this benchmark is skipped as well when only the export
    // failed.
    if (!s.ready) return state.SkipWithError("no biped");
    Read<hxRenderModelMD5>(state, kMesh, s.meshText);
}
BENCHMARK(BM_BipedRead_MD5Mesh)->Unit(benchmark::kMicrosecond);

static void BM_BipedPose_MD5WBatches(benchmark::State& state) {
    hxBipedScene& s = Scene();
    if (!s.ready) return state.SkipWithError("no converted biped");
    Pose(state, *s.converted, DrawnVertexes(*s.converted));
}
BENCHMARK(BM_BipedPose_MD5WBatches)->Unit(benchmark::kMicrosecond);

// The CPU drawing's whole work: the batches posed, then the drawn vertexes written from them.
static void BM_BipedPose_MD5WBatchesAndDrawn(benchmark::State& state) {
    hxBipedScene& s = Scene();
    if (!s.ready) return state.SkipWithError("no converted biped");
    hxRenderEntityParms entity;
    entity.joints = s.pose.data();
    entity.numJoints = static_cast<int>(s.pose.size());
    // Room for the vertexes of all meshes together, which is enough for whichever one is written.
    std::vector<hxDrawVert> verts(static_cast<size_t>(DrawnVertexes(*s.converted)));
    std::vector<int32_t> indexes;
    // The meshes take turns in one index buffer, so it grows to the largest of them: with 300 and
    // 900 indexes it holds 900.
    for (const auto& mesh : s.converted->meshes) indexes.resize(std::max(indexes.size(), static_cast<size_t>(mesh->drawIndexCount)));
    hxRenderModel* instance = s.converted->InstantiateDynamicModel(&entity, nullptr, nullptr, 0);
    for (auto _ : state) {
        instance = s.converted->InstantiateDynamicModel(&entity, nullptr, instance, 0);
        // Has to follow the instantiation, since it reads the skinnedPositions of the instance
        // just posed. Each surface starts again at the front of both buffers and overwrites the
        // one before.
        for (int i = 0; i < instance->SurfaceCount(); i++) {
            const hxTriangleSurface* tri = instance->SurfaceAt(i)->geometry;
            tri->meshSource->SkinPrimBatches(verts.data(), indexes.data(), tri->skinnedPositions);
        }
        benchmark::DoNotOptimize(verts.data());
    }
    delete instance;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(verts.size()));
}
BENCHMARK(BM_BipedPose_MD5WBatchesAndDrawn)->Unit(benchmark::kMicrosecond);

static void BM_BipedPose_MD5Skinning(benchmark::State& state) {
    hxBipedScene& s = Scene();
    if (!s.ready) return state.SkipWithError("no biped");
    // The rate uses the converted model's vertex count here too, so both posing benchmarks divide
    // the same number by their time and compare directly.
    Pose(state, *s.md5, DrawnVertexes(*s.converted));
}
BENCHMARK(BM_BipedPose_MD5Skinning)->Unit(benchmark::kMicrosecond);
