#include "matchmod/physics/Physics_Actor.h"

HX_CLASS_DECLARATION(hxPhysics_Base, hxPhysics_Actor)
