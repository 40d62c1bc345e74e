// hxGLStateCache: the back end sets GL state only through these operations, which compare with
// what was set last so redundant changes cost no GL call.
#pragma once

#include "renderer/backend/RenderCVars.h"

#include <cstdint>

constexpr int MAX_CACHED_TEXTURE_UNITS = 8;

struct hxTextureUnitState {
    int32_t current2DMap = -1;
    int32_t current3DMap = -1;
    int32_t currentCubeMap = -1;
    int32_t texEnv = 0;
    int32_t textureType = 0;
};

struct hxGLStateCache {
    hxTextureUnitState units[MAX_CACHED_TEXTURE_UNITS];
    int32_t currentUnit = 0;
    int32_t faceCulling = 0;
    uint32_t stateBits = 0;
    uint8_t forceState = 0;
    uint8_t polygonOffsetOn = 0;
    float offsetFactor = 0.0f;
    float offsetUnits = 0.0f;
    uint32_t arrayBits = 0;
};

enum : uint32_t {
    GS_SRC_ONE = 0x0,
    GS_SRC_ZERO = 0x1,
    GS_SRC_DST_COLOR = 0x3,
    GS_SRC_ONE_MINUS_DST_COLOR = 0x4,
    GS_SRC_SRC_ALPHA = 0x5,
    GS_SRC_ONE_MINUS_SRC_ALPHA = 0x6,
    GS_SRC_DST_ALPHA = 0x7,
    GS_SRC_ONE_MINUS_DST_ALPHA = 0x8,
    GS_SRC_ALPHA_SATURATE = 0x9,
    GS_SRC_SRC_COLOR = 0xA,
    GS_SRC_ONE_MINUS_SRC_COLOR = 0xB,
    GS_SRCBLEND_BITS = 0xF,

    GS_DST_ZERO = 0x00,
    GS_DST_ONE = 0x20,
    GS_DST_SRC_COLOR = 0x30,
    GS_DST_ONE_MINUS_SRC_COLOR = 0x40,
    GS_DST_SRC_ALPHA = 0x50,
    GS_DST_ONE_MINUS_SRC_ALPHA = 0x60,
    GS_DST_DST_ALPHA = 0x70,
    GS_DST_ONE_MINUS_DST_ALPHA = 0x80,
    GS_DST_DST_COLOR = 0x90,
    GS_DST_ONE_MINUS_DST_COLOR = 0xA0,
    GS_DSTBLEND_BITS = 0xF0,

    GS_DEPTHMASK_OFF = 0x100,
    GS_RED_OFF = 0x200,
    GS_GREEN_OFF = 0x400,
    GS_BLUE_OFF = 0x800,
    GS_ALPHA_OFF = 0x1000,
    GS_COLORMASK_BITS = 0x1E00,
    GS_POLYMODE_LINE = 0x2000,
    GS_DEPTHFUNC_ALWAYS = 0x10000,
    GS_DEPTHFUNC_EQUAL = 0x20000,
    GS_DEPTHFUNC_BITS = 0x30000,
    GS_ALPHATEST_EQUAL_ONE = 0x10000000,
    GS_ALPHATEST_LESS_HALF = 0x20000000,
    GS_ALPHATEST_GEQUAL_HALF = 0x40000000,
    GS_ALPHATEST_BITS = 0x70000000,
};

enum : uint32_t {
    GA_VERTEX = 0x1,
    GA_NORMAL = 0x2,
    GA_COLOR = 0x4,
    GA_TEXCOORD0 = 0x8,
    GA_ATTRIB1 = 0x20000,
    GA_ATTRIB5 = 0x200000,
    GA_ATTRIB6 = 0x400000,
    GA_ATTRIB7 = 0x800000,
    GA_ATTRIB8 = 0x1000000,
    GA_ATTRIB9 = 0x2000000,
    GA_ATTRIB10 = 0x4000000,
    GA_ATTRIB11 = 0x8000000,
};
constexpr uint32_t GA_TEXCOORD(int unit) { return GA_TEXCOORD0 << unit; }

class hxMaterial;

void GL_SelectTexture(int unit);
void GL_TexEnv(int env);
void GL_SetFaceCulling(int cullType);
void GL_SetPolygonOffset(bool enable, float factor, float units);
// flags carries the material's polygon-offset bit (2) and offset its value.
void GL_MaterialPolygonOffset(int materialFlags, float materialOffset, bool enable);
// The back end's cache (backEnd.glState), reachable here so the redundant case stays inline.
extern hxGLStateCache& glStateCache;
// Issues the GL calls for the groups of stateBits that differ from the cache (all when forced
// or with r_useStateCaching 0).
void GL_StateChange(uint32_t stateBits);
// Called for nearly every surface and stage with the word already set: that case costs one
// comparison and no call.
inline void GL_State(uint32_t stateBits) {
    if (stateBits == glStateCache.stateBits && glStateCache.forceState == 0 && r_useStateCaching.IntegerValue() != 0) {
        return;
    }
    GL_StateChange(stateBits);
}
void GL_SetArrayState(uint32_t arrayBits);
void GL_EnableArrays(uint32_t bits);
void GL_DisableArrays(uint32_t bits);
void GL_DisableCurrentTexCoordArray();
void RB_ResetGLState();
void RB_Set2DProjection();
