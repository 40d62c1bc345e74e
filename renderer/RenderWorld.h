// The render world's interface lives in renderer/world/; files that name it here still find it.
#pragma once

#include "renderer/world/RenderWorld.h"
