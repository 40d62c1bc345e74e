/*
 * Registers hxPlayerStart as a hxEntity class with no event handlers.
 */
#include "matchmod/Misc.h"

HX_CLASS_DECLARATION(hxEntity, hxPlayerStart)
