#include "matchmod/physics/Physics_Parametric.h"

HX_CLASS_DECLARATION(hxPhysics_Base, hxPhysics_Parametric)
