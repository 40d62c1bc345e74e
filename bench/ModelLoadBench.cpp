// Loading imported models: 50 generated ASE and LWO grids through the static model (read, weld,
// match corners, complete the surfaces) next to assimp reading the same files with its vertex
// joining (aim at most 1x its time), and the generated biped's md5mesh next to assimp's MD5 reader.
#include "baselib/Lib.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/TriSurface.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <bit>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Loads the same model content through the engine and through assimp and reports items per second
// for each. Scene() does the shared setup once: it starts the engine services, generates the grid
// files, reads the biped, and keeps each file both in the test file system, where the engine finds
// it by name, and as a string, which assimp reads from memory. Since the engine loaders depend on
// those services, each benchmark calls Scene() before its timed loop. The grid loaders also count
// triangles per file, which shows whether both sides read the same amount.
constexpr int kFiles = 50;

// An n x n grid of quads as two triangles each, with texture coordinates, shifted by variant.
std::string AseGrid(int n, int variant) {
    std::ostringstream s;
    // For n = 40 this is 41 * 41 = 1,681 vertices, with 3,200 triangles.
    const int verts = (n + 1) * (n + 1);
    s << "*3DSMAX_ASCIIEXPORT\t200\n*COMMENT \"bench grid\"\n*GEOMOBJECT {\n\t*NODE_NAME \"grid\"\n"
      << "\t*NODE_TM {\n\t\t*TM_ROW0 1 0 0\n\t\t*TM_ROW1 0 1 0\n\t\t*TM_ROW2 0 0 1\n\t\t*TM_ROW3 0 0 0\n\t}\n"
      << "\t*MESH {\n\t\t*TIMEVALUE 0\n\t\t*MESH_NUMVERTEX " << verts << "\n\t\t*MESH_NUMFACES " << n * n * 2
      << "\n\t\t*MESH_VERTEX_LIST {\n";
    for (int y = 0, i = 0; y <= n; y++) {
        for (int x = 0; x <= n; x++, i++) {
            // Coordinates are whole numbers with the decimals added as text. With variant 3, the
            // point x = 2, y = 1 becomes 11, 4 and height 17 % 5 = 2; the changing height keeps
            // the grid from being flat.
            s << "\t\t\t*MESH_VERTEX " << i << "\t" << x * 4 + variant << ".0000\t" << y * 4 << ".0000\t"
              << ((x * 7 + y * 3) % 5) << ".0000\n";
        }
    }
    s << "\t\t}\n\t\t*MESH_FACE_LIST {\n";
    int face = 0;
    for (int y = 0; y < n; y++) {
        for (int x = 0; x < n; x++) {
            // The corners of one quad, c and d being one row further on. For n = 40, x = 1, y = 0
            // they are 1, 2, 42 and 43, giving triangles 1, 42, 2 and 2, 42, 43, which share the
            // edge between b and c.
            const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            s << "\t\t\t*MESH_FACE " << face++ << ":\tA: " << a << " B: " << c << " C: " << b
              << " AB: 1 BC: 1 CA: 0\t*MESH_SMOOTHING 1\t*MESH_MTLID 0\n";
            s << "\t\t\t*MESH_FACE " << face++ << ":\tA: " << b << " B: " << c << " C: " << d
              << " AB: 1 BC: 1 CA: 0\t*MESH_SMOOTHING 1\t*MESH_MTLID 0\n";
        }
    }
    s << "\t\t}\n\t\t*MESH_NUMTVERTEX " << verts << "\n\t\t*MESH_TVERTLIST {\n";
    for (int y = 0, i = 0; y <= n; y++) {
        for (int x = 0; x <= n; x++, i++) {
            // The cast avoids integer division, which would give 0 for each x below n; x = 10 of
            // 40 gives 0.25.
            s << "\t\t\t*MESH_TVERT " << i << "\t" << static_cast<float>(x) / n << "\t" << static_cast<float>(y) / n
              << "\t0.0000\n";
        }
    }
    s << "\t\t}\n\t\t*MESH_NUMTVFACES " << n * n * 2 << "\n\t\t*MESH_TFACELIST {\n";
    // Numbering restarts because texture face k belongs to mesh face k. Texture vertices are
    // listed in the same order as positions, so the corner indices are the same too.
    face = 0;
    for (int y = 0; y < n; y++) {
        for (int x = 0; x < n; x++) {
            const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            s << "\t\t\t*MESH_TFACE " << face++ << "\t" << a << "\t" << c << "\t" << b << "\n";
            s << "\t\t\t*MESH_TFACE " << face++ << "\t" << b << "\t" << c << "\t" << d << "\n";
        }
    }
    s << "\t\t}\n\t}\n}\n";
    return s.str();
}

// The same grid as an LWO2 file: points, one triangle polygon chunk, one surface tag, and a
// texture-coordinate map.
std::string LwoGrid(int n, int variant) {
    // LWO2 numbers are big-endian, so the high byte goes first: 0x1234 is written as 0x12, 0x34.
    // Just the low 16 bits are kept, so point and polygon numbers must stay below 65,536.
    auto u2 = [](std::string& o, uint32_t v) {
        o += static_cast<char>(v >> 8);
        o += static_cast<char>(v);
    };
    auto u4 = [&](std::string& o, uint32_t v) {
        u2(o, v >> 16);
        u2(o, v & 0xFFFF);
    };
    // Writes the float's bit pattern as an integer: 1.0 becomes the bytes 3F 80 00 00.
    auto f4 = [&](std::string& o, float f) { u4(o, std::bit_cast<uint32_t>(f)); };
    auto chunk = [&](std::string& o, const char* id, const std::string& body) {
        o.append(id, 4);
        u4(o, static_cast<uint32_t>(body.size()));
        o += body;
        // Chunks are padded to an even length, but the size field leaves the padding out: a 5-byte
        // body records 5 and takes 6 bytes.
        if (body.size() & 1) o += '\0';
    };
    // The FACE, TXUV and SURF chunk bodies begin with a four-character type, so those strings
    // start with it and the loops append the records.
    std::string points, polygons = "FACE", uv = "TXUV", ptag = "SURF";
    u2(uv, 2);
    // The explicit length keeps the terminating zero and the one that pads the name to an even
    // size.
    uv.append("uv\0\0", 4);
    for (int y = 0, i = 0; y <= n; y++) {
        for (int x = 0; x <= n; x++, i++) {
            f4(points, static_cast<float>(x * 4 + variant));
            // Height goes second here because LightWave's Y axis points up; the ASE grid writes it
            // third.
            f4(points, static_cast<float>((x * 7 + y * 3) % 5));
            f4(points, static_cast<float>(y * 4));
            u2(uv, static_cast<uint32_t>(i));
            f4(uv, static_cast<float>(x) / n);
            // V runs the other way from the ASE grid: y = 10 of 40 gives 0.75 here and 0.25 there.
            f4(uv, 1.0f - static_cast<float>(y) / n);
        }
    }
    int polygon = 0;
    for (int y = 0; y < n; y++) {
        for (int x = 0; x < n; x++) {
            const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            const int tris[2][3] = {{a, c, b}, {b, c, d}};
            for (const auto& t : tris) {
                // Each polygon record is its corner count followed by that many point indices.
                u2(polygons, 3);
                for (int k : t) u2(polygons, static_cast<uint32_t>(k));
                // Pairs the polygon's number with tag 0, the single name in the TAGS chunk.
                u2(ptag, static_cast<uint32_t>(polygon++));
                u2(ptag, 0);
            }
        }
    }
    std::string chunks = "LWO2";
    chunk(chunks, "TAGS", std::string("grid\0\0", 6));
    // An all-zero layer header: number, flags, a pivot of three floats, and an empty name padded
    // to two bytes.
    chunk(chunks, "LAYR", std::string(2 + 2 + 12 + 2, '\0'));
    // Order matters from here on: polygons and the vertex map refer to the points before them, and
    // the polygon tags to the polygons before them.
    chunk(chunks, "PNTS", points);
    chunk(chunks, "POLS", polygons);
    chunk(chunks, "PTAG", ptag);
    chunk(chunks, "VMAP", uv);
    // The surface name, which must match the tag, and an empty source name, each ending in zeros
    // up to an even length.
    std::string surf("grid\0\0\0\0", 8);
    surf.append("SMAN", 4);
    // Sizes inside a surface chunk take two bytes, not four; this one covers the single float that
    // follows.
    u2(surf, 4);
    f4(surf, 1.0f);
    chunk(chunks, "SURF", surf);
    std::string file = "FORM";
    // The size counts the LWO2 mark and the chunks but not these first eight bytes.
    u4(file, static_cast<uint32_t>(chunks.size()));
    return file + chunks;
}

// The vectors run in parallel: names[i] is the path of the file whose bytes are texts[i], and
// likewise for the LWO pair.
struct LoadScene {
    hxTestDeclManager decls;
    std::vector<std::string> names;
    std::vector<std::string> texts;
    std::vector<std::string> lwoNames;
    std::vector<std::string> lwoFiles;
    std::string md5Text;
    bool ready = false;
};

// Does the setup on the first call and returns the same object afterwards. The object is not
// deleted, so declManager can go on pointing at its decls until the program ends.
LoadScene& Scene() {
    static LoadScene& s = *new LoadScene;
    if (s.ready) return s;
    hxRealCVars::Start();
    hxLib::fileService = &TestFileSystem();
    declManager = &s.decls;
    R_InitFrameData();
    R_InitSurfacePools();
    for (int i = 0; i < kFiles; i++) {
        s.names.push_back("models/bench/grid" + std::to_string(i) + ".ase");
        s.texts.push_back(AseGrid(40, i));
        TestFileSystem().Put(s.names.back(), s.texts.back());
        s.lwoNames.push_back("models/bench/grid" + std::to_string(i) + ".lwo");
        s.lwoFiles.push_back(LwoGrid(40, i));
        TestFileSystem().Put(s.lwoNames.back(), s.lwoFiles.back());
    }
    // Opened in binary mode so that both readers get the file's bytes unchanged.
    std::ifstream in(std::string(ORVAN_TEST_MAPS) + "/models/md5/testchar/testchar.md5mesh", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    s.md5Text = text.str();
    TestFileSystem().Put("models/bench/biped.md5mesh", s.md5Text);
    s.ready = true;
    return s;
}

// Loads every named file as a static model, counting the triangles read.
void LoadWithOrvan(benchmark::State& state, const std::vector<std::string>& names) {
    int64_t triangles = 0;
    for (auto _ : state) {
        for (const std::string& name : names) {
            // Declared inside the loop, so each load starts from an empty model and its
            // destruction is timed as well.
            hxRenderModelStatic model;
            model.InitFromFile(name.c_str());
            for (int i = 0; i < model.SurfaceCount(); i++) triangles += model.SurfaceAt(i)->geometry->numIndexes / 3;
        }
        // Comes after the pass's models have been destroyed, and counts towards the measured time.
        R_FlushDeferredTriSurfs(R_CurrentFrameDataRecord());
    }
    // Both read every triangle of every file.
    state.counters["tris/file"] = static_cast<double>(triangles) / static_cast<double>(state.iterations() * kFiles);
    state.SetItemsProcessed(state.iterations() * kFiles);
}

// The same files' bytes through assimp, the format named by its extension hint.
void LoadWithAssimp(benchmark::State& state, const std::vector<std::string>& files, const char* hint) {
    int64_t triangles = 0;
    for (auto _ : state) {
        for (const std::string& file : files) {
            // The importer owns the scene it returns, so the triangles are counted before it goes
            // out of scope.
            Assimp::Importer importer;
            const aiScene* scene = importer.ReadFileFromMemory(file.data(), file.size(),
                                                               aiProcess_Triangulate | aiProcess_JoinIdenticalVertices, hint);
            // A failed read returns null and adds no triangles, which shows as a counter below the
            // grid's 3,200.
            if (scene != nullptr) {
                for (unsigned m = 0; m < scene->mNumMeshes; m++) triangles += scene->mMeshes[m]->mNumFaces;
            }
        }
    }
    state.counters["tris/file"] = static_cast<double>(triangles) / static_cast<double>(state.iterations() * kFiles);
    state.SetItemsProcessed(state.iterations() * kFiles);
}

// Scene() is evaluated as an argument, before the loader's loop starts, so the first call's setup
// is not timed.
void BM_AseLoad_Orvan(benchmark::State& state) { LoadWithOrvan(state, Scene().names); }
BENCHMARK(BM_AseLoad_Orvan)->Unit(benchmark::kMillisecond);

void BM_AseLoad_Assimp(benchmark::State& state) { LoadWithAssimp(state, Scene().texts, "ase"); }
BENCHMARK(BM_AseLoad_Assimp)->Unit(benchmark::kMillisecond);

void BM_LwoLoad_Orvan(benchmark::State& state) { LoadWithOrvan(state, Scene().lwoNames); }
BENCHMARK(BM_LwoLoad_Orvan)->Unit(benchmark::kMillisecond);

void BM_LwoLoad_Assimp(benchmark::State& state) { LoadWithAssimp(state, Scene().lwoFiles, "lwo"); }
BENCHMARK(BM_LwoLoad_Assimp)->Unit(benchmark::kMillisecond);

void BM_Md5MeshLoad_Orvan(benchmark::State& state) {
    // Called for its setup alone: it stores the biped under the path loaded below.
    Scene();
    for (auto _ : state) {
        for (int i = 0; i < kFiles; i++) {
            hxRenderModelMD5 model;
            model.InitFromFile("models/bench/biped.md5mesh");
            benchmark::DoNotOptimize(model.SurfaceCount());
        }
        R_FlushDeferredTriSurfs(R_CurrentFrameDataRecord());
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_Md5MeshLoad_Orvan)->Unit(benchmark::kMillisecond);

void BM_Md5MeshLoad_Assimp(benchmark::State& state) {
    LoadScene& s = Scene();
    for (auto _ : state) {
        for (int i = 0; i < kFiles; i++) {
            Assimp::Importer importer;
            // Unlike the grid benchmarks, this asks assimp for triangulation without vertex
            // joining.
            const aiScene* scene = importer.ReadFileFromMemory(s.md5Text.data(), s.md5Text.size(), aiProcess_Triangulate, "md5mesh");
            benchmark::DoNotOptimize(scene);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_Md5MeshLoad_Assimp)->Unit(benchmark::kMillisecond);

}  // namespace
