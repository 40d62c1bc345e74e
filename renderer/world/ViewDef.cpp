// The current view of the front end.
#include "renderer/world/ViewDef.h"

const hxViewDef* tr_primaryView = nullptr;
hxRenderFacts tr_renderFacts;
