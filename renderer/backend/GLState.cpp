// The GL state cache: texture units, environment, culling, polygon offset, the blend/depth/mask
// word and the client arrays, each compared with the last value before GL hears of it.
#include "renderer/backend/GLState.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/RenderCVars.h"
#include "sys/GLWindow.h"
#include "sys/QGL.h"

#include <algorithm>

namespace {

hxGLStateCache& Cache() { return backEnd.glState; }

// Null when the selected unit lies beyond the cached ones. GL_SelectTexture checks against the
// driver's limits, not the size of this array, so callers have to handle it.
hxTextureUnitState* CurrentUnitState() {
    const int unit = Cache().currentUnit;
    return unit >= 0 && unit < MAX_CACHED_TEXTURE_UNITS ? &Cache().units[unit] : nullptr;
}

bool MirrorView() { return backEnd.viewDef != nullptr && backEnd.viewDef->isMirror; }

// Moves just the client-side unit, which governs texture coordinate arrays, yet records it as the
// current unit. The server-side unit stays behind, so whoever calls this must put the old unit
// back before other texture calls.
void ClientUnit(int unit) {
    qgl.qglClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
    Cache().currentUnit = unit;
}

}  // namespace

// Moves the server and client units together, which is what lets one cached number stand for both.
// The larger driver limit applies: with 8 and 16, units 0 to 15 are accepted. A rejected unit
// leaves the selection as it was, which RB_ResetGLState checks for.
void GL_SelectTexture(int unit) {
    if (unit == Cache().currentUnit) return;
    if (unit < 0 || unit >= std::max(glConfig.maxTextureUnits, glConfig.maxTextureImageUnits)) {
        hxLib::commonService->DeveloperWarning("GL_SelectTexture: unit = %i", unit);
        return;
    }
    qgl.qglActiveTextureARB(GL_TEXTURE0_ARB + unit);
    qgl.qglClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
    Cache().currentUnit = unit;
}

// The environment belongs to the selected unit, so it is cached per unit. When the unit has no
// cache entry the call goes to GL each time.
void GL_TexEnv(int env) {
    hxTextureUnitState* unit = CurrentUnitState();
    if (unit != nullptr && unit->texEnv == env) return;
    if (unit != nullptr) unit->texEnv = env;
    switch (env) {
        case GL_COMBINE_ARB:
        case GL_DECAL:
        case GL_MODULATE:
        case GL_ADD:
        case GL_REPLACE:
            qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env);
            break;
        default:
            hxLib::commonService->Error("GL_TexEnv: invalid env '%d' passed\n", env);
    }
}

// Type 2 turns culling off, type 1 culls back faces and any other value culls front faces.
void GL_SetFaceCulling(int cullType) {
    hxGLStateCache& cache = Cache();
    if (cullType == cache.faceCulling) return;
    if (cullType == 2) {
        qgl.qglDisable(GL_CULL_FACE);
    } else {
        // Type 2 is the one setting that disables culling, so enabling is needed just when leaving
        // it.
        if (cache.faceCulling == 2) qgl.qglEnable(GL_CULL_FACE);
        // A mirrored view reverses the winding of every triangle, so front and back trade places:
        // type 1 culls GL_BACK normally and GL_FRONT in a mirror.
        if (cullType == 1) qgl.qglCullFace(MirrorView() ? GL_FRONT : GL_BACK);
        else qgl.qglCullFace(MirrorView() ? GL_BACK : GL_FRONT);
    }
    cache.faceCulling = cullType;
}

void GL_SetPolygonOffset(bool enable, float factor, float units) {
    hxGLStateCache& cache = Cache();
    if (enable) {
        // The values count as current only while the offset is on. After a disable the next enable
        // sends them again, even if they are the same.
        if (cache.polygonOffsetOn != 0 && cache.offsetFactor == factor && cache.offsetUnits == units) return;
        qgl.qglPolygonOffset(factor, units);
        qgl.qglEnable(GL_POLYGON_OFFSET_FILL);
        cache.polygonOffsetOn = 1;
        cache.offsetFactor = factor;
        cache.offsetUnits = units;
    } else if (cache.polygonOffsetOn != 0) {
        qgl.qglDisable(GL_POLYGON_OFFSET_FILL);
        cache.polygonOffsetOn = 0;
    }
}

// Without bit 2 in the flags the offset is left as it is, for enable and disable alike, so both
// calls around a draw must pass the same flags. The material scales the units but not the factor:
// with r_offsetunits at -10 and a material offset of 2 the units are -20.
void GL_MaterialPolygonOffset(int materialFlags, float materialOffset, bool enable) {
    if ((materialFlags & 2) == 0) return;
    GL_SetPolygonOffset(enable, r_offsetfactor.FloatValue(), r_offsetunits.FloatValue() * materialOffset);
}

// A second name for the same object. RB_ResetGLState assigns new contents rather than replacing
// the object, so this reference stays valid.
hxGLStateCache& glStateCache = backEnd.glState;

// Takes the complete wanted state, not a set of bits to add. XOR with the cached word leaves the
// bits that differ, and each group below calls GL only if one of its bits is among them.
void GL_StateChange(uint32_t stateBits) {
    hxGLStateCache& cache = Cache();
    uint32_t changed;
    if (r_useStateCaching.IntegerValue() == 0 || cache.forceState != 0) {
        // All bits set makes every group count as changed, so GL gets the full state whatever the
        // cache says. The force flag works once and is cleared here.
        changed = 0xFFFFFFFFu;
        cache.forceState = 0;
    } else {
        changed = cache.stateBits ^ stateBits;
        if (changed == 0) return;
    }

    // LEQUAL has no test of its own: it applies when neither the EQUAL nor the ALWAYS bit is set.
    if ((changed & GS_DEPTHFUNC_BITS) != 0) {
        if ((stateBits & GS_DEPTHFUNC_EQUAL) != 0) qgl.qglDepthFunc(GL_EQUAL);
        else if ((stateBits & GS_DEPTHFUNC_ALWAYS) != 0) qgl.qglDepthFunc(GL_ALWAYS);
        else qgl.qglDepthFunc(GL_LEQUAL);
    }

    // glBlendFunc takes both factors at once, so a change in either one means working out both
    // again from the new word.
    if ((changed & (GS_SRCBLEND_BITS | GS_DSTBLEND_BITS)) != 0) {
        GLenum source = GL_ONE;
        switch (stateBits & GS_SRCBLEND_BITS) {
            case GS_SRC_ONE: source = GL_ONE; break;
            case GS_SRC_ZERO: source = GL_ZERO; break;
            case GS_SRC_DST_COLOR: source = GL_DST_COLOR; break;
            case GS_SRC_ONE_MINUS_DST_COLOR: source = GL_ONE_MINUS_DST_COLOR; break;
            case GS_SRC_SRC_ALPHA: source = GL_SRC_ALPHA; break;
            case GS_SRC_ONE_MINUS_SRC_ALPHA: source = GL_ONE_MINUS_SRC_ALPHA; break;
            case GS_SRC_DST_ALPHA: source = GL_DST_ALPHA; break;
            case GS_SRC_ONE_MINUS_DST_ALPHA: source = GL_ONE_MINUS_DST_ALPHA; break;
            case GS_SRC_ALPHA_SATURATE: source = GL_SRC_ALPHA_SATURATE; break;
            case GS_SRC_SRC_COLOR: source = GL_SRC_COLOR; break;
            case GS_SRC_ONE_MINUS_SRC_COLOR: source = GL_ONE_MINUS_SRC_COLOR; break;
            default: hxLib::commonService->Error("GL_State: invalid src blend state bits\n");
        }
        GLenum destination = GL_ONE;
        switch (stateBits & GS_DSTBLEND_BITS) {
            case GS_DST_ZERO: destination = GL_ZERO; break;
            case GS_DST_ONE: destination = GL_ONE; break;
            case GS_DST_SRC_COLOR: destination = GL_SRC_COLOR; break;
            case GS_DST_ONE_MINUS_SRC_COLOR: destination = GL_ONE_MINUS_SRC_COLOR; break;
            case GS_DST_SRC_ALPHA: destination = GL_SRC_ALPHA; break;
            case GS_DST_ONE_MINUS_SRC_ALPHA: destination = GL_ONE_MINUS_SRC_ALPHA; break;
            case GS_DST_DST_ALPHA: destination = GL_DST_ALPHA; break;
            case GS_DST_ONE_MINUS_DST_ALPHA: destination = GL_ONE_MINUS_DST_ALPHA; break;
            case GS_DST_DST_COLOR: destination = GL_DST_COLOR; break;
            case GS_DST_ONE_MINUS_DST_COLOR: destination = GL_ONE_MINUS_DST_COLOR; break;
            default: hxLib::commonService->Error("GL_State: invalid dst blend state bits\n");
        }
        qgl.qglBlendFunc(source, destination);
    }

    // The mask bits mean "off", so a word of zero writes depth and all colour channels.
    if ((changed & GS_DEPTHMASK_OFF) != 0) qgl.qglDepthMask((stateBits & GS_DEPTHMASK_OFF) != 0 ? GL_FALSE : GL_TRUE);
    // One GL call covers the four channels, so a change to red alone sends green, blue and alpha
    // again as well.
    if ((changed & GS_COLORMASK_BITS) != 0) {
        qgl.qglColorMask((stateBits & GS_RED_OFF) == 0, (stateBits & GS_GREEN_OFF) == 0, (stateBits & GS_BLUE_OFF) == 0,
                         (stateBits & GS_ALPHA_OFF) == 0);
    }
    if ((changed & GS_POLYMODE_LINE) != 0) {
        qgl.qglPolygonMode(GL_FRONT_AND_BACK, (stateBits & GS_POLYMODE_LINE) != 0 ? GL_LINE : GL_FILL);
    }

    if ((changed & GS_ALPHATEST_BITS) != 0) {
        switch (stateBits & GS_ALPHATEST_BITS) {
            case 0: qgl.qglDisable(GL_ALPHA_TEST); break;
            case GS_ALPHATEST_EQUAL_ONE:
                qgl.qglEnable(GL_ALPHA_TEST);
                qgl.qglAlphaFunc(GL_EQUAL, 1.0f);
                break;
            case GS_ALPHATEST_LESS_HALF:
                qgl.qglEnable(GL_ALPHA_TEST);
                qgl.qglAlphaFunc(GL_LESS, 0.5f);
                break;
            case GS_ALPHATEST_GEQUAL_HALF:
                qgl.qglEnable(GL_ALPHA_TEST);
                qgl.qglAlphaFunc(GL_GEQUAL, 0.5f);
                break;
            default: break;
        }
    }
    cache.stateBits = stateBits;
}

// arrayBits is the full set of arrays wanted; those not named are turned off. Going from vertex
// and colour to vertex and normal leaves colour and normal in changed, so one is disabled, the
// other enabled, and the vertex array is not touched. The force flag is not consulted here.
void GL_SetArrayState(uint32_t arrayBits) {
    hxGLStateCache& cache = Cache();
    uint32_t changed = r_useStateCaching.IntegerValue() == 0 ? 0xFFFFFFFFu : (cache.arrayBits ^ arrayBits);
    if (changed == 0) return;
    cache.arrayBits = arrayBits;

    const auto clientState = [&](uint32_t bit, GLenum array) {
        if ((changed & bit) == 0) return;
        if ((arrayBits & bit) != 0) qgl.qglEnableClientState(array);
        else qgl.qglDisableClientState(array);
        // Each handled bit is removed, so changed reaches zero as soon as the work is done and the
        // early returns below can skip the texture units.
        changed &= ~bit;
    };
    clientState(GA_VERTEX, GL_VERTEX_ARRAY);
    if (changed == 0) return;
    clientState(GA_COLOR, GL_COLOR_ARRAY);
    if (changed == 0) return;
    clientState(GA_NORMAL, GL_NORMAL_ARRAY);
    if (changed == 0) return;

    // Texture coordinate arrays are switched per client unit, so the loop has to move that unit
    // and remember where it was.
    const int previousUnit = cache.currentUnit;
    bool switched = false;
    for (int unit = 0; unit < MAX_CACHED_TEXTURE_UNITS; unit++) {
        const uint32_t bit = GA_TEXCOORD(unit);
        if ((changed & bit) == 0) continue;
        if (cache.currentUnit != unit) {
            ClientUnit(unit);
            switched = true;
        }
        if ((arrayBits & bit) != 0) {
            // Attribute arrays 8-11 alias the coordinates of units 0-3: the alias goes first.
            const uint32_t alias = GA_ATTRIB8 << unit;
            // Going from attribute 9 to the coordinates of unit 1, array 8 + 1 = 9 is disabled
            // before the coordinates are enabled. Clearing its bit keeps the attribute loop below
            // from handling it again. The shift relies on the four attribute bits being adjacent.
            if (unit < 4 && (changed & alias) != 0) {
                qgl.qglDisableVertexAttribArrayARB(8 + unit);
                changed &= ~alias;
            }
            qgl.qglEnableClientState(GL_TEXTURE_COORD_ARRAY);
        } else {
            qgl.qglDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        changed &= ~bit;
    }
    // Brings the client unit back in line with the server unit, which did not move during the
    // loop.
    if (switched) ClientUnit(previousUnit);

    static constexpr struct {
        uint32_t bit;
        int index;
    } attributes[] = {{GA_ATTRIB1, 1}, {GA_ATTRIB5, 5},  {GA_ATTRIB6, 6},   {GA_ATTRIB7, 7},
                      {GA_ATTRIB8, 8}, {GA_ATTRIB9, 9}, {GA_ATTRIB10, 10}, {GA_ATTRIB11, 11}};
    // Attributes come after the coordinates, so in the opposite switch the coordinate array is
    // already off when its aliasing attribute is enabled.
    for (const auto& attribute : attributes) {
        if ((changed & attribute.bit) == 0) continue;
        if ((arrayBits & attribute.bit) != 0) qgl.qglEnableVertexAttribArrayARB(attribute.index);
        else qgl.qglDisableVertexAttribArrayARB(attribute.index);
    }
}

// Adds to the cached set, so with caching on, asking for arrays that are already enabled costs no
// GL call.
void GL_EnableArrays(uint32_t bits) { GL_SetArrayState(Cache().arrayBits | bits); }
void GL_DisableArrays(uint32_t bits) { GL_SetArrayState(Cache().arrayBits & ~bits); }
// Does nothing when the selected unit is outside the cached range.
void GL_DisableCurrentTexCoordArray() {
    const int unit = Cache().currentUnit;
    if (unit >= 0 && unit < MAX_CACHED_TEXTURE_UNITS) GL_SetArrayState(Cache().arrayBits & ~GA_TEXCOORD(unit));
}

void RB_ResetGLState() {
    // The context has to be current on this thread before the first GL call below.
    if (!backEndOwnsContext.load()) {
        GLimp_ActivateContext();
        backEndOwnsContext.store(true);
    }
    qgl.qglClearDepth(1.0);
    qgl.qglColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    // Must run before the cache is replaced: the old cache still knows which arrays are on, and
    // with caching enabled that knowledge is what turns them off.
    GL_SetArrayState(0);
    backEnd.glState = hxGLStateCache{};
    // Zero is none of the environments GL_TexEnv accepts, so the first real setting on each unit
    // differs from the cache and reaches GL.
    for (hxTextureUnitState& unit : backEnd.glState.units) unit = hxTextureUnitState{0, 0, 0, 0, 0};
    // The calls below go to GL directly and bypass the cached state word. Forcing the next
    // GL_StateChange to send everything brings the two back together.
    backEnd.glState.forceState = 1;
    GL_SetArrayState(GA_VERTEX | GA_TEXCOORD0);

    qgl.qglColorMask(1, 1, 1, 1);
    qgl.qglEnable(GL_DEPTH_TEST);
    qgl.qglEnable(GL_BLEND);
    qgl.qglEnable(GL_SCISSOR_TEST);
    qgl.qglEnable(GL_CULL_FACE);
    qgl.qglDisable(GL_LIGHTING);
    qgl.qglDisable(GL_LINE_STIPPLE);
    qgl.qglDisable(GL_STENCIL_TEST);
    qgl.qglPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    qgl.qglDepthMask(GL_TRUE);
    qgl.qglDepthFunc(GL_ALWAYS);
    qgl.qglCullFace(GL_FRONT_AND_BACK);
    qgl.qglShadeModel(GL_SMOOTH);
    if (R_UseScissor()) qgl.qglScissor(0, 0, glConfig.vidWidth, glConfig.vidHeight);

    // Counting down leaves unit 0 selected at the end. The lower bound of 1 makes the loop visit
    // unit 0 even when the driver reports no units.
    for (int unit = std::max(glConfig.maxTextureUnits, 1) - 1; unit >= 0; unit--) {
        GL_SelectTexture(unit);
        // If GL_SelectTexture refused this unit, another one is still selected, and the calls
        // below would reset that one instead.
        if (backEnd.glState.currentUnit != unit) continue;
        qgl.qglTexGenf(GL_S, GL_TEXTURE_GEN_MODE, static_cast<float>(GL_OBJECT_LINEAR));
        qgl.qglTexGenf(GL_T, GL_TEXTURE_GEN_MODE, static_cast<float>(GL_OBJECT_LINEAR));
        qgl.qglTexGenf(GL_R, GL_TEXTURE_GEN_MODE, static_cast<float>(GL_OBJECT_LINEAR));
        qgl.qglTexGenf(GL_Q, GL_TEXTURE_GEN_MODE, static_cast<float>(GL_OBJECT_LINEAR));
        GL_TexEnv(GL_MODULATE);
        qgl.qglDisable(GL_TEXTURE_2D);
        // Naming a texture target the driver does not support would raise a GL error, so these two
        // depend on the detected features.
        if (glConfig.texture3DAvailable) qgl.qglDisable(GL_TEXTURE_3D);
        if (glConfig.cubeMapAvailable) qgl.qglDisable(GL_TEXTURE_CUBE_MAP_ARB);
    }
}

// Sets up a 640 by 480 drawing space with y running down, stretched over the whole window: (320,
// 240) is the centre at any resolution.
void RB_Set2DProjection() {
    qgl.qglViewport(0, 0, glConfig.vidWidth, glConfig.vidHeight);
    if (R_UseScissor()) qgl.qglScissor(0, 0, glConfig.vidWidth, glConfig.vidHeight);
    qgl.qglMatrixMode(GL_PROJECTION);
    qgl.qglLoadIdentity();
    qgl.qglOrtho(0, 640, 480, 0, 0, 1);
    qgl.qglMatrixMode(GL_MODELVIEW);
    qgl.qglLoadIdentity();
    GL_State(GS_SRC_SRC_ALPHA | GS_DST_ONE_MINUS_SRC_ALPHA | GS_DEPTHFUNC_ALWAYS);
    // The cache is written by hand to match the direct disable below. The next GL_SetFaceCulling
    // with another type then sees 2 and enables culling again.
    Cache().faceCulling = 2;
    qgl.qglDisable(GL_CULL_FACE);
    // The depth and stencil tests are not part of the cached state word, so GL_StateChange will
    // not bring them back. Code that draws in 3D afterwards has to enable what it needs itself.
    qgl.qglDisable(GL_DEPTH_TEST);
    qgl.qglDisable(GL_STENCIL_TEST);
}
