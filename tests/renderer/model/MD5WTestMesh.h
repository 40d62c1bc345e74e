// A small MD5W mesh over system-memory buffers, for the suites that cull, draw, deform or put
// GUIs on posed meshes: one primitive batch per quad of four vertices, the silhouette-trace and
// drawn lists holding the same corners (0, 1, 2 and 0, 2, 3 of each quad), and a surface standing
// for a posed instance of it whose positions the test sets.
#pragma once

#include "baselib/geometry/DrawVert.h"
#include "baselib/text/Lexer.h"
#include "framework/decl/DeclManager.h"
#include "renderer/model/BufferObjects.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/world/TriSurface.h"
#include "tests/support/TestDeclManager.h"   // the material header, before the GL table
#include "sys/QGL.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

class hxTestMD5WMesh {
public:
    // verts: the drawn (bind-pose) vertices, four per quad; the posed positions start as theirs.
    // Buffers in video memory as well go through the suite's GL table (a recording one), the
    // others through CPU stand-ins for the buffer entries. drawFormat: the drawn buffer's layout.
    explicit hxTestMD5WMesh(const std::vector<hxDrawVert>& verts, uint32_t storage = wzVertexBuffer::SystemMemory,
                            const std::string& drawFormat = "{ Position 3 Normal DiffuseColor TexCoord 2 0 }")
        : savedGL(qgl), storage(storage), cpuBuffers((storage & wzVertexBuffer::VideoMemory) == 0) {
        if (cpuBuffers) R_UseCpuBufferObjects();
        const int32_t n = static_cast<int32_t>(verts.size());
        const int32_t quads = n / 4;
        AddVertexBuffer("{ Position 4 }", n);
        AddVertexBuffer(drawFormat, n).CopyDrawVertices(0, n, verts.data());
        std::vector<int32_t> local, drawn;
        std::string batches;
        for (int32_t q = 0; q < quads; q++) {
            for (int32_t c : {0, 1, 2, 0, 2, 3}) {
                local.push_back(c);
                drawn.push_back(4 * q + c);
            }
            const std::string first = std::to_string(4 * q), index = std::to_string(6 * q);
            batches += " PrimBatch { SilTraceIndexedTriList " + first + " 4 " + index + " 2 DrawIndexedTriList " +
                       first + " 4 " + index + " 2 }";
        }
        AddIndexBuffer(local);
        AddIndexBuffer(drawn);
        const std::string text = "{ Material m SilTraceBuffers 0 0 DrawBuffers 1 1 PrimBatch [ " +
                                 std::to_string(quads) + " ] {" + batches + " } }";
        hxLexer lexer(text.c_str(), static_cast<int32_t>(text.size()), "mesh", 0);
        // The mesh's material comes from declarations of its own, whatever the suite installed.
        hxDeclManager* const savedDecls = declManager;
        declManager = &decls;
        parsed = mesh.Parse(&set, lexer);
        declManager = savedDecls;
        EXPECT_TRUE(parsed);
        positions.resize(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; i++) {
            const hxVec3& p = verts[static_cast<size_t>(i)].position;
            positions[static_cast<size_t>(i)] = hxVec4(p.x, p.y, p.z, 1.0f);
        }
        std::memset(&tri, 0, sizeof(tri));
        tri.numVerts = mesh.silTraceVertexCount;
        tri.numIndexes = mesh.silTraceIndexCount;
        tri.skinnedPositions = positions.data();
        tri.meshSource = &mesh;
        tri.bounds.Clear();
        for (const hxDrawVert& v : verts) tri.bounds.AddPoint(v.position);
    }
    ~hxTestMD5WMesh() {
        mesh.Release();
        set.vertexBuffers.clear();
        set.indexBuffers.clear();
        if (cpuBuffers) R_FreeCpuBufferObjects();
        qgl = savedGL;
    }
    hxTestMD5WMesh(const hxTestMD5WMesh&) = delete;
    hxTestMD5WMesh& operator=(const hxTestMD5WMesh&) = delete;

    // A vertex at a position with texture coordinates, a +z normal and opaque white.
    static hxDrawVert Vert(const hxVec3& position, float s, float t) {
        hxDrawVert v;
        std::memset(&v, 0, sizeof(v));
        v.position = position;
        v.texCoords = hxVec2(s, t);
        v.normal = hxVec3(0.0f, 0.0f, 1.0f);
        for (int k = 0; k < 4; k++) v.color[k] = 255;
        return v;
    }

    hxQGLTable savedGL;   // the CPU buffer entries stay within the test
    hxTestDeclManager decls;
    wzMD5WBufferSet set;
    wzMD5WMesh mesh;
    std::vector<hxVec4> positions;
    hxTriangleSurface tri;
    bool parsed = false;
    uint32_t storage;
    bool cpuBuffers;

private:
    wzVertexBuffer& AddVertexBuffer(const std::string& format, int32_t count) {
        wzVertexLayout layout;
        hxLexer lexer(format.c_str(), static_cast<int32_t>(format.size()), "format", 0);
        EXPECT_TRUE(layout.Parse(lexer));
        set.vertexBuffers.push_back(std::make_unique<wzVertexBuffer>());
        set.vertexBuffers.back()->Init(layout, count, storage);
        return *set.vertexBuffers.back();
    }
    void AddIndexBuffer(const std::vector<int32_t>& values) {
        set.indexBuffers.push_back(std::make_unique<wzIndexBuffer>());
        set.indexBuffers.back()->Init(static_cast<int32_t>(values.size()), storage);
        set.indexBuffers.back()->CopyIndexes(0, static_cast<int32_t>(values.size()), values.data(), 0);
    }
};
