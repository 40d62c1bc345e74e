// Processor features from cpuid and /proc/cpuinfo, the forced processor string, cache sizes,
// and the x87 and SSE control words.
#include "sys/CpuFeatures.h"

#include "sys/Platform.h"
#include "sys/SysCVars.h"

#include "baselib/Lib.h"
#include "baselib/LibPrint.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"

#include <cpuid.h>
#include <sched.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

// The denormals-are-zero bit is writable only when the MXCSR mask of an FXSAVE image has
// bit 6; a zero mask means the processor's default, which lacks it.
bool MxcsrMaskHasDaz() {
    // FXSAVE writes 512 bytes and faults unless its target lies on a 16-byte boundary.
    alignas(16) unsigned char image[512];
    // Cleared first, so that a processor that leaves the mask field unwritten yields zero below.
    std::memset(image, 0, sizeof(image));
    __asm__ __volatile__("fxsave %0" : "=m"(image));
    uint32_t mask;
    std::memcpy(&mask, image + 28, sizeof(mask));
    if (mask == 0) {
        mask = 0xFFBF;
    }
    return (mask & (1u << 6)) != 0;
}

// Reads in chunks until fread gives nothing, since files under /proc report no usable size in
// advance. A file that can't be opened and an empty one both come back as an empty string.
std::string ReadWholeFile(const char* path) {
    std::string text;
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

// The value after "key<spaces>:" on the line, or empty.
std::string CpuInfoValue(const std::string& line, const char* key) {
    size_t keyLength = std::strlen(key);
    if (line.compare(0, keyLength, key) != 0) return std::string();
    size_t colon = line.find(':', keyLength);
    if (colon == std::string::npos) return std::string();
    // Just blanks and tabs may stand between key and colon, so a longer name that begins with the
    // key is refused: "cpu" does not match "cpu family : 6", while "cpu cores" on "cpu cores : 4"
    // gives "4".
    for (size_t i = keyLength; i < colon; i++) {
        if (line[i] != ' ' && line[i] != '\t') return std::string();
    }
    size_t start = colon + 1;
    while (start < line.size() && line[start] == ' ') start++;
    return line.substr(start);
}

// One row for a descriptor byte of cpuid leaf 2: the cache size in kilobytes and the line size in
// bytes. CacheFromDescriptors searches the table of the wanted level, and no code stands in two of
// the tables.
struct hxCacheDescriptor {
    uint8_t code;
    int16_t sizeKB;
    int16_t lineSize;
};

const hxCacheDescriptor level1Caches[] = {
    {0x0A, 8, 32}, {0x0C, 16, 32}, {0x2C, 32, 64}, {0x66, 8, 64}, {0x67, 16, 64}, {0x60, 16, 64}, {0x68, 32, 64},
};
const hxCacheDescriptor level2Caches[] = {
    {0x41, 128, 32},  {0x42, 256, 32},  {0x43, 512, 32},  {0x44, 1024, 32}, {0x45, 2048, 32}, {0x82, 256, 32},
    {0x83, 512, 32},  {0x84, 1024, 32}, {0x85, 2048, 32}, {0x7F, 512, 64},  {0x86, 512, 64},  {0x78, 1024, 64},
    {0x87, 1024, 64}, {0x7D, 2048, 64}, {0x79, 128, 64},  {0x7A, 256, 64},  {0x7B, 512, 64},  {0x7C, 1024, 64},
};
const hxCacheDescriptor level3Caches[] = {
    {0x22, 512, 64}, {0x23, 1024, 64}, {0x25, 2048, 64}, {0x29, 4096, 64}, {0x46, 4096, 64}, {0x47, 8192, 64},
};

// Processors newer than the descriptor tables report their caches through sysfs.
bool CacheFromSysfs(int level, int& sizeKB, int& lineSize) {
    for (int index = 0; index < 8; index++) {
        char path[128];
        std::snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu0/cache/index%d/level", index);
        std::string text = ReadWholeFile(path);
        // The index directories are numbered from 0 without gaps, so the first one that can't be
        // read ends the search.
        if (text.empty()) return false;
        if (std::atoi(text.c_str()) != level) continue;
        std::snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu0/cache/index%d/type", index);
        // Level 1 has separate instruction and data caches; skipping the former makes the answer
        // the data or unified cache.
        if (ReadWholeFile(path).rfind("Instruction", 0) == 0) continue;
        std::snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu0/cache/index%d/size", index);
        text = ReadWholeFile(path);
        // The text is a number with a unit letter, where atoi stops: "32K" gives 32, and "8M"
        // gives 8, which the next line turns into 8192.
        int size = std::atoi(text.c_str());
        if (text.find('M') != std::string::npos) size *= 1024;
        std::snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu0/cache/index%d/coherency_line_size", index);
        sizeKB = size;
        lineSize = std::atoi(ReadWholeFile(path).c_str());
        return size > 0;
    }
    return false;
}

// Zero means not probed yet. DetectCpuFeatures can't return it, as its result has a vendor bit or
// CPUID_UNSUPPORTED set.
int32_t detectedFlags = 0;
// Kilobytes for levels 1 to 3, filled by a detecting run of Sys_DetectProcessor and zeroed by
// Sys_ForceProcessor.
int cacheSizes[3] = {0, 0, 0};
double clockRateHz = 0.0;

// The x87 environment as FNSTENV stores it: seven 32-bit words.
struct hxFpuEnvironment {
    uint32_t control, status, tags, instructionOffset, instructionSelector, operandOffset, operandSelector;
};
static_assert(sizeof(hxFpuEnvironment) == 28);

hxFpuEnvironment StoreFpuEnvironment() {
    hxFpuEnvironment env;
    // FNSTENV masks all x87 exceptions once it has stored the environment; loading the same image
    // back restores the caller's control word, so looking at the state does not change it.
    __asm__ __volatile__("fnstenv %0\n\tfldenv %0" : "=m"(env));
    return env;
}

uint16_t ReadFpuControl() {
    uint16_t cw;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    return cw;
}

void WriteFpuControl(uint16_t cw) {
    __asm__ __volatile__("fldcw %0" : : "m"(cw));
}

// One buffer shared by all calls of Sys_FPUStateText, with fpuStateUsed as the offset of the
// terminator where the next piece goes.
char fpuStateText[4096];
size_t fpuStateUsed = 0;

void AppendFpuState(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void AppendFpuState(const char* fmt, ...) {
    if (fpuStateUsed >= sizeof(fpuStateText)) return;
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(fpuStateText + fpuStateUsed, sizeof(fpuStateText) - fpuStateUsed, fmt, args);
    va_end(args);
    if (n > 0) fpuStateUsed += static_cast<size_t>(n);
    // vsnprintf returns the length it wanted, not what fitted. With 4090 used and a piece of 20
    // the sum is 4110, which is pulled back to 4095, the terminator's place; later pieces then
    // have one byte of room and add nothing.
    if (fpuStateUsed >= sizeof(fpuStateText)) fpuStateUsed = sizeof(fpuStateText) - 1;
}

}  // namespace

// Leaf 0 gives the vendor, leaf 1 the common features and leaf 0x80000001 the extended ones.
// Exactly one vendor bit is set, unless leaf 0 can't be read and CPUID_UNSUPPORTED comes back
// alone.
int32_t DetectCpuFeatures() {
    unsigned int eax, ebx, ecx, edx;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) {
        return CPUID_UNSUPPORTED;
    }
    char vendor[13];
    // The twelve letters come in the order EBX, EDX, ECX; copied in register order they would
    // match neither name.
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
        // Bit 24 says that FXSAVE exists. It must be tested first, because MxcsrMaskHasDaz
        // executes that instruction and would fault without it.
        if ((edx & (1u << 24)) && MxcsrMaskHasDaz()) flags |= CPUID_DAZ;
        if ((ebx & 0xFF) == 0x16) flags |= CPUID_MOBILE;
    }
    // Leaf 0x80000000 returns the highest extended leaf in EAX, which has to reach 0x80000001
    // before the feature bits there mean anything.
    if (__get_cpuid(0x80000000, &eax, &ebx, &ecx, &edx) != 0 && eax >= 0x80000001) {
        __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx);
        if (edx & (1u << 31)) flags |= CPUID_3DNOW;
        // Long mode, taken for either vendor: an AMD processor with 64-bit support gets this flag
        // too.
        if (edx & (1u << 29)) flags |= CPUID_EM64T;
    }
    return flags;
}

// Splits the text at white space and ORs in the bit of each known word, ignoring case, order,
// repeats and unknown words. "Intel SSE foo" gives 0x04 | 0x40 = 0x44. No word implies another:
// "sse2" alone leaves CPUID_SSE clear.
int32_t ParseForcedCpuString(const char* text) {
    static const struct {
        const char* word;
        int32_t bit;
    } words[] = {
        {"generic", CPUID_GENERIC}, {"intel", CPUID_INTEL}, {"amd", CPUID_AMD},   {"mmx", CPUID_MMX},
        {"3dnow", CPUID_3DNOW},     {"sse", CPUID_SSE},     {"sse2", CPUID_SSE2}, {"sse3", CPUID_SSE3},
        {"htt", CPUID_HTT},
    };
    int32_t flags = 0;
    const char* p = text != nullptr ? text : "";
    while (*p != '\0') {
        while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) p++;
        const char* start = p;
        while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p))) p++;
        // Trailing white space produces one empty word here, which matches no entry.
        std::string word(start, static_cast<size_t>(p - start));
        for (const auto& w : words) {
            if (strcasecmp(word.c_str(), w.word) == 0) flags |= w.bit;
        }
    }
    return flags;
}

// Forced flags may hold several vendor bits, in which case AMD wins over Intel. CMOV, FTZ and DAZ
// have no name in the table and so don't show in the text.
void DescribeCpuFeatures(int32_t flags, char* buffer, int size) {
    std::string text;
    if (flags & CPUID_AMD) {
        text = "AMD CPU";
    } else if (flags & CPUID_INTEL) {
        text = "Intel CPU";
        if (flags & CPUID_MOBILE) text += "-M";
    } else if (flags & CPUID_UNSUPPORTED) {
        text = "unsupported CPU";
    } else {
        text = "generic CPU";
    }
    text += " with ";
    static const struct {
        int32_t bit;
        const char* name;
    } names[] = {
        {CPUID_MMX, "MMX & "},   {CPUID_3DNOW, "3DNow! & "}, {CPUID_SSE, "SSE & "},     {CPUID_SSE2, "SSE2 & "},
        {CPUID_SSE3, "SSE3 & "}, {CPUID_HTT, "HTT & "},      {CPUID_EM64T, "EM64T & "},
    };
    for (const auto& n : names) {
        if (flags & n.bit) text += n.name;
    }
    auto stripSuffix = [&text](const char* suffix) {
        size_t length = std::strlen(suffix);
        if (text.size() >= length && text.compare(text.size() - length, length, suffix) == 0) {
            text.erase(text.size() - length);
        }
    };
    // Each name brings its own " & ", so the last one leaves a surplus. With no names at all the
    // text still ends in " with ", which the second call removes: "generic CPU with " becomes
    // "generic CPU".
    stripSuffix(" & ");
    stripSuffix(" with ");
    // Text too long for the buffer is cut and still terminated; a size of zero or less leaves the
    // buffer untouched.
    if (size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
}

// Returns 0 when the counts can't be worked out, 1 when a package has more logical processors than
// cores (hyper-threading), 2 for one logical processor per package, and 3 for several without sign
// of hyper-threading. Eight processors with one physical id, siblings 8 and cpu cores 4 give
// physical 1, logicalPerPackage 8 and status 1.
int CountProcessorsFromCpuInfo(const char* cpuinfo, int& logicalPerPackage, int& physical) {
    logicalPerPackage = 1;
    physical = 1;
    // Every processor's block repeats its package id, so a set is needed to count each package
    // once.
    std::set<std::string> packages;
    int siblings = 0;
    int cores = 0;
    int processors = 0;
    const char* p = cpuinfo != nullptr ? cpuinfo : "";
    while (*p != '\0') {
        const char* end = std::strchr(p, '\n');
        std::string line = end != nullptr ? std::string(p, static_cast<size_t>(end - p)) : std::string(p);
        // A last line without a newline moves p onto the terminator, which ends the loop.
        p = end != nullptr ? end + 1 : p + line.size();
        std::string value;
        if (!(value = CpuInfoValue(line, "processor")).empty()) processors++;
        if (!(value = CpuInfoValue(line, "physical id")).empty()) packages.insert(value);
        if (!(value = CpuInfoValue(line, "siblings")).empty()) siblings = std::atoi(value.c_str());
        if (!(value = CpuInfoValue(line, "cpu cores")).empty()) cores = std::atoi(value.c_str());
    }
    if (processors < 1) return 0;
    // Without package ids each processor counts as its own package; if siblings is missing too,
    // the quotient below is 1 and the status 2.
    physical = packages.empty() ? processors : static_cast<int>(packages.size());
    logicalPerPackage = siblings > 0 ? siblings : processors / physical;
    if (logicalPerPackage < 1) return 0;
    if (logicalPerPackage == 1) return 2;
    if (cores > 0 && siblings > cores) return 1;
    return 3;
}

bool CacheFromDescriptors(int level, const uint32_t registers[4], int& sizeKB, int& lineSize) {
    const hxCacheDescriptor* table;
    size_t count;
    switch (level) {
        case 1: table = level1Caches; count = sizeof(level1Caches) / sizeof(level1Caches[0]); break;
        case 2: table = level2Caches; count = sizeof(level2Caches) / sizeof(level2Caches[0]); break;
        case 3: table = level3Caches; count = sizeof(level3Caches) / sizeof(level3Caches[0]); break;
        default: return false;
    }
    for (int r = 0; r < 4; r++) {
        // A set top bit means that the register holds no valid descriptors.
        if (registers[r] & 0x80000000u) continue;
        // The lowest byte of EAX is the repeat count of leaf 2, not a descriptor, so the first
        // register starts at byte 1.
        for (int b = (r == 0 ? 1 : 0); b < 4; b++) {
            // A register of 0x002C0000 gives 0x2C at b = 2, which at level 1 means 32 KB with
            // 64-byte lines.
            uint8_t code = static_cast<uint8_t>(registers[r] >> (8 * b));
            if (code == 0) continue;
            for (size_t i = 0; i < count; i++) {
                if (table[i].code == code) {
                    sizeKB = table[i].sizeKB;
                    lineSize = table[i].lineSize;
                    return true;
                }
            }
        }
    }
    return false;
}

// With bit 15 of the MXCSR set, SSE results too small for a normal number become zero. The
// register belongs to the thread, so each thread that wants the mode must set it itself.
void SetCpuFlushToZero(bool on) {
    unsigned int csr = _mm_getcsr();
    csr = on ? (csr | (1u << 15)) : (csr & ~(1u << 15));
    _mm_setcsr(csr);
}

// Bit 6 makes SSE read denormal operands as zero. Pass true only where DetectCpuFeatures reported
// CPUID_DAZ, since loading a bit that the processor reserves faults. This too holds for the
// calling thread alone.
void SetCpuDenormalsAreZero(bool on) {
    unsigned int csr = _mm_getcsr();
    csr = on ? (csr | (1u << 6)) : (csr & ~(1u << 6));
    _mm_setcsr(csr);
}

// ---- the platform layer's processor functions ----

int Sys_ProcessorFlags() {
    // Probes on first use if neither detection nor forcing has stored flags; flags obtained this
    // way lack CPUID_HTT.
    if (detectedFlags == 0) detectedFlags = DetectCpuFeatures();
    return detectedFlags;
}

const char* Sys_ProcessorDescription() {
    return sys_cpustring.StringValue();
}

// Takes the first "cpu MHz" line and keeps the result: "2400.000" becomes 2.4e9. Without such a
// line it returns 0 and reads the file again at the next call.
double Sys_ClockTicksPerSecond() {
    if (clockRateHz <= 0.0) {
        std::string info = ReadWholeFile("/proc/cpuinfo");
        size_t at = 0;
        while (at < info.size()) {
            size_t end = info.find('\n', at);
            if (end == std::string::npos) end = info.size();
            std::string value = CpuInfoValue(info.substr(at, end - at), "cpu MHz");
            if (!value.empty()) {
                clockRateHz = std::strtod(value.c_str(), nullptr) * 1000000.0;
                break;
            }
            at = end + 1;
        }
    }
    return clockRateHz;
}

double Sys_ProcessorMHz() {
    return Sys_ClockTicksPerSecond() * 0.000001;
}

int Sys_CountProcessors(int& logicalPerPackage, int& physical) {
    int status = CountProcessorsFromCpuInfo(ReadWholeFile("/proc/cpuinfo").c_str(), logicalPerPackage, physical);
    // A process held to some of the processors cannot tell how the packages are shared.
    cpu_set_t mask;
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    // Compares the processors this thread may run on with those online. Held to 2 of 8, it reports
    // status 4 and physical -1, while logicalPerPackage keeps the value from the file.
    if (sched_getaffinity(0, sizeof(mask), &mask) == 0 && online > 0 && CPU_COUNT(&mask) != online) {
        physical = -1;
        return 4;
    }
    return status;
}

void Sys_CacheSize(int level, int& sizeKB, int& lineSize) {
    sizeKB = 0;
    lineSize = 0;
    unsigned int eax, ebx, ecx, edx;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0 || eax < 2) return;
    __cpuid(2, eax, ebx, ecx, edx);
    // The low byte of EAX tells how many times leaf 2 has to be run; with a count of 1 the loop
    // below does nothing.
    int rounds = static_cast<int>(eax & 0xFF);
    for (int i = 1; i < rounds; i++) __cpuid(2, eax, ebx, ecx, edx);
    uint32_t registers[4] = {eax, ebx, ecx, edx};
    if (!CacheFromDescriptors(level, registers, sizeKB, lineSize)) {
        CacheFromSysfs(level, sizeKB, lineSize);
    }
}

void Sys_CacheSizesKB(int sizes[3]) {
    for (int i = 0; i < 3; i++) sizes[i] = cacheSizes[i];
}

// Probes the machine when sys_cpustring reads "detect", in any case; other text goes to
// Sys_ForceProcessor, which skips the MMX and SSE checks. The flags end up in both detectedFlags
// and platformState, which have to agree.
void Sys_DetectProcessor() {
    const char* forced = sys_cpustring.StringValue();
    if (strcasecmp(forced, "detect") == 0) {
        int logical = 1, physical = 1;
        int status = Sys_CountProcessors(logical, physical);
        if (hxLib::cvarService != nullptr) {
            char text[64];
            std::snprintf(text, sizeof(text), "%d/%d", physical, logical);
            hxLib::cvarService->SetCVarString("com_cpuCount", text);
        }
        hxLibPrint("%d physical CPU%s, %d logical CPU%s\n", physical, physical > 1 ? "s" : "", logical,
              logical > 1 ? "s" : "");
        hxLibPrint("%1.0f MHz ", Sys_ProcessorMHz());
        int32_t flags = DetectCpuFeatures();
        // Bit 28 of leaf 1 says merely that a package may hold several logical processors, so
        // CPUID_HTT also needs status 1, where the counts show more siblings than cores.
        if (status != 1) flags &= ~CPUID_HTT;
        else {
            unsigned int eax, ebx, ecx, edx;
            if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (edx & (1u << 28))) flags |= CPUID_HTT;
        }
        detectedFlags = flags;
        platformState.cpuFlags = flags;
        char description[256];
        DescribeCpuFeatures(flags, description, sizeof(description));
        // This replaces the text that forced was taken from, so forced must not be read after this
        // point.
        sys_cpustring.SetString(description);
        if (!(flags & CPUID_MMX) && hxLib::commonService != nullptr) {
            hxLib::commonService->FatalError("CPU does not support the Intel Multi Media Extensions (MMX)");
        }
        if (!(flags & CPUID_SSE) && hxLib::commonService != nullptr) {
            hxLib::commonService->FatalError("CPU does not support the Intel Streaming SIMD Extensions (SSE)");
        }
        int* sizes = cacheSizes;
        for (int level = 1; level <= 3; level++) {
            int line = 0;
            Sys_CacheSize(level, sizes[level - 1], line);
        }
        if (hxLib::cvarService != nullptr) {
            char text[64];
            // Sizes in kilobytes from level 1 to 3, such as "32/1024/8192", with 0 for a level not
            // found.
            std::snprintf(text, sizeof(text), "%d/%d/%d", sizes[0], sizes[1], sizes[2]);
            hxLib::cvarService->SetCVarString("com_cpuCaches", text);
        }
    } else {
        Sys_ForceProcessor(forced);
    }
}

void Sys_ForceProcessor(const char* cpustring) {
    // Sizes from an earlier detection don't belong to a forced processor, so Sys_CacheSizesKB
    // reports zeros from here on.
    cacheSizes[0] = cacheSizes[1] = cacheSizes[2] = 0;
    hxLibPrint("forcing CPU type to ");
    int32_t flags = ParseForcedCpuString(cpustring);
    if (flags == 0) {
        hxLibPrint("WARNING: unknown sys_cpustring '%s'\n", cpustring);
        // Text without a known word still needs a nonzero value, or Sys_ProcessorFlags would take
        // it as not probed and detect the real processor.
        flags = CPUID_GENERIC;
    }
    detectedFlags = flags;
    platformState.cpuFlags = flags;
}

// A set bit in mask enables an exception, while in both control registers a set bit blocks it,
// hence the inversion. Mask 5 (invalid operation and divide-by-zero) turns the x87 word 0x037F
// into 0x037A and an MXCSR of 0x1F80 into 0x1D00. All six are blocked first, so each call replaces
// the previous choice.
void Sys_FPUEnableExceptions(int mask) {
    uint16_t cw = ReadFpuControl();
    cw = static_cast<uint16_t>((cw | 0x3F) & ~(mask & 0x3F));
    WriteFpuControl(cw);
    // The math runs on SSE, whose mask bits are 7-12 of the MXCSR.
    unsigned int csr = _mm_getcsr();
    csr = (csr | (0x3Fu << 7)) & ~((static_cast<unsigned int>(mask) & 0x3Fu) << 7);
    _mm_setcsr(csr);
}

void Sys_FPUSetPrecision(int precision) {
    // Index 1, the one start-up selects, gives double precision: field value 1 is reserved.
    static const uint16_t fields[4] = {0, 2, 3, 0};
    uint16_t cw = ReadFpuControl();
    // The precision field is bits 8 and 9. Precision 2 on 0x027F clears them to 0x007F and then
    // sets 3, giving 0x037F. SSE arithmetic is not affected.
    cw = static_cast<uint16_t>((cw & ~0x300) | (fields[precision & 3] << 8));
    WriteFpuControl(cw);
}

bool Sys_FPUStackIsEmpty() {
    // Two tag bits for each of eight registers, 3 meaning empty, so an empty stack reads 0xFFFF.
    // The upper half of the stored word is reserved and has to be masked off.
    return (StoreFpuEnvironment().tags & 0xFFFF) == 0xFFFF;
}

const char* Sys_FPUStateText() {
    // FNSAVE: the environment, then ST(0)-ST(7) as ten-byte values; it resets the unit, so
    // the image is loaded back at once.
    struct alignas(16) {
        hxFpuEnvironment env;
        unsigned char registers[80];
    } image;
    __asm__ __volatile__("fnsave %0\n\tfrstor %0" : "=m"(image));
    int valid = 0;
    for (int i = 0; i < 8; i++) {
        // Tags are numbered by physical register, and a fresh stack fills from register 7
        // downwards, so the count starts at the top pair. Tags of 0x0FFF have two pairs in use
        // before the first empty one: valid is 2.
        if (((image.env.tags >> (14 - 2 * i)) & 3) == 3) break;
        valid++;
    }
    fpuStateUsed = 0;
    AppendFpuState("FPU State:\nnum values on stack = %d\n", valid);
    for (int i = 0; i < 8; i++) {
        double value = 0.0;
        if (i < valid) {
            long double extended = 0;
            // A stored value takes ten bytes but a long double is larger, so the rest must be zero
            // beforehand.
            std::memcpy(&extended, image.registers + 10 * i, 10);
            value = static_cast<double>(extended);
        }
        AppendFpuState("ST%d = %1.10e\n", i, value);
    }
    const hxFpuEnvironment& e = image.env;
    AppendFpuState("CTRL = %08x\nSTAT = %08x\nTAGS = %08x\nINOF = %08x\nINSE = %08x\nOPOF = %08x\nOPSE = %08x\n\n", e.control,
        e.status, e.tags, e.instructionOffset, e.instructionSelector, e.operandOffset, e.operandSelector);
    static const struct {
        const char* name;
        int bit;
    } controlBits[] = {{"Invalid operation", 0}, {"Denormalized operand", 1}, {"Divide-by-zero", 2},
                       {"Numeric overflow", 3},  {"Numeric underflow", 4},    {"Inexact result (precision)", 5},
                       {"Infinity control", 12}};
    AppendFpuState("Control Word:\n");
    // For the six exceptions "true" means masked, that is, no trap.
    for (const auto& b : controlBits) AppendFpuState("  %-30s = %s\n", b.name, (e.control >> b.bit) & 1 ? "true" : "false");
    static const char* precisions[4] = {"Single Precision (24-bits)", "Reserved", "Double Precision (53-bits)",
                                        "Double Extended Precision (64-bits)"};
    static const char* roundings[4] = {"Round to nearest", "Round down", "Round up", "Round toward zero"};
    AppendFpuState("  %-30s = %s\n", "Precision control", precisions[(e.control >> 8) & 3]);
    AppendFpuState("  %-30s = %s\n", "Rounding control", roundings[(e.control >> 10) & 3]);
    static const struct {
        const char* name;
        int bit;
    } statusBits[] = {{"Invalid operation", 0}, {"Denormalized operand", 1},       {"Divide-by-zero", 2},
                      {"Numeric overflow", 3},  {"Numeric underflow", 4},          {"Inexact result (precision)", 5},
                      {"Stack fault", 6},       {"Error summary status", 7},       {"FPU busy", 15}};
    AppendFpuState("Status Word:\n");
    for (const auto& b : statusBits) AppendFpuState("  %-30s = %s\n", b.name, (e.status >> b.bit) & 1 ? "true" : "false");
    // The condition bits C3, C2, C1 and C0 are not adjacent: C3 is bit 14, the others are bits 10
    // to 8.
    AppendFpuState("  %-30s = %d%d%d%d\n", "Condition code", (e.status >> 14) & 1, (e.status >> 10) & 1, (e.status >> 9) & 1,
        (e.status >> 8) & 1);
    // Bits 11 to 13 hold the top register: a status of 0x3000 prints 6, as after two pushes on an
    // empty stack.
    AppendFpuState("  %-30s = %d\n", "Top of stack pointer", (e.status >> 11) & 7);
    // The pointer is to the shared buffer, so the next call overwrites the text; copy it to keep
    // it.
    return fpuStateText;
}
