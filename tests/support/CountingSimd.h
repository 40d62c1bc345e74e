// A generic vector processor that counts the culling, shadow and copy operations it is asked for,
// installed as the active processor for the life of the object.
#pragma once

#include "baselib/simd/SimdGeneric.h"

#include <map>
#include <string>

// Counting sits in front of the generic implementation: an override bumps its counter and then
// passes its arguments unchanged to hxSIMD_Generic, so results stay those of the generic code.
// Most operations are counted by name in one map and read with Calls, while copies go to a second
// map keyed by byte count and read with Copies. Constructing the object redirects activeSIMD to it
// and destroying it puts the former processor back, so it has to be alive while the tested code
// runs.
class hxCountingSIMD : public hxSIMD_Generic {
public:
    // The old pointer is taken in the initialiser, before the body overwrites activeSIMD. Nested
    // objects must therefore be destroyed in reverse order of creation.
    hxCountingSIMD() : saved(activeSIMD) { activeSIMD = this; }
    ~hxCountingSIMD() override { activeSIMD = saved; }
    // A copy would restore activeSIMD a second time when it died, so copying is ruled out.
    hxCountingSIMD(const hxCountingSIMD&) = delete;
    hxCountingSIMD& operator=(const hxCountingSIMD&) = delete;

    int Calls(const std::string& name) const {
        // Uses find because the method is const and a query must not add an entry. A name that was
        // never counted, a misspelt one included, gives 0.
        const auto it = calls.find(name);
        return it == calls.end() ? 0 : it->second;
    }

    void Memset(void* dst, const int value, const int count) override {
        calls["Memset"]++;
        // The qualified call bypasses virtual dispatch; an unqualified one would come back to this
        // override without end.
        hxSIMD_Generic::Memset(dst, value, count);
    }
    // Copies are counted by their size, as callers of many sizes share the one operation.
    int Copies(int count) const {
        const auto it = copies.find(count);
        return it == copies.end() ? 0 : it->second;
    }
    void Memcpy(void* dst, const void* src, const int count) override {
        // Three copies of 64 bytes and one of 16 give Copies(64) == 3 and Copies(16) == 1.
        // Calls("Memcpy") stays 0, as this operation has no entry by name.
        copies[count]++;
        hxSIMD_Generic::Memcpy(dst, src, count);
    }
    void TracePointCull(uint8_t* cullBits, uint8_t& totalOr, const float radius, const hxPlane* planes,
                        const hxDrawVert* verts, const int numVerts) override {
        calls["TracePointCull"]++;
        hxSIMD_Generic::TracePointCull(cullBits, totalOr, radius, planes, verts, numVerts);
    }
    void DecalPointCull(uint8_t* cullBits, const hxPlane* planes, const hxDrawVert* verts,
                        const int numVerts) override {
        calls["DecalPointCull"]++;
        hxSIMD_Generic::DecalPointCull(cullBits, planes, verts, numVerts);
    }
    void OverlayPointCull(uint8_t* cullBits, hxVec2* texCoords, const hxPlane* planes, const hxDrawVert* verts,
                          const int numVerts) override {
        calls["OverlayPointCull"]++;
        hxSIMD_Generic::OverlayPointCull(cullBits, texCoords, planes, verts, numVerts);
    }
    int CreateShadowCache(hxVec4* vertexCache, int* vertRemap, const hxVec3& lightOrigin, const hxDrawVert* verts,
                          const int numVerts) override {
        calls["CreateShadowCache"]++;
        return hxSIMD_Generic::CreateShadowCache(vertexCache, vertRemap, lightOrigin, verts, numVerts);
    }
    int CountFacing(const uint8_t* facing, const int numFaces) override {
        calls["CountFacing"]++;
        return hxSIMD_Generic::CountFacing(facing, numFaces);
    }
    int CountFacingCull(uint8_t* facing, const int numFaces, const int* indexes, const uint8_t* cull) override {
        calls["CountFacingCull"]++;
        return hxSIMD_Generic::CountFacingCull(facing, numFaces, indexes, cull);
    }
    int CreateSilhouetteQuads(int* shadowIndexes, const uint8_t* facing, const hxSilhouetteEdge* silEdges,
                              const int numSilEdges) override {
        calls["CreateSilhouetteQuads"]++;
        return hxSIMD_Generic::CreateSilhouetteQuads(shadowIndexes, facing, silEdges, numSilEdges);
    }
    int CreateCapTriangles(int* shadowIndexes, const uint8_t* facing, const int* indexes,
                           const int numIndexes) override {
        calls["CreateCapTriangles"]++;
        return hxSIMD_Generic::CreateCapTriangles(shadowIndexes, facing, indexes, numIndexes);
    }

private:
    hxSIMDProcessor* saved;
    std::map<std::string, int> calls;
    std::map<int, int> copies;
};
