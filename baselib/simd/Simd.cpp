// The three processor globals and their creation and release.
#include "baselib/simd/Simd.h"

#include "baselib/simd/SimdGeneric.h"

hxSIMDProcessor* activeSIMD = nullptr;
hxSIMDProcessor* genericSIMD = nullptr;
hxSIMDProcessor* cpuSIMD = nullptr;

void hxSIMD::CreateGeneric() {
    genericSIMD = new hxSIMD_Generic;
    genericSIMD->cpuid = 2;
    cpuSIMD = nullptr;
    activeSIMD = genericSIMD;
}

void hxSIMD::Release() {
    if (cpuSIMD != nullptr && cpuSIMD != genericSIMD) {
        delete cpuSIMD;
    }
    delete genericSIMD;
    genericSIMD = nullptr;
    cpuSIMD = nullptr;
    activeSIMD = nullptr;
}
