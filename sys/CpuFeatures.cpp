// Processor features from cpuid and the MXCSR image of FXSAVE.
#include "sys/CpuFeatures.h"

#include <cpuid.h>
#include <xmmintrin.h>

#include <cstring>

namespace {

// The denormals-are-zero bit is writable only when the MXCSR mask of an FXSAVE image has
// bit 6; a zero mask means the processor's default, which lacks it.
bool MxcsrMaskHasDaz() {
    alignas(16) unsigned char image[512];
    std::memset(image, 0, sizeof(image));
    __asm__ __volatile__("fxsave %0" : "=m"(image));
    uint32_t mask;
    std::memcpy(&mask, image + 28, sizeof(mask));
    if (mask == 0) {
        mask = 0xFFBF;
    }
    return (mask & (1u << 6)) != 0;
}

}  // namespace

int32_t DetectCpuFeatures() {
    unsigned int eax, ebx, ecx, edx;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) {
        return CPUID_UNSUPPORTED;
    }
    char vendor[13];
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    vendor[12] = '\0';

    int32_t flags = 0;
    if (std::strcmp(vendor, "GenuineIntel") == 0) {
        flags |= CPUID_INTEL;
    } else if (std::strcmp(vendor, "AuthenticAMD") == 0) {
        flags |= CPUID_AMD;
    } else {
        flags |= CPUID_GENERIC;
    }

    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
        if (edx & (1u << 23)) flags |= CPUID_MMX;
        if (edx & (1u << 25)) flags |= CPUID_SSE | CPUID_FTZ;
        if (edx & (1u << 26)) flags |= CPUID_SSE2;
        if (ecx & (1u << 0)) flags |= CPUID_SSE3;
        if (edx & (1u << 15)) flags |= CPUID_CMOV;
        if ((edx & (1u << 24)) && MxcsrMaskHasDaz()) flags |= CPUID_DAZ;
        if ((ebx & 0xFF) == 0x16) flags |= CPUID_MOBILE;
    }
    if (__get_cpuid(0x80000000, &eax, &ebx, &ecx, &edx) != 0 && eax >= 0x80000001) {
        __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx);
        if (edx & (1u << 31)) flags |= CPUID_3DNOW;
        if (edx & (1u << 29)) flags |= CPUID_EM64T;
    }
    return flags;
}

void SetCpuFlushToZero(bool on) {
    unsigned int csr = _mm_getcsr();
    csr = on ? (csr | (1u << 15)) : (csr & ~(1u << 15));
    _mm_setcsr(csr);
}

void SetCpuDenormalsAreZero(bool on) {
    unsigned int csr = _mm_getcsr();
    csr = on ? (csr | (1u << 6)) : (csr & ~(1u << 6));
    _mm_setcsr(csr);
}
