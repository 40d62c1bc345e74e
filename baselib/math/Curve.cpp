// The curve family as the game uses it, over hxVec3, instantiated once here.
#include "baselib/math/CurveNURBS.h"

template class hxCurve<hxVec3>;
template class hxCurve_Spline<hxVec3>;
template class hxCurve_CatmullRomSpline<hxVec3>;
template class hxCurve_BSpline<hxVec3>;
template class hxCurve_NonUniformBSpline<hxVec3>;
template class hxCurve_NURBS<hxVec3>;
