// The render console variables other render files read; all are declared in RenderCVars.cpp.
#pragma once

#include "framework/console/CVar.h"

// Gives the render files shared access to one set of console variables. Each name is an extern
// reference, so including the header creates no variable, and a value set through one file is what
// the others read.
extern hxCVar r_inhibitFragmentProgram, r_glDriver, r_multiSamples, r_videoSettingsFailed, r_aspectRatio, r_mode,
    r_displayRefresh, r_fullscreen, r_customWidth, r_customHeight, r_lightDetailLevel, r_useTwoSidedStencil,
    r_useStateCaching, r_ignoreGLErrors, r_finish, r_gamma, r_brightness, r_renderer, r_skipCopyTexture,
    r_skipBackEnd, r_skipRender, r_skipRenderContext, r_allowSMP, r_useSMP, r_clear, r_offsetfactor, r_offsetunits,
    r_frontBuffer, r_useScissor, r_screenFraction, r_singleArea, r_forceLoadImages, r_showImages, r_showSmp,
    r_showDebugGraph, r_showSurfaces, r_showOverDraw, r_showSafeArea, r_lockSurfaces, r_debugRenderToTexture,
    r_actualRenderer, r_inhibitNativePowerOfTwo, r_videoCard, r_forceAmbient, r_showDemo, r_testSpecialEffect,
    r_testSpecialEffectParm, r_testSpecialEffectParmValue, r_showPrimitives;
// A name added here also needs its one definition, or code that uses it fails to link.
extern hxCVar r_swapInterval, r_skipROQ, r_useConstantMaterials;
