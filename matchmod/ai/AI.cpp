#include "matchmod/ai/AI.h"

HX_CLASS_DECLARATION(hxActor, hxAI)
