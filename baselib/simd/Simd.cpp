// The three processor globals and their creation, selection and release.
#include "baselib/simd/Simd.h"

#include "baselib/Lib.h"
#include "baselib/simd/SimdAltiVec.h"
#include "baselib/simd/SimdGeneric.h"
#include "baselib/simd/SimdSSE2.h"
#include "framework/Common.h"
#include "sys/Sys.h"

hxSIMDProcessor* activeSIMD = nullptr;
hxSIMDProcessor* genericSIMD = nullptr;
hxSIMDProcessor* cpuSIMD = nullptr;

void hxSIMD::CreateGeneric() {
    genericSIMD = new hxSIMD_Generic;
    genericSIMD->cpuid = 2;
    cpuSIMD = nullptr;
    activeSIMD = genericSIMD;
}

// The processor-specific object is made once, by the first unforced selection; without an
// AltiVec unit or SSE2 it is the generic object itself, which then carries the feature word.
void hxSIMD::SelectProcessor(const char* module, bool forceGeneric) {
    int32_t features = hxLib::systemService->ProcessorFeatures();

    hxSIMDProcessor* choice;
    if (forceGeneric) {
        choice = genericSIMD;
    } else {
        if (cpuSIMD == nullptr) {
            if (features & CPUID_ALTIVEC) {
                cpuSIMD = new hxSIMD_AltiVec;
                cpuSIMD->cpuid = features;
#if defined(HX_SIMD_HAS_SSE2)
            } else if (features & CPUID_SSE2) {
                cpuSIMD = new hxSIMD_SSE2;
                cpuSIMD->cpuid = features;
#endif
            } else {
                cpuSIMD = genericSIMD;
                genericSIMD->cpuid = features;
            }
        }
        choice = cpuSIMD;
    }

    if (choice != activeSIMD) {
        activeSIMD = choice;
        hxLib::commonService->Printf("%s using %s for SIMD processing\n", module, choice->GetName());
    }

    // Repeated on every call, forced or not; neither mode is switched off here.
    if (features & CPUID_FTZ) {
        hxLib::systemService->SetFlushToZero(true);
        hxLib::commonService->Printf("enabled Flush-To-Zero mode\n");
    }
    if (features & CPUID_DAZ) {
        hxLib::systemService->SetDenormalsAreZero(true);
        hxLib::commonService->Printf("enabled Denormals-Are-Zero mode\n");
    }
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
