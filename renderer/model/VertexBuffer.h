// wzVertexBuffer: the vertices of a render mesh in one vertex format, in system memory
// (interleaved or one array per component), in a GL array buffer, or both; locking with the GL
// buffer kept in step, copy-ins from the program's vertex records, format conversion and the
// "VertexBuffer" text block.
#pragma once

#include "renderer/model/VertexLayout.h"

#include <cstddef>
#include <cstdint>

class hxDrawVert;
class hxFile;
class hxLexer;

// The vertex record of converted skeletal meshes, 92 bytes.
struct wzMD5WSkinnedVertex {
    float position[3];
    int32_t joints[4];
    float weights[4];
    float normal[3];
    float tangent[3];
    float binormal[3];
    uint32_t color;
    float texCoords[2];
};
static_assert(sizeof(wzMD5WSkinnedVertex) == 92);

class wzVertexBuffer {
public:
    // Storage flags.
    static constexpr uint32_t SystemMemory = 0x1;
    static constexpr uint32_t VideoMemory = 0x2;
    static constexpr uint32_t SeparateArrays = 0x4;
    static constexpr uint32_t Dynamic = 0x8;
    static constexpr uint32_t ContentsNotStored = 0x10;
    static constexpr uint32_t WriteLoadFormat = 0x20;
    // Role marks the creators set and the model writer reads.
    static constexpr uint32_t RoleSilTrace = 0x40;
    static constexpr uint32_t RoleDraw = 0x80;
    static constexpr uint32_t RoleShadow = 0x100;
    static constexpr uint32_t RolePrecomputedShadow = 0x200;
    // Lock flags.
    static constexpr uint32_t LockRead = 0x1;
    static constexpr uint32_t LockWrite = 0x2;
    static constexpr uint32_t LockDiscard = 0x4;

    wzVertexBuffer() = default;
    ~wzVertexBuffer();
    wzVertexBuffer(const wzVertexBuffer&) = delete;
    wzVertexBuffer& operator=(const wzVertexBuffer&) = delete;

    void Init(const wzVertexLayout& layout, int32_t count, uint32_t storageFlags);
    void CreateStorage();
    void Release();
    void Resize(int32_t newCount);

    bool Lock(int32_t first, int32_t count, uint32_t lock, void** out, int32_t* stride);
    void Unlock();
    // One component of a range; with separate arrays the pointer addresses that array.
    bool LockComponent(int32_t component, int32_t first, int32_t count, uint32_t lock, void** out, int32_t* stride);
    bool LockPosition(int32_t first, int32_t count, uint32_t lock, void** out, int32_t* stride) {
        return LockComponent(wzComponent::Position, first, count, lock, out, stride);
    }
    bool LockBlendIndex(int32_t first, int32_t count, uint32_t lock, void** out, int32_t* stride) {
        return LockComponent(wzComponent::BlendIndex, first, count, lock, out, stride);
    }
    bool LockBlendWeight(int32_t first, int32_t count, uint32_t lock, void** out, int32_t* stride) {
        return LockComponent(wzComponent::BlendWeight, first, count, lock, out, stride);
    }
    bool LockNormal(int32_t first, int32_t count, uint32_t lock, void** out, int32_t* stride) {
        return LockComponent(wzComponent::Normal, first, count, lock, out, stride);
    }
    bool LockTangent(int32_t first, int32_t count, uint32_t lock, void** out, int32_t* stride) {
        return LockComponent(wzComponent::Tangent, first, count, lock, out, stride);
    }
    bool LockBinormal(int32_t first, int32_t count, uint32_t lock, void** out, int32_t* stride) {
        return LockComponent(wzComponent::Binormal, first, count, lock, out, stride);
    }
    bool LockDiffuseColor(int32_t first, int32_t count, uint32_t lock, void** out, int32_t* stride) {
        return LockComponent(wzComponent::DiffuseColor, first, count, lock, out, stride);
    }
    bool LockTexCoord(int32_t set, int32_t first, int32_t count, uint32_t lock, void** out, int32_t* stride) {
        return LockComponent(wzComponent::TexCoord + set, first, count, lock, out, stride);
    }

    void BindForDraw(int32_t firstVertex, const wzVertexLayout& program) const;
    float* GetSystemVertex(int32_t vertex) const;
    void SetLoadFormat(const wzVertexLayout& layout) { loadFormat = layout; }

    void CopyData(int32_t first, int32_t count, const void* source, int32_t sourceStride,
                  const wzVertexLayout& sourceFormat, const int32_t* remap = nullptr);
    void ReadData(void* dest, int32_t destStride, const wzVertexLayout& destFormat, int32_t first, int32_t count,
                  const int32_t* remap = nullptr);

    void CopySkinnedVertices(int32_t first, int32_t count, const int32_t* list, const int32_t* jointMap,
                             const wzMD5WSkinnedVertex* records, bool absoluteWeights);
    void CopySkinnedShadowVertices(int32_t first, int32_t count, const int32_t* list, const int32_t* jointMap,
                                   const wzMD5WSkinnedVertex* records);
    int32_t CopyUniquePositions(int32_t* remap, int32_t first, int32_t count, const int32_t* representatives,
                                const hxDrawVert* verts);
    void CopyDrawVertices(int32_t first, int32_t count, const hxDrawVert* verts);
    void CopyShadowDrawVertices(int32_t first, int32_t count, const int32_t* representatives, const hxDrawVert* verts);
    void CopyShadowVertices(int32_t first, int32_t count, const float* shadowVerts);

    // Writes every vertex of the separate arrays, interleaved in the format, to dest.
    void Interleave(void* dest) const;

    // Reads the block after its "VertexBuffer" keyword from a text or token-file lexer.
    template <class Lexer> bool Parse(Lexer& lexer);
    void Write(hxFile* file, const char* indent);

    bool IsEmpty() const { return format.IsEmpty() && flags == 0; }
    // The separate array of a component (null when absent) and its bytes per vertex.
    uint8_t* ComponentArray(int32_t component) const;
    int32_t ComponentArrayStride(int32_t component) const;
    size_t ComponentArrayBytes(int32_t component, int32_t count) const;

    wzVertexLayout format;
    wzVertexLayout loadFormat;
    uint32_t flags = 0;
    uint32_t lockFlags = 0;
    int32_t vertexCount = 0;
    uint32_t glBuffer = 0;
    int32_t lockOffset = 0;
    int32_t lockCount = 0;
    void* lockPointer = nullptr;
    int32_t usedCount = 0;
    uint8_t* systemVertices = nullptr;
    // Separate arrays, by component index (position, swizzled positions, ..., texture sets).
    uint8_t* arrays[wzComponent::Count] = {};

private:
    template <class Lexer> bool ReadRows(Lexer& lexer, int32_t rows, int32_t words, const uint8_t* codes, void* out);
    void WriteRows(hxFile* file, const char* indent, int32_t rows, int32_t words, const uint8_t* codes,
                   const void* data);
    bool CheckBounds(int32_t first, int32_t written, const char* message);
};
