// Arbitrary text as the render-mesh blocks of an MD5W file: vertex formats, vertex and index
// buffers, silhouette edges and meshes, read in any order into one model's buffer set. Whatever a
// block names is range-checked as it is read, so walking and writing what was accepted stays
// inside the buffers.
#include "baselib/Exception.h"
#include "baselib/geometry/DrawVert.h"
#include "baselib/text/Lexer.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzServices.h"
#include "renderer/model/BufferObjects.h"
#include "renderer/model/MD5WMesh.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    TestCommon().Clear();
    R_BindCpuBufferObjects();
    {
        wzMD5WBufferSet set;
        set.jointCount = 30;
        std::vector<std::unique_ptr<wzMD5WMesh>> meshes;
        hxLexer lexer(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), "fuzz.md5w", 0);
        hxToken token;
        try {
            // Bounded: every block consumes at least one token, and a few buffers (each may hold
            // the largest count a file may name) stay within the memory limit.
            for (int blocks = 0; blocks < 64 && set.vertexBuffers.size() < 4 && set.indexBuffers.size() < 4 &&
                                 lexer.ReadToken(&token);
                 blocks++) {
                if (token == "VertexFormat") {
                    wzVertexLayout layout;
                    if (!layout.Parse(lexer)) break;
                    hxFile_Memory out("layout");
                    layout.Write(&out);
                } else if (token == "VertexBuffer") {
                    set.vertexBuffers.push_back(std::make_unique<wzVertexBuffer>());
                    if (!set.vertexBuffers.back()->Parse(lexer)) break;
                } else if (token == "IndexBuffer") {
                    set.indexBuffers.push_back(std::make_unique<wzIndexBuffer>());
                    if (!set.indexBuffers.back()->Parse(lexer)) break;
                } else if (token == "SilhouetteEdge") {
                    for (int k = 0; k < 4; k++) set.silEdges.push_back(lexer.ParseInt());
                    if (lexer.HadError()) break;
                } else if (token == "Mesh") {
                    meshes.push_back(std::make_unique<wzMD5WMesh>());
                    if (!meshes.back()->Parse(&set, lexer)) break;
                } else {
                    break;
                }
            }
        } catch (const hxException&) {
        }
        for (const auto& mesh : meshes) {
            if (mesh->model == nullptr) continue;
            std::vector<hxDrawVert> verts(static_cast<size_t>(mesh->drawVertexCount) + 1);
            std::vector<int32_t> indexes(static_cast<size_t>(mesh->drawIndexCount) + 1);
            mesh->WriteDrawSurface(verts.data(), indexes.data(), 0);
            std::vector<uint8_t> facing(static_cast<size_t>(mesh->silTraceTriangleCount) + 1, 0);
            std::vector<uint8_t> cull(static_cast<size_t>(mesh->silTraceVertexCount) + 1, 0);
            mesh->MarkCulledTriangles(facing.data(), cull.data());
            std::vector<int32_t> quads(6 * static_cast<size_t>(mesh->silEdgeCount) + 1);
            std::vector<int32_t> caps(6 * static_cast<size_t>(mesh->silTraceTriangleCount) + 1);
            const uint8_t* batchFacing = facing.data();
            for (int32_t b = 0; b < mesh->batchCount; b++) {
                mesh->CreateSilhouetteQuads(b, quads.data(), batchFacing);
                mesh->CreateCapTriangles(b, caps.data(), batchFacing);
                batchFacing += mesh->batches[b].silTraceTriangleCount;
            }
            mesh->NearestJoint(0);
            hxFile_Memory out("mesh");
            mesh->Write(&out, "");
        }
        try {
            for (const auto& buffer : set.vertexBuffers) {
                hxFile_Memory out("vertexes");
                if (!buffer->IsEmpty()) buffer->Write(&out, "");
            }
            for (const auto& buffer : set.indexBuffers) {
                hxFile_Memory out("indexes");
                if (!buffer->IsEmpty()) buffer->Write(&out, "");
            }
        } catch (const hxException&) {
        }
    }
    R_FreeCpuBufferObjects();
    return 0;
}
