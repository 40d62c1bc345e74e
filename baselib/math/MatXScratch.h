// Stack scratch for the hxMatX factorisations: vectors and matrices whose 16-byte aligned blocks
// live on the calling function's stack and vanish when it returns.
#pragma once

#include "baselib/math/MatX.h"

// Vector of n elements in a rounded, aligned stack block (spare floats zeroed by SetData).
#define HX_STACK_VECX(name, n)                                                                 \
    hxVecX name;                                                                               \
    name.SetData((n), static_cast<float*>(HX_ALLOCA16(hxRoundFloatCount(n) * sizeof(float))))

// rows x columns matrix in a rounded, aligned stack block.
#define HX_STACK_MATX(name, rows, columns)                                                     \
    hxMatX name;                                                                               \
    name.SetData((rows), (columns),                                                            \
                 static_cast<float*>(HX_ALLOCA16(hxRoundFloatCount((rows) * (columns)) * sizeof(float))))
