// The 2D views of the GUI model drawn stage by stage with the fixed-function pipeline: until the
// view passes exist this is how GUI surfaces reach the screen.
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndStages.h"
#include "renderer/backend/BackEndSurfaces.h"
#include "renderer/image/Material.h"
#include "renderer/world/TriSurface.h"
#include "sys/QGL.h"

#include <algorithm>

namespace {

float Reg(const float* registers, int index) {
    return registers != nullptr && index >= 0 ? registers[index] : 1.0f;
}

void DrawGuiSurface(const hxDrawSurf* surf) {
    const hxMaterial* material = surf->material;
    if (material == nullptr || surf->geo == nullptr) return;
    const float* regs = surf->shaderRegisters;
    for (int i = 0; i < material->GetNumStages(); i++) {
        const hxMaterialStage* stage = material->GetStage(i);
        if (stage->lighting != SL_AMBIENT || Reg(regs, stage->conditionRegister) == 0.0f) continue;
        float colour[4];
        for (int k = 0; k < 4; k++) colour[k] = std::clamp(Reg(regs, stage->colorRegisters[k]), 0.0f, 1.0f);
        // A stage that adds nothing is skipped, as a blend of (one, one) with black would be.
        const uint32_t blend = static_cast<uint32_t>(stage->drawStateBits) & (GS_SRCBLEND_BITS | GS_DSTBLEND_BITS);
        if (blend == (GS_SRC_ONE | GS_DST_ONE) && colour[0] <= 0.0f && colour[1] <= 0.0f && colour[2] <= 0.0f) {
            continue;
        }
        qgl.qglColor4f(colour[0], colour[1], colour[2], colour[3]);
        GL_State(static_cast<uint32_t>(stage->drawStateBits) | GS_DEPTHFUNC_ALWAYS);
        RB_PrepareStageTexturing(stage, surf, regs);
        RB_DrawTriSurface(surf->geo);
        RB_FinishStageTexturing(stage, surf);
    }
}

}  // namespace

void RB_DrawView2D() {
    const hxViewDef* view = backEnd.viewDef;
    if (view == nullptr || view->numDrawSurfs == 0 || view->drawSurfs == nullptr) return;
    RB_StartViewDrawing();
    GL_SetArrayState(GA_VERTEX | GA_TEXCOORD0);
    RB_ForEachDrawSurf(view->drawSurfs, view->numDrawSurfs, DrawGuiSurface);
    qgl.qglColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}
