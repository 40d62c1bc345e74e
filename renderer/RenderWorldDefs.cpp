// The render world's copies of the entity and light definitions the game hands over by handle.
#include "renderer/RenderWorldLocal.h"

void hxRenderWorldLocal::UpdateEntityDef(int handle, const hxRenderEntityParms& parms) {
    entityDefs.Update(handle, parms);
}

void hxRenderWorldLocal::FreeEntityDef(int handle) { entityDefs.Free(handle); }

void hxRenderWorldLocal::UpdateLightDef(int handle, const hxRenderLightParms& parms) {
    lightDefs.Update(handle, parms);
}

void hxRenderWorldLocal::FreeLightDef(int handle) { lightDefs.Free(handle); }
