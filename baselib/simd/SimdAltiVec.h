// hxSIMD_AltiVec: the processor class for machines with an AltiVec unit; it replaces no
// generic operation (its name included) and exists so that selection can tell the two apart.
#pragma once

#include "baselib/simd/SimdGeneric.h"

class hxSIMD_AltiVec : public hxSIMD_Generic {};
