#include "matchmod/physics/Physics_Spline.h"

HX_CLASS_DECLARATION(hxPhysics_Base, wzPhysics_Spline)
