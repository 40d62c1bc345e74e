// Processor facts: the forced feature list, the description text, processor counts from
// /proc/cpuinfo, cache descriptors, and the x87 and SSE control words.
#include "sys/CpuFeatures.h"
#include "sys/Platform.h"

#include "baselib/Lib.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cstring>
#include <string>

namespace {

// Restarts the variable system and empties the print log before each test, because some tests
// compare the complete printed text.
class ProcessorTest : public testing::Test {
protected:
    // Detection reads "sys_cpustring" through its static handle: a suite before this one may have
    // shut its variable system down under the handle, so the suite runs with one of its own.
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::ShutDown(); }
    void SetUp() override {
        hxRealCVars::Restart();
        TestCommon().Clear();
    }
};

// Reads the x87 control word through memory without changing it. The "fn" form does not first wait
// for pending floating point exceptions.
uint16_t X87Control() {
    uint16_t cw;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    return cw;
}

}  // namespace

TEST_F(ProcessorTest, AForcedListSetsOnlyItsBits) {
    EXPECT_EQ(ParseForcedCpuString("sse mmx"), 0x50);
    // Words may be split by spaces or tabs and upper case is accepted; each word adds its bit.
    EXPECT_EQ(ParseForcedCpuString("  AMD\t3dnow sse2 sse3 htt intel generic "), 0x2 | 0x4 | 0x8 | 0x20 | 0x80 |
                                                                                    0x100 | 0x1000);
    // An unknown word adds nothing, so a list of unknown words gives 0.
    EXPECT_EQ(ParseForcedCpuString("pentium"), 0);

    Sys_ForceProcessor("sse mmx");
    EXPECT_EQ(Sys_ProcessorFlags(), 0x50);
    EXPECT_EQ(TestCommon().printed, "forcing CPU type to ");
    // Starts at 1 so that the zeros must have been written: a forced processor reports no cache
    // sizes.
    int caches[3] = {1, 1, 1};
    Sys_CacheSizesKB(caches);
    EXPECT_EQ(caches[0] + caches[1] + caches[2], 0);

    TestCommon().Clear();
    Sys_ForceProcessor("pentium");
    // The parser's 0 is not used as it is: the processor falls back to 0x2 and a warning names the
    // text.
    EXPECT_EQ(Sys_ProcessorFlags(), 0x2);
    EXPECT_EQ(TestCommon().printed, "forcing CPU type to WARNING: unknown sys_cpustring 'pentium'\n");
}

TEST_F(ProcessorTest, DetectionDescribesThisProcessor) {
    Sys_DetectProcessor();
    int flags = Sys_ProcessorFlags();
    EXPECT_TRUE(flags & CPUID_SSE);
    EXPECT_TRUE(flags & CPUID_MMX);
    EXPECT_FALSE(flags & CPUID_UNSUPPORTED);
    EXPECT_NE(TestCommon().printed.find(" MHz "), std::string::npos);
    EXPECT_NE(TestCommon().printed.find(" logical CPU"), std::string::npos);
    // The clock rate of any processor that runs this passes 32 bits.
    if (Sys_ClockTicksPerSecond() > 0) {
        // The bound is a tenth of 2^32, about 429.5 million ticks a second. A rate of 0 skips the
        // check.
        EXPECT_GT(Sys_ClockTicksPerSecond(), 4294967296.0 / 10);
    }
}

TEST(ProcessorDescription, NamesVendorAndExtensionsInOrder) {
    // With both vendor bits set AMD is named and Intel is not. Without a vendor the text is
    // "generic CPU", the mobile bit adds "-M", and FTZ is left out. The first extension follows
    // "with", the others "&".
    struct {
        int32_t flags;
        const char* text;
    } cases[] = {
        {0, "generic CPU"},
        {CPUID_GENERIC, "generic CPU"},
        {CPUID_UNSUPPORTED, "unsupported CPU"},
        {CPUID_INTEL | CPUID_MMX | CPUID_SSE | CPUID_SSE2 | CPUID_HTT | CPUID_FTZ, "Intel CPU with MMX & SSE & SSE2 & HTT"},
        {CPUID_INTEL | CPUID_MOBILE | CPUID_SSE, "Intel CPU-M with SSE"},
        {CPUID_AMD | CPUID_INTEL | CPUID_3DNOW | CPUID_SSE3 | CPUID_EM64T, "AMD CPU with 3DNow! & SSE3 & EM64T"},
    };
    for (const auto& c : cases) {
        char text[128];
        DescribeCpuFeatures(c.flags, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.flags;
    }
}

TEST(ProcessorCount, ReadsPackagesSiblingsAndCores) {
    // Eight processors: two packages with two cores of two threads each. The expected logical
    // count is that of one package, 4, and the physical count is the number of packages, 2. It is
    // not the cores: the third row has two cores in one package and expects 1. This text has tabs
    // before the colons and the others have spaces; both must parse.
    std::string twoPackagesWithThreads;
    for (int p = 0; p < 2; p++) {
        for (int t = 0; t < 4; t++) {
            twoPackagesWithThreads += "processor\t: " + std::to_string(p * 4 + t) + "\nphysical id\t: " +
                                      std::to_string(p) + "\nsiblings\t: 4\ncpu cores\t: 2\n\n";
        }
    }
    struct {
        std::string text;
        int status, logical, physical;
    } cases[] = {
        {twoPackagesWithThreads, 1, 4, 2},
        {"processor : 0\nphysical id : 0\nsiblings : 1\ncpu cores : 1\n", 2, 1, 1},
        {"processor : 0\nphysical id : 0\nsiblings : 2\ncpu cores : 2\nprocessor : 1\nphysical id : 0\n"
         "siblings : 2\ncpu cores : 2\n",
         3, 2, 1},
        {"", 0, 1, 1},
    };
    for (const auto& c : cases) {
        // -7 is no possible count, so an output left unwritten fails the checks.
        int logical = -7, physical = -7;
        EXPECT_EQ(CountProcessorsFromCpuInfo(c.text.c_str(), logical, physical), c.status) << c.text;
        EXPECT_EQ(logical, c.logical) << c.text;
        EXPECT_EQ(physical, c.physical) << c.text;
    }
}

TEST(CacheDescriptors, TheFirstMatchOfTheLevelWins) {
    // EAX's low byte is the round count and never a descriptor; a register with bit 31 holds none.
    const uint32_t registers[4] = {0x2C430A01, 0x80000022, 0x00000025, 0x00470000};
    struct {
        int level, size, line;
        bool found;
    } cases[] = {{1, 8, 32, true}, {2, 512, 32, true}, {3, 2048, 64, true}, {4, 0, 0, false}};
    for (const auto& c : cases) {
        // A level without a descriptor leaves both at 0, as the row for level 4 expects.
        int size = 0, line = 0;
        EXPECT_EQ(CacheFromDescriptors(c.level, registers, size, line), c.found) << c.level;
        EXPECT_EQ(size, c.size) << c.level;
        EXPECT_EQ(line, c.line) << c.level;
    }
    // Here 0x0A is the lowest byte of the first register and so only a count; in the set above it
    // stands one byte higher, where it is a descriptor.
    const uint32_t onlyCount[4] = {0x0000000A, 0, 0, 0};
    int size = 0, line = 0;
    EXPECT_FALSE(CacheFromDescriptors(1, onlyCount, size, line));
}

TEST(FpuControl, ExceptionMaskReachesX87AndSse) {
    // Both control words belong to the running thread and would change the arithmetic of later
    // tests. The checks below are all EXPECT, so a failed one still reaches the restore at the
    // end.
    const uint16_t savedX87 = X87Control();
    const unsigned int savedCsr = _mm_getcsr();
    Sys_FPUEnableExceptions(7);
    // A set bit in the control word blocks an exception, so the argument appears inverted:
    // enabling 7 leaves 0x3F & ~7 = 0x38.
    EXPECT_EQ(X87Control() & 0x3F, 0x38);
    // SSE keeps the same six mask bits, starting at bit 7 of its own register.
    EXPECT_EQ((_mm_getcsr() >> 7) & 0x3F, 0x38u);
    // Blocks all six again before other code does floating point work that could trap.
    Sys_FPUEnableExceptions(0);
    EXPECT_EQ(X87Control() & 0x3F, 0x3F);
    EXPECT_EQ((_mm_getcsr() >> 7) & 0x3F, 0x3Fu);

    Sys_FPUSetPrecision(1);
    // Precision is in bits 8 and 9, where the value 1 is reserved. The argument is therefore
    // translated and not copied: 0 gives 0, 1 gives 2 and 2 gives 3.
    EXPECT_EQ((X87Control() >> 8) & 3, 2) << "double precision";
    Sys_FPUSetPrecision(2);
    EXPECT_EQ((X87Control() >> 8) & 3, 3);
    Sys_FPUSetPrecision(0);
    EXPECT_EQ((X87Control() >> 8) & 3, 0);

    __asm__ __volatile__("fldcw %0" : : "m"(savedX87));
    _mm_setcsr(savedCsr);
}

TEST(FpuControl, StateTextDescribesAnEmptyStack) {
    // A precondition of the text below: a value left on the stack would change the printed count
    // and the ST0 line.
    EXPECT_TRUE(Sys_FPUStackIsEmpty());
    std::string text = Sys_FPUStateText();
    // Searching backwards from position 0 can match only at the start, so this checks the opening
    // lines and leaves the rest free.
    EXPECT_EQ(text.rfind("FPU State:\nnum values on stack = 0\nST0 = 0.0000000000e+00\n", 0), 0u) << text;
    EXPECT_NE(text.find("  Precision control              = "), std::string::npos);
    EXPECT_NE(text.find("  Top of stack pointer           = "), std::string::npos);
    // Storing the x87 state can reset the unit, so the stack is checked again afterwards.
    EXPECT_TRUE(Sys_FPUStackIsEmpty()) << "describing the state changed it";
}
