// What the definition objects' constructors and destructors set; their derived data is the
// render world's.
#include "renderer/world/RenderDefs.h"
#include "renderer/BSEManagerLocal.h"

#include "renderer/ModelManager.h"
#include "renderer/world/Interaction.h"

hxRenderEntityLocal::hxRenderEntityLocal() : parms{}, referenceBounds(hxBounds::ZERO) {}

void hxRenderEntityLocal::FreeRenderEntity() {
    dynamicModel = nullptr;
    referenceBounds = hxBounds::ZERO;
}

void hxRenderEntityLocal::ForceUpdate() { lastModifiedFrameNum++; }

hxRenderLightLocal::hxRenderLightLocal() : parms{}, globalLightOrigin(hxVec3::ZERO) { parms.detailLevel = 10.0f; }

void hxRenderLightLocal::FreeRenderLight() { FreeDerivedData(false); }

void hxRenderLightLocal::FreeDerivedData(bool keepAreaRefs) {
    derived = false;
    if (!keepAreaRefs) {
        areaReferenceCount = 0;
        R_FreeLightInteractions(this);
    }
}


wzRenderEffectLocal::wzRenderEffectLocal() : parms{}, referenceBounds(hxBounds::ZERO) {
    model = renderModelManager != nullptr ? renderModelManager->LookupModel("bse.bse") : nullptr;
}

wzRenderEffectLocal::~wzRenderEffectLocal() { delete state; }

void wzRenderEffectLocal::FreeRenderEffect() { bseManagerLocal.FreeEffect(*this); }
