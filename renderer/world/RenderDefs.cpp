// What the definition objects' constructors and destructors set; their derived data is the
// render world's.
#include "renderer/world/RenderDefs.h"
#include "renderer/BSEManagerLocal.h"

#include "baselib/geometry/Winding.h"
#include "renderer/ModelManager.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurface.h"

hxRenderEntityLocal::hxRenderEntityLocal() : parms{}, referenceBounds(hxBounds::ZERO) {}

void hxRenderEntityLocal::FreeRenderEntity() {
    dynamicModel = nullptr;
    referenceBounds = hxBounds::ZERO;
}

void hxRenderEntityLocal::ForceUpdate() { lastModifiedFrameNum++; }

hxRenderLightLocal::hxRenderLightLocal() : parms{}, globalLightOrigin(hxVec3::ZERO) { parms.detailLevel = 10.0f; }

hxRenderLightLocal::~hxRenderLightLocal() { R_FreeLightFrustum(this); }

void hxRenderLightLocal::FreeRenderLight() { FreeDerivedData(false); }

void hxRenderLightLocal::FreeDerivedData(bool keepAreaRefs) {
    derived = false;
    // The portals this fog light fogged are free for another.
    for (hxInterAreaPortal* portal = foggedPortals; portal != nullptr;) {
        hxInterAreaPortal* next = portal->nextFoggedPortal;
        portal->fogLight = nullptr;
        portal->nextFoggedPortal = nullptr;
        portal = next;
    }
    foggedPortals = nullptr;
    // Interactions were made from the derived shape, so they go whether or not the areas stay.
    R_FreeLightInteractions(this);
    if (!keepAreaRefs) {
        if (world != nullptr) static_cast<hxRenderWorldLocal*>(world)->FreeLightAreaRefs(this);
        areaReferenceCount = 0;
        R_FreeLightFrustum(this);
    }
}

void R_FreeLightFrustum(hxRenderLightLocal* light) {
    if (light->frustumTris != nullptr) R_FreeStaticTriSurf(light->frustumTris);
    light->frustumTris = nullptr;
    for (hxWinding*& winding : light->frustumWindings) {
        delete winding;
        winding = nullptr;
    }
}


wzRenderEffectLocal::wzRenderEffectLocal() : parms{}, referenceBounds(hxBounds::ZERO) {
    model = renderModelManager != nullptr ? renderModelManager->LookupModel("bse.bse") : nullptr;
}

wzRenderEffectLocal::~wzRenderEffectLocal() { delete state; }

void wzRenderEffectLocal::FreeRenderEffect() { bseManagerLocal.FreeEffect(*this); }
