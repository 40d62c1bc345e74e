// hxViewDef: what the front end knows of the view being rendered that materials read (its time
// and eight global shader parameters), and the current one.
#pragma once

#include "renderer/backend/BackEnd.h"   // the one view record, shared with the back end

// The primary view being rendered; null outside a render.
extern const hxViewDef* tr_primaryView;

// What the render system reports of the OpenGL context; the window code fills it in, and
// without one (a dedicated server) it keeps these defaults.
struct hxRenderFacts {
    int vidWidth = 640;
    int vidHeight = 480;
    bool arbFragmentPrograms = false;
    bool glslPrograms = false;
    bool textureNonPowerOfTwo = false;
};
extern hxRenderFacts tr_renderFacts;
