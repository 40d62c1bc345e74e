// The processor feature word, read from cpuid once at platform start-up, the forced form of
// sys_cpustring, and the x87 and SSE control-register helpers.
#pragma once

#include <cstdint>

enum hxCpuFeature : int32_t {
    CPUID_UNSUPPORTED = 0x00001,  // no cpuid instruction
    CPUID_GENERIC = 0x00002,      // neither vendor matched
    CPUID_INTEL = 0x00004,
    CPUID_AMD = 0x00008,
    CPUID_MMX = 0x00010,
    CPUID_3DNOW = 0x00020,
    CPUID_SSE = 0x00040,
    CPUID_SSE2 = 0x00080,
    CPUID_SSE3 = 0x00100,
    CPUID_ALTIVEC = 0x00200,      // never set on x86
    CPUID_HTT = 0x01000,
    CPUID_CMOV = 0x02000,
    CPUID_FTZ = 0x04000,          // comes with SSE
    CPUID_DAZ = 0x08000,
    CPUID_EM64T = 0x10000,
    CPUID_MOBILE = 0x20000,
};

// Hyper-threading (which needs the processor count test) is not detected here.
int32_t DetectCpuFeatures();
// The feature bits of a forced description ("sse mmx" and the like); 0 when no word is known.
int32_t ParseForcedCpuString(const char* text);
// "Intel CPU with MMX & SSE & SSE2 & HTT" and the like.
void DescribeCpuFeatures(int32_t flags, char* buffer, int size);

// Processor counts from /proc/cpuinfo text: status as Sys_CountProcessors returns it.
int CountProcessorsFromCpuInfo(const char* cpuinfo, int& logicalPerPackage, int& physical);
// Size and line of one cache level from the cpuid leaf 2 descriptor bytes; false when none matched.
bool CacheFromDescriptors(int level, const uint32_t registers[4], int& sizeKB, int& lineSize);

void SetCpuFlushToZero(bool on);
void SetCpuDenormalsAreZero(bool on);
