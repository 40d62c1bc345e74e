// Clip worlds: one per instance; the queries go to the clip world of the entity they are for.
#include "matchmod/GameLocal.h"

bool hxGameLocal::ClipTraceBounds(hxTrace*, const hxVec3&, const hxVec3&, const hxBounds*, int) { return false; }

void hxGameLocal::RemoveAllClipWorlds() { clipWorlds.Clear(); }

void hxGameLocal::FreeCollisionMap() {}
