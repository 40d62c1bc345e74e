// hxAngles: wrapping and the conversions to axis matrices, quaternions and rotations.
#include "baselib/math/Angles.h"

#include "baselib/math/Matrix.h"

const hxAngles hxAngles::ZERO(0.0f, 0.0f, 0.0f);
